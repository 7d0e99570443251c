/*
 * Maps each of the seven day tabs to a schedule item and a first-load mode, and serves that day's
 * titles to a table it takes over, using one cell type. configTableView must be called after
 * construction. It hands the table to the base driver and then either shows the refresh header or
 * reloads quietly.
 */
#include "unlinked/update/VZWeekDayDataSource.h"

#include "ui/KSDevice.h"
#include "ui/KSTableView.h"
#include "unlinked/update/VZUpdateChildTableCell.h"

VZWeekDayDataSource::Day VZWeekDayDataSource::dayOfTab(int tab)
{
    // Today and yesterday show the last two items; from tab 2 on the item rises with the tab.
    static constexpr qint64 items[] = { 6, 5, 0, 1, 2, 3, 4 };
    // A tab outside 0…6 gets item -1 and a quiet load. For example, tab 3 yields item 1, and tab 0
    // yields item 6 with the header shown.
    if (tab < 0 || tab > 6)
        return { -1, FirstLoad::Quiet };
    return { items[tab], tab == 0 ? FirstLoad::ShowHeader : FirstLoad::Quiet };
}

VZWeekDayDataSource::VZWeekDayDataSource(FirstLoad firstLoad, QObject* parent)
    : VZTitleListDriver(parent)
    , m_firstLoad(firstLoad)
{
}

void VZWeekDayDataSource::configTableView(KSTableView* table)
{
    takeOverTable(table);
    if (m_firstLoad == FirstLoad::ShowHeader)
        beginRefreshing();
    else
        reloadData();
}

void VZWeekDayDataSource::registerCells(KSTableView* table)
{
    table->registerCell(VZUpdateChildTableCell::identifier(), [] { return new VZUpdateChildTableCell; });
}

KSTableViewCell* VZWeekDayDataSource::cellForRow(KSTableView* table, const KSIndexPath& path)
{
    // The cast is unchecked, so it relies on the identifier registered in registerCells producing
    // a VZUpdateChildTableCell.
    auto* cell = static_cast<VZUpdateChildTableCell*>(
        table->dequeueReusableCell(VZUpdateChildTableCell::identifier(), path));
    cell->setListModel(pager().titleAt(path.row()));
    return cell;
}

qreal VZWeekDayDataSource::heightForRow() const
{
    // Every row has the same height, derived from the screen width rather than from the table's
    // own width.
    return VZUpdateChildTableCell::rowHeight(KSDevice::screenSize().width());
}
