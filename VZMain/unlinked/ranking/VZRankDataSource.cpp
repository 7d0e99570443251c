/*
 * Fills the rankings list with search-result rows that take their titles from the pager row by
 * row, with the source tag hidden. configTableView takes over the table and reloads it at once.
 */
#include "unlinked/ranking/VZRankDataSource.h"

#include "browse/search/VZSearchListTableCell.h"
#include "ui/KSTableView.h"

#include <QLabel>

void VZRankDataSource::configTableView(KSTableView* table)
{
    takeOverTable(table);
    reloadData();
}

void VZRankDataSource::registerCells(KSTableView* table)
{
    table->registerCell(VZSearchListTableCell::identifier(), [] { return new VZSearchListTableCell; });
}

KSTableViewCell* VZRankDataSource::cellForRow(KSTableView* table, const KSIndexPath& path)
{
    auto* cell = static_cast<VZSearchListTableCell*>(
        table->dequeueReusableCell(VZSearchListTableCell::identifier(), path));
    // Rows show no selection highlight.
    cell->setSelectionStyle(KSTableViewCell::SelectionStyle::None);
    cell->setVzlist_Model(pager().titleAt(path.row()));
    cell->lblType->hide();
    return cell;
}
