#pragma once

#include "ui/KSIndexPath.h"
#include "ui/KSLoadMoreFooter.h"
#include "ui/KSRefreshHeader.h"
#include "ui/KSTableView.h"
#include "unlinked/common/VZCategoryItemPager.h"

#include <QObject>
#include <QPointer>

// Drives a table with the titles of one category item of a source: the refresh header and the
// load-more footer page through it, and a tapped title opens the search for it. Subclasses give
// the rows their cells and height.
class VZTitleListDriver : public QObject {
    Q_OBJECT
public:
    explicit VZTitleListDriver(QObject* parent = nullptr);

    qint64 weekType() const { return m_pager.weekType; }
    void setWeekType(qint64 weekType) { m_pager.weekType = weekType; }
    VZConfigPtr vzconfig() const { return m_pager.vzconfig; }
    void setVzconfig(const VZConfigPtr& config) { m_pager.vzconfig = config; }
    const QList<VZListModelPtr>& dataArrs() const { return m_pager.dataArrs; }
    qint64 pageNum() const { return m_pager.pageNum; }
    VZCategoryItemPager& pager() { return m_pager; }

    KSTableView* tableView() const { return m_tableView; }
    KSRefreshHeader* refreshHeader() const { return m_header; }
    KSLoadMoreFooter* loadMoreFooter() const { return m_footer; }

    // From the first page, without showing the header.
    void reloadData();
    // Shows the refresh header, which reloads from the first page.
    void beginRefreshing();
    // The next page (the footer's pull).
    void loadData();
    // Tap on a row: the search for its title, only within the list.
    void didSelectRow(qint64 row);

protected:
    // Takes the table over (its rows, an empty header and footer view, the pull controls); the
    // list starts empty. The caller starts the first load.
    void takeOverTable(KSTableView* table);
    virtual void registerCells(KSTableView* table) = 0;
    virtual KSTableViewCell* cellForRow(KSTableView* table, const KSIndexPath& path) = 0;
    virtual qreal heightForRow() const = 0;

private:
    void showFooter(VZCategoryItemPager::FooterState state);

    VZCategoryItemPager m_pager;
    QPointer<KSTableView> m_tableView;
    QPointer<KSRefreshHeader> m_header;
    QPointer<KSLoadMoreFooter> m_footer;
};
