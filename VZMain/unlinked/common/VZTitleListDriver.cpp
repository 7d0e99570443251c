/*
 * Wires a VZCategoryItemPager to a table. The pager's signals reload the table, end the header's
 * refresh and set the footer. The table's data source and delegate read the pager's rows and pass
 * taps to the title search. The pull header refreshes from the first page and the pull footer asks
 * for the next one.
 */
#include "unlinked/common/VZTitleListDriver.h"

#include "ui/KSLoadMoreFooter.h"
#include "ui/KSRefreshHeader.h"
#include "ui/KSTableView.h"
#include "unlinked/common/VZTitleSearch.h"

VZTitleListDriver::VZTitleListDriver(QObject* parent)
    : QObject(parent)
{
    // Table, header and footer are guarded pointers, so a signal that arrives before takeOverTable
    // or after they are destroyed does nothing.
    connect(&m_pager, &VZCategoryItemPager::listChanged, this, [this] {
        if (m_tableView)
            m_tableView->reloadData();
    });
    connect(&m_pager, &VZCategoryItemPager::headerEnded, this, [this] {
        if (m_header)
            m_header->endRefreshing();
    });
    connect(&m_pager, &VZCategoryItemPager::footerStateChanged, this, &VZTitleListDriver::showFooter);
}

void VZTitleListDriver::takeOverTable(KSTableView* table)
{
    // Rows of an earlier table are dropped so the new table starts empty; no load is started here.
    m_pager.dataArrs.clear();
    m_tableView = table;
    table->setSectionHeaderHeight(0);
    table->setShowsSeparators(false);
    table->setAlwaysBounceVertical(true);
    registerCells(table);
    // The section is ignored: the table shows one flat list from the pager's rows.
    table->tableDataSource().numberOfRows = [this](int) { return int(m_pager.dataArrs.size()); };
    table->tableDataSource().cellForRow
        = [this](KSTableView* view, const KSIndexPath& path) { return cellForRow(view, path); };
    table->tableDelegate().heightForRow = [this](const KSIndexPath&) { return heightForRow(); };
    table->tableDelegate().didSelectRow = [this](const KSIndexPath& path) { didSelectRow(path.row()); };
    // Empty header and footer views (no height): the list ends at its last row.
    for (const bool header : { true, false }) {
        auto* empty = new QWidget;
        empty->resize(0, 0);
        header ? table->setTableHeaderView(empty) : table->setTableFooterView(empty);
    }
    // The header's action calls the pager directly; headerEnded from the pager ends its spinning.
    m_header = KSRefreshHeader::headerWithRefreshingAction([this] { m_pager.refresh(); });
    m_header->attach(table);
    m_footer = KSLoadMoreFooter::footerWithRefreshingAction([this] { loadData(); });
    m_footer->attach(table);
}

void VZTitleListDriver::reloadData()
{
    m_pager.refresh();
}

void VZTitleListDriver::beginRefreshing()
{
    // With a header, its refresh action starts the load; without one the pager is refreshed
    // directly.
    if (m_header)
        m_header->beginRefreshing();
    else
        m_pager.refresh();
}

void VZTitleListDriver::loadData()
{
    // A pull while the first page is still on its way waits for that page instead.
    if (!m_pager.loadMore())
        showFooter(m_pager.footerState());
}

void VZTitleListDriver::didSelectRow(qint64 row)
{
    VZOpenTitleSearch(m_pager.titleAt(row));
}

void VZTitleListDriver::showFooter(VZCategoryItemPager::FooterState state)
{
    if (!m_footer)
        return;
    // NoMoreData leaves the footer finished; any other state first clears that mark, so pulling
    // works again after a refresh has brought rows back.
    if (state == VZCategoryItemPager::FooterState::NoMoreData) {
        m_footer->endRefreshingWithNoMoreData();
    } else {
        m_footer->resetNoMoreData();
        m_footer->endRefreshing();
    }
}
