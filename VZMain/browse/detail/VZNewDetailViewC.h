#pragma once

#include "engine/VZNetWork.h"
#include "records/VZChapterModel.h"
#include "records/VZDetailModel.h"
#include "screenbase/VZBaseViewController.h"

#include <QPointer>

class QPushButton;
class KSNavigationController;
class KSPagedContainer;
class VZDetailChapterListViewC;
class VZDetailIntroViewC;
class VZHeaderView;

// A title's detail page: header, the tabs "详情" and "目录", the favourite, change-of-source and
// read buttons, and share and download in the bar. Other screens open it with a title record
// and its source (null for a local ".zip" title):
//     VZNewDetailViewC::open(navigationController(), title, source);
class VZNewDetailViewC : public VZBaseViewController {
    Q_OBJECT
public:
    explicit VZNewDetailViewC(QWidget* parent = nullptr);
    ~VZNewDetailViewC() override;

    // The page for the title, unpushed.
    static VZNewDetailViewC* make(const VZListModelPtr& title, const VZConfigPtr& config);
    // Makes the page for the title, hides the tab bar while it is shown and pushes it.
    static VZNewDetailViewC* open(
        KSNavigationController* nav, const VZListModelPtr& title, const VZConfigPtr& config);

    VZConfigPtr vzSconfig() const { return m_config; }
    void setVzSconfig(const VZConfigPtr& config) { m_config = config; }
    VZListModelPtr vzlist_Model() const { return m_model; }
    void setVzlist_Model(const VZListModelPtr& model) { m_model = model; }

    QStringList titles;
    VZHeaderView* headerView = nullptr;
    KSPagedContainer* pagerView = nullptr;
    VZDetailIntroViewC* introVc();
    VZDetailChapterListViewC* chapterVc();
    QPushButton* vzshare_Btn = nullptr;
    QPushButton* vzdownload_Btn = nullptr;
    QWidget* bottomView = nullptr;
    QPushButton* collectBtn = nullptr;
    QPushButton* replaceBtn = nullptr;
    QPushButton* readBtn = nullptr;

    bool isFavourite() const;
    bool isLoading() const { return m_loading; }

    // Actions and steps of the page.
    void collectClick();
    void replaceSource();
    void readClick();
    void VZ_Class_share_Click();
    void VZ_Class_download_Click();
    void VZ_Class_getData();
    void getDateBaseListModel();
    // The fetch's answer (the engine's completion comes here).
    void takeDetail(quint64 generation, const VZChapterLists& chapters, const VZDetailModelPtr& detail,
        const VZNetErrorPtr& error);

    // The store address shared with a title (a setting; the application's store page by default).
    static QString shareAddress();

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void resizeEvent(QResizeEvent* event) override;
    KSStatusBarStyle preferredStatusBarStyle() const override { return KSStatusBarStyle::LightContent; }

private:
    void VZ_Class_SetNav();
    void VZ_Class_BottomView();
    void layoutPage();
    void showChapters(const QList<VZChapterModelPtr>& chapters);
    void selectCurrentChapters();
    void updateBackSwipe();

    VZConfigPtr m_config;
    VZListModelPtr m_model;
    QPointer<VZDetailIntroViewC> m_intro;
    QPointer<VZDetailChapterListViewC> m_chapters;
    quint64 m_generation = 0;
    bool m_loading = false;
};
