/*
 * Shows one home section as a title grid under the nav bar. The grid reads vzdataArr through a
 * callback on every call, so it must be filled before the data is reloaded. A tap pushes the
 * search page for the title's filtered name.
 */
#include "unlinked/home/VZHomeInListVC.h"

#include "browse/category/VZImgListCollectionCell.h"
#include "browse/search/VZSearchVC.h"
#include "data/VZCommon.h"
#include "library/VZTitleGrid.h"
#include "ui/KSCollectionView.h"
#include "ui/KSNavigationController.h"

#include <QLabel>

VZHomeInListVC::VZHomeInListVC(QWidget* parent)
    : VZBaseViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
}

void VZHomeInListVC::viewDidLoad()
{
    VZBaseViewController::viewDidLoad();
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // The section's name, which the opener gives as the screen's title.
    titleLab()->setText(title());
    configCollection();
    layoutPage();
}

void VZHomeInListVC::configCollection()
{
    // The callback returns a reference to vzdataArr, so the grid always sees the current list
    // instead of a copy taken here.
    collectionView = VZTitleGrid::make(
        this, [this]() -> const QList<VZListModelPtr>& { return vzdataArr; },
        [this](qint64 index) { didSelectItem(index); });
    collectionView->setObjectName(QStringLiteral("collectionView"));
    // The grid's own cell provider is kept and wrapped, so its cells are built as before and only
    // the type tag is hidden afterwards.
    auto cellForItem = collectionView->dataSource().cellForItem;
    collectionView->dataSource().cellForItem
        = [cellForItem](KSCollectionView* view, const KSIndexPath& path) -> KSCollectionViewCell* {
        auto* cell = static_cast<VZImgListCollectionCell*>(cellForItem(view, path));
        cell->lblType->hide();
        return cell;
    };
    // The grid may have laid out its cells already (the page can be on show as its view loads).
    collectionView->reloadData();
}

void VZHomeInListVC::layoutPage()
{
    // resizeEvent can arrive before viewDidLoad has created the grid.
    if (!collectionView)
        return;
    layoutNavCustomView();
    const int bar = navBarHeight();
    // The grid fills the screen below the bar; qMax keeps its height from going negative.
    collectionView->setGeometry(0, bar, screenWidth(), qMax(0, screenHeight() - bar));
}

void VZHomeInListVC::resizeEvent(QResizeEvent* event)
{
    VZBaseViewController::resizeEvent(event);
    layoutPage();
}

void VZHomeInListVC::didSelectItem(qint64 index)
{
    KSNavigationController* nav = navigationController();
    // Taps outside the list, or with no navigation controller, are ignored.
    if (index < 0 || index >= vzdataArr.size() || !nav)
        return;
    auto* search = new VZSearchVC;
    search->setSearchText(VZCommon::filterStr(vzdataArr.at(index)->vzcomic_Name));
    search->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(search, true);
}
