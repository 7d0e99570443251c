#pragma once

#include "browse/search/VZSearchProgress.h"
#include "browse/search/VZSearchReceiver.h"
#include "engine/VZNetWork.h"
#include "records/VZListModel.h"
#include "screenbase/VZBaseViewController.h"

class QLabel;
class KSEmptyStateView;
class KSRefreshHeader;
class KSTableView;

// Looks for the title being read in every comic source, or every novel source, under its exact
// name, lists each source's matches as they arrive with a count and the share of sources that
// answered, and marks the row of the title the user came from. A tap opens the match in its own
// source, on top of this page.
class VZReplaceSourceVC : public VZBaseViewController, public VZNetWorkDelegate {
    Q_OBJECT
public:
    explicit VZReplaceSourceVC(QWidget* parent = nullptr);
    ~VZReplaceSourceVC() override;

    QString searchText; // the name searched for, already cut at its first bracket
    QString searchUrlStr; // detail address of the title the user came from
    qint64 isComic = 0; // non-zero: comic sources; zero: novel sources
    void setSearchText(const QString& text) { searchText = text; }
    void setSearchUrlStr(const QString& url) { searchUrlStr = url; }
    void setIsComic(bool comic) { isComic = comic ? 1 : 0; }

    QList<VZListModelPtr> vzsearch_Arr;
    const VZSearchProgress& progress() const { return m_progress; }

    KSTableView* tableView = nullptr;
    QLabel* loadStateLab = nullptr;
    QLabel* progressNumLab = nullptr;
    KSRefreshHeader* refreshHeader() const { return m_header; }
    // Shown once a search has ended without a match (at once when no source can be asked).
    KSEmptyStateView* emptyView() const { return m_empty; }

    // The row of a title found under the address the user came from carries the mark; an empty
    // address never does.
    static bool isCurrentSource(const QString& searchUrlStr, const QString& rowDetailUrl);

    void VZ_Class_getData();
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
};
