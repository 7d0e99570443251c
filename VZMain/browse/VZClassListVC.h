#pragma once

#include "browse/category/VZClassListPager.h"
#include "browse/category/VZDetailHeaderView.h"
#include "screenbase/VZBaseViewController.h"

#include <QPointer>

namespace Ui {
class VZClassListVC;
}

class QPushButton;
class KSCollectionView;
class KSEmptyStateView;
class KSLoadMoreFooter;
class KSRefreshHeader;
class VZDetailHeaderView;

// The tab "分类": the categories of one source above a grid of its titles. Pull down reloads the
// selected category, pull up loads its next page; the left button names the source and opens
// the source chooser, the right one opens the search entry.
class VZClassListVC : public VZBaseViewController {
    Q_OBJECT
public:
    explicit VZClassListVC(QWidget* parent = nullptr);
    ~VZClassListVC() override;

    // The source shown; set with isYuanJoin before the view loads to show a given source,
    // otherwise the tab's saved choice is read when it loads.
    VZConfigPtr vzSconfig() const { return m_pager.vzSconfig; }
    void setVzSconfig(const VZConfigPtr& config) { m_pager.vzSconfig = config; }
    bool isYuanJoin = false;

    VZClassListPager& pager() { return m_pager; }
    const QList<VZListModelPtr>& vzcomic_Arr() const { return m_pager.vzcomic_Arr; }

    QWidget* navView = nullptr;
    QPushButton* navLeftBtn = nullptr;
    QPushButton* navRightBtn = nullptr;
    KSCollectionView* collectionView = nullptr;
    KSRefreshHeader* refreshHeader() const { return m_header; }
    KSLoadMoreFooter* loadMoreFooter() const { return m_footer; }
    VZDetailHeaderView* headview() const { return m_headview; }
    // Over an empty grid once a load has been answered: nothing found, no network, the site refused.
    KSEmptyStateView* emptyView() const { return m_empty; }

    // The actions of the page.
    void navLeftBtnClick();
    void navRightBtnClick();
    void VZ_Class_ChooseComic();
    void VZ_Class_getData(qint64 index);
    void getNextData();
    // What the source chooser hands back.
    void chooseSource(const VZConfigPtr& config);
    // The tab's saved source; when that one is not installed, the first installed source becomes
    // the tab's choice (so the button never names nothing while sources exist).
    static VZConfigPtr tabSource();
    // A tap on title k: the video page for a video source, the detail page for any other.
    void didSelectItem(qint64 k);

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void resizeEvent(QResizeEvent* event) override;
    KSStatusBarStyle preferredStatusBarStyle() const override { return KSStatusBarStyle::LightContent; }

private:
    void layoutPage();
    void configureGrid();
    // Takes the first installed source when the tab has none yet (one installed since it loaded).
    void takeInstalledSource();
    void updateEmptyState();
    VZDetailHeaderView* categoryBar();

    Ui::VZClassListVC* ui;
    VZClassListPager m_pager;
    QPushButton* m_backButton = nullptr;
    KSRefreshHeader* m_header = nullptr;
    KSLoadMoreFooter* m_footer = nullptr;
    KSEmptyStateView* m_empty = nullptr;
    QPointer<VZDetailHeaderView> m_headview;
};
