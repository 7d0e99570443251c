#pragma once

#include "browse/detail/VZDetailChapterListViewC.h"
#include "engine/VZNetWork.h"
#include "records/VZChapterModel.h"
#include "records/VZDetailModel.h"
#include "screenbase/VZBaseViewController.h"

#include <QPointer>

class QLabel;
class QPushButton;
class KSTableView;
class VZHeaderView;

// The earlier detail page: the header and the chapters in one table, no tabs, no introduction,
// no recommended titles. It does the detail page's work with the chapter tab's rows; its bar
// shows once the table is scrolled down.
class VZDetailTVC : public VZBaseViewController {
    Q_OBJECT
public:
    explicit VZDetailTVC(QWidget* parent = nullptr);
    ~VZDetailTVC() override;

    // Titles of a finished title, of one with an update text, and of any other.
    static QString countText(const VZListModel& title, qsizetype count);
    // The answer's introduction and update text replace the record's whatever they hold; its
    // author only fills a record without one (absent, empty or "未知").
    static void mergeDetail(VZListModel& title, const VZDetailModel& detail);
    // The empty state while the first fetch runs: blank lines only.
    static QString loadingText() { return QStringLiteral("\n\n\n\n\n\n\n"); }
    // The bar shows from this far down.
    static constexpr qreal NavShowOffset = 64;

    VZConfigPtr vzSconfig() const { return m_config; }
    void setVzSconfig(const VZConfigPtr& config) { m_config = config; }
    VZListModelPtr vzlist_Model() const { return m_model; }
    void setVzlist_Model(const VZListModelPtr& model) { m_model = model; }

    KSTableView* tableView();
    VZDetailChapterListViewC* chapters() const { return m_chapters; }
    const QList<VZChapterModelPtr>& vzchapter_Arr() const;
    const QList<VZChapterModelPtr>& vzchapterNoSort_Arr() const;
    QString tmpChapterPath() const;
    QPushButton* collectBtn = nullptr;
    QPushButton* replaceBtn = nullptr;
    QPushButton* readBtn = nullptr;
    QPushButton* vzshare_Btn = nullptr;
    QPushButton* vzdownload_Btn = nullptr;
    QPushButton* vzback_Btn = nullptr;
    QWidget* vznav_View = nullptr;
    QLabel* vznav_TitleLab = nullptr;
    QWidget* bottomView = nullptr;
    VZHeaderView* headView = nullptr;
    QString loadText;
    bool loadError1 = false;

    bool isFavourite() const;
    bool isLoading() const { return m_loading; }

    void collectClick();
    void replaceSource();
    void readClick();
    void VZ_Class_back_Click();
    void VZ_Class_share_Click();
    void VZ_Class_download_Click();
    void VZ_Class_down_Click();
    void sortComic();
    void VZ_Class_getData();
    void getDateBaseListModel();
    // The fetch's answer (the engine's completion comes here).
    void takeDetail(quint64 generation, const VZChapterLists& chapters, const VZDetailModelPtr& detail);

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void resizeEvent(QResizeEvent* event) override;
    KSStatusBarStyle preferredStatusBarStyle() const override { return KSStatusBarStyle::LightContent; }

private:
    void configTable();
    void configNav();
    void configBottom();
    void layoutPage();
    int headerHeight() const;
    void showChapters(const QList<VZChapterModelPtr>& chapters);
    void selectCurrentChapters();
    void setEmptyText(const QString& text);
    void scrolled();

    VZConfigPtr m_config;
    VZListModelPtr m_model;
    QPointer<VZDetailChapterListViewC> m_chapters;
    QWidget* m_headerBox = nullptr;
    quint64 m_generation = 0;
    bool m_loading = false;
};
