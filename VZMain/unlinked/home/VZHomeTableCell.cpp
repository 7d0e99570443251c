/*
 * A table row that holds one non-scrolling grid filling the content view.
 * setCollViewDataSourceAndDelegate stamps the row's index path on the grid and lets the page
 * install the grid's callbacks before reloading it.
 */
#include "unlinked/home/VZHomeTableCell.h"

VZHomeTableCell::VZHomeTableCell(QWidget* parent)
    : KSTableViewCell(Style::Default, parent)
{
    setSelectionStyle(SelectionStyle::None);
    setSeparatorHidden(true);
    homeView = new HomeCollectionView(contentView());
    homeView->setBackgroundColor(Qt::white);
    // The grid is sized to show everything, so the table alone scrolls.
    homeView->setScrollEnabled(false);
    homeView->setShowsScrollIndicators(false);
    homeView->setSectionInset(QMarginsF(5, 0, 5, 5));
    homeView->setMinimumInteritemSpacing(5);
    homeView->setMinimumLineSpacing(5);
}

void VZHomeTableCell::setCollViewDataSourceAndDelegate(
    const Configure& configure, const KSIndexPath& indexPath)
{
    // The path is set before configure runs, so callbacks that read view->indexPath see this row's
    // section.
    homeView->indexPath = indexPath;
    if (configure)
        configure(homeView);
    // The grid does not scroll: it always shows from its top.
    const QPointF offset = homeView->contentOffset();
    homeView->reloadData();
    homeView->setContentOffset(offset);
}

void VZHomeTableCell::layoutParts()
{
    KSTableViewCell::layoutParts();
    homeView->setGeometry(contentView()->rect());
}
