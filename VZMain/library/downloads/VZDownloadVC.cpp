/*
 * Shows the grid of titles that have downloads. The grid reads downArr through a getter, so
 * reloadList must refill downArr before reloading the grid; reloadList runs each time the screen
 * appears. A cover tap opens a VZHaveDownloadedVC for that title with its server config. The trash
 * button asks for confirmation before deleteAll wipes the download table and the download
 * manager's lists, reloads and saves the backup.
 */
#include "library/downloads/VZDownloadVC.h"

#include "data/VZCommon.h"
#include "data/VZDataBase.h"
#include "library/VZDownManger.h"
#include "library/VZLibraryBackup.h"
#include "library/VZTitleGrid.h"
#include "library/downloads/VZDownloadRules.h"
#include "library/downloads/VZHaveDownloadedVC.h"
#include "ui/KSAlertController.h"
#include "ui/KSCollectionView.h"
#include "ui/KSEmptyStateView.h"
#include "ui/KSNavigationController.h"

#include <QLabel>
#include <QPushButton>

VZDownloadVC::VZDownloadVC(QWidget* parent)
    : VZBaseViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
}

void VZDownloadVC::viewDidLoad()
{
    VZBaseViewController::viewDidLoad();
    titleLab()->setText(QStringLiteral("下载列表"));

    downCollection = VZTitleGrid::make(
        this, [this]() -> const QList<VZListModelPtr>& { return downArr; },
        [this](qint64 index) { openTitle(index); });
    downCollection->setObjectName(QStringLiteral("downCollection"));
    emptyView = VZTitleGrid::makeEmptyView(this, QStringLiteral("快去下载吧！"));
    trashBtn = VZTitleGrid::makeTrashButton(navCustomView());
    connect(trashBtn, &QPushButton::clicked, this, &VZDownloadVC::deleteAllClick);
    layoutPage();
}

void VZDownloadVC::viewWillAppear(bool animated)
{
    VZBaseViewController::viewWillAppear(animated);
    reloadList();
}

void VZDownloadVC::resizeEvent(QResizeEvent* event)
{
    VZBaseViewController::resizeEvent(event);
    layoutPage();
}

void VZDownloadVC::layoutPage()
{
    if (!downCollection)
        return;
    const int w = screenWidth();
    const int h = screenHeight();
    const int bar = navBarHeight();
    downCollection->setGeometry(0, bar, w, h - bar);
    emptyView->setGeometry(0, bar, w, h - bar);
    // The trash button sits at the right of the navigation bar, 44 square and 5 in from the edge.
    trashBtn->setGeometry(w - 49, navBarTop(), 44, 44);
    trashBtn->raise();
}

void VZDownloadVC::reloadList()
{
    downArr = VZDownloadRules::titlesWithDownloads(
        VZDataBase::VZ_Class_selectDownComicUrl(), &VZDownloadRules::titleRow);
    // downArr is refreshed even before the grid exists; only the view update waits for the grid.
    if (!downCollection)
        return;
    downCollection->reloadData();
    emptyView->setVisible(downArr.isEmpty());
    // Raised so the empty view covers the grid when the list is empty.
    emptyView->raise();
}

void VZDownloadVC::deleteAllClick()
{
    auto* alert = KSAlertController::alertControllerWithTitle(
        QStringLiteral("确定删除所有下载的漫画？"), QString(), KSAlertController::Style::Alert);
    alert->addAction(QStringLiteral("确定"), KSAlertController::ActionStyle::Destructive,
        [self = QPointer<VZDownloadVC>(this)] {
            if (self)
                self->deleteAll();
        });
    alert->addAction(QStringLiteral("取消"), KSAlertController::ActionStyle::Cancel, [] {});
    presentViewController(alert, true);
}

void VZDownloadVC::deleteAll()
{
    // Order: the database rows, then the manager's lists, then the reload, then a backup of the
    // now-empty table.
    VZDataBase::VZ_Class_RemoveAllDownTable();
    VZDownManger::VZ_Class_defalutManger()->VZ_Class_RmoveAllArr();
    reloadList();
    VZLibraryBackup::saveDownloads();
}

void VZDownloadVC::openTitle(qint64 index)
{
    // Out-of-range indexes and a screen outside a navigation stack open nothing.
    if (index < 0 || index >= downArr.size() || !navigationController())
        return;
    const VZListModelPtr& title = downArr.at(index);
    auto* chapters = new VZHaveDownloadedVC;
    chapters->setVzlist_Model(title);
    chapters->setVzSconfig(VZCommon::VZ_Class_GetOneServer(title->vzclassId));
    navigationController()->pushViewController(chapters, true);
}
