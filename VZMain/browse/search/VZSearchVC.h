#pragma once

#include "browse/search/VZSearchProgress.h"
#include "browse/search/VZSearchReceiver.h"
#include "engine/VZNetWork.h"
#include "records/VZListModel.h"
#include "screenbase/VZBaseViewController.h"

class QLabel;
class KSEmptyStateView;
class KSLoadMoreFooter;
class KSRefreshHeader;
class KSTableView;

// The titles found for one keyword: every source of a scope answering by itself, or one chosen
// source page by page. Shows how many results there are and how many sources have answered.
class VZSearchVC : public VZBaseViewController, public VZNetWorkDelegate {
    Q_OBJECT
public:
    explicit VZSearchVC(QWidget* parent = nullptr);
    ~VZSearchVC() override;

    QString searchText;
    // Null or a scope record (id -1) searches a scope; any other record is one source.
    VZConfigPtr searchSConfig;
    void setSearchText(const QString& text) { searchText = text; }
    void setSearchSConfig(const VZConfigPtr& config) { searchSConfig = config; }

    QList<VZListModelPtr> vzsearch_Arr;
    qint64 loadOnePageNum = 0;
    const VZSearchProgress& progress() const { return m_progress; }
    bool isOneSource() const;

    KSTableView* tableView = nullptr;
    QLabel* loadStateLab = nullptr;
    QLabel* progressNumLab = nullptr;
    KSRefreshHeader* refreshHeader() const { return m_header; }
    KSLoadMoreFooter* loadMoreFooter() const { return m_footer; }
    // Shown once a search has ended without a title (at once when no source can be asked).
    KSEmptyStateView* emptyView() const { return m_empty; }

    void VZ_Class_getData();
    void VZ_Class_getOneMoreData();
    void didSelectRow(qint64 row);

    void VZ_Class_SearchReturnArr(const VZListModelArr& arr) override { searchAnswered(arr, nullptr); }
    void VZ_Class_SearchReturnFished() override { }
    // One source's answer; a failure is logged, and told on the page when every source failed.
    void searchAnswered(const VZListModelArr& arr, const VZNetErrorPtr& error) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutPage();
    void endUnasked();
    void showCounters();
    VZSearchProgress m_progress;
    VZSearchReceiver m_receiver;
    KSEmptyStateView* m_empty = nullptr;
    KSRefreshHeader* m_header = nullptr;
    KSLoadMoreFooter* m_footer = nullptr;
};
