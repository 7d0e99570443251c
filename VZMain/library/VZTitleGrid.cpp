/*
 * Builds the cover grid shared by the library screens, plus its empty view and trash button. The
 * grid keeps no copy of the titles: its item count and its cells call the titles callback every
 * time. So the list that callback returns by reference must outlive the grid, and a reloadData is
 * enough to show changes. Taps deselect the item and pass its index to the tapped callback.
 */
#include "library/VZTitleGrid.h"

#include "browse/category/VZImgListCollectionCell.h"
#include "ui/KSCollectionView.h"
#include "ui/KSDevice.h"
#include "ui/KSEmptyStateView.h"
#include "ui/KSImage.h"

#include <QLabel>
#include <QPushButton>

KSCollectionView* VZTitleGrid::make(QWidget* parent, Titles titles, std::function<void(qint64)> tapped)
{
    auto* grid = new KSCollectionView(parent);
    grid->setBackgroundColor(Qt::white);
    grid->setAlwaysBounceVertical(true);
    grid->setSectionInset(QMarginsF(5, 5, 5, 5));
    grid->setMinimumInteritemSpacing(5);
    grid->setMinimumLineSpacing(5);
    grid->registerCell(VZImgListCollectionCell::identifier(), [] { return new VZImgListCollectionCell; });
    grid->dataSource().numberOfItems = [titles](int) { return int(titles().size()); };
    grid->dataSource().cellForItem = [titles](KSCollectionView* view, const KSIndexPath& path) {
        auto* cell = static_cast<VZImgListCollectionCell*>(
            view->dequeueReusableCell(VZImgListCollectionCell::identifier(), path));
        // path.item must be below titles().size(); the item count above comes from the same list.
        const VZListModelPtr& title = titles().at(path.item);
        cell->loadCover(title->vzcomic_Img);
        cell->setVzlist_Model(title);
        return cell;
    };
    grid->delegate().sizeForItem = [grid](const KSIndexPath&) {
        // The size is recomputed from the current viewport width each time it is asked for, so
        // resizing the grid changes the cell width.
        return VZImgListCollectionCell::itemSize(grid->viewport()->width(), KSDevice::isPad());
    };
    grid->delegate().didSelectItem = [grid, tapped = std::move(tapped)](const KSIndexPath& path) {
        grid->deselectItem(path);
        // With a null tapped callback, a tap only deselects the item.
        if (tapped)
            tapped(path.item);
    };
    return grid;
}

KSEmptyStateView* VZTitleGrid::makeEmptyView(QWidget* parent, const QString& text)
{
    auto* empty = new KSEmptyStateView(parent);
    empty->setTitle(text);
    QFont bold = empty->titleLabel()->font();
    bold.setBold(true);
    bold.setPointSize(16);
    empty->titleLabel()->setFont(bold);
    empty->titleLabel()->setStyleSheet(QStringLiteral("color: grey;"));
    // Because the empty view ignores the mouse, clicks on it go through to whatever lies beneath.
    empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    return empty;
}

QPushButton* VZTitleGrid::makeTrashButton(QWidget* bar)
{
    auto* button = new QPushButton(bar);
    button->setObjectName(QStringLiteral("trashBtn"));
    button->setFlat(true);
    button->setIcon(KSImage::named(QStringLiteral("shanchu")));
    button->setIconSize(QSize(22, 22));
    button->setAccessibleName(QStringLiteral("删除"));
    return button;
}
