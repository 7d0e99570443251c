/*
 * Shows the titles the data base returns as a grid with an empty-state view over it, reloads them
 * each time the page appears, opens a tapped title through the router and, after a confirmation
 * alert, deletes browse records, saves the library backup and reloads. The grid reads historyArr
 * through a callback, so the list must be replaced before reloadData is called. Views are built in
 * viewDidLoad; layoutPage and VZ_Class_getData check collectionView and stop short while it is
 * still null.
 */
#include "library/history/VZHistoryVC.h"

#include "browse/detail/VZNewDetailViewC.h"
#include "data/VZCommon.h"
#include "data/VZDataBase.h"
#include "library/VZLibraryBackup.h"
#include "library/VZTitleGrid.h"
#include "screenbase/VZRouter.h"
#include "ui/KSAlertController.h"
#include "ui/KSCollectionView.h"
#include "ui/KSEmptyStateView.h"
#include "ui/KSNavigationController.h"
#include "ui/KSStatusOverlay.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

VZHistoryVC::VZHistoryVC(QWidget* parent)
    : VZBaseViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
}

void VZHistoryVC::viewDidLoad()
{
    VZBaseViewController::viewDidLoad();
    titleLab()->setText(QStringLiteral("观看历史"));
    // The grid gets the list through this reference at each reload, and a tap reports the row
    // index to openTitle.
    collectionView = VZTitleGrid::make(
        this, [this]() -> const QList<VZListModelPtr>& { return historyArr; },
        [this](qint64 index) { openTitle(index); });
    collectionView->setObjectName(QStringLiteral("collectionView"));
    emptyView = VZTitleGrid::makeEmptyView(this, QStringLiteral("快去观看吧！"));
    trashBtn = VZTitleGrid::makeTrashButton(navCustomView());
    connect(trashBtn, &QPushButton::clicked, this, &VZHistoryVC::deleteClick);
    layoutPage();
}

void VZHistoryVC::viewWillAppear(bool animated)
{
    VZBaseViewController::viewWillAppear(animated);
    // Reading on every appearance lets titles opened on other pages show up when the user comes
    // back.
    VZ_Class_getData();
}

void VZHistoryVC::resizeEvent(QResizeEvent* event)
{
    VZBaseViewController::resizeEvent(event);
    layoutPage();
}

void VZHistoryVC::layoutPage()
{
    if (!collectionView)
        return;
    const int w = screenWidth();
    const int h = screenHeight();
    const int bar = navBarHeight();
    collectionView->setGeometry(0, bar, w, h - bar);
    emptyView->setGeometry(0, bar, w, h - bar);
    // 44 wide and high, its right edge 5 in from the screen's: with w = 375 it spans x 326 to 370.
    trashBtn->setGeometry(w - 49, navBarTop(), 44, 44);
    trashBtn->raise();
}

void VZHistoryVC::VZ_Class_getData()
{
    historyArr = VZDataBase::VZ_Class_GetComicSQAllArr();
    if (!collectionView)
        return;
    collectionView->reloadData();
    // The empty view is raised over the grid and shown only when the list is empty.
    emptyView->setVisible(historyArr.isEmpty());
    emptyView->raise();
}

void VZHistoryVC::deleteClick()
{
    auto* alert = KSAlertController::alertControllerWithTitle(
        QStringLiteral("删除观看记录（不包括已收藏漫画）"), QString(), KSAlertController::Style::Alert);
    alert->addAction(QStringLiteral("确定"), KSAlertController::ActionStyle::Destructive,
        [self = QPointer<VZHistoryVC>(this)] {
            if (self)
                self->deleteHistory();
        });
    alert->addAction(QStringLiteral("取消"), KSAlertController::ActionStyle::Cancel, [] {});
    presentViewController(alert, true);
}

bool VZHistoryVC::deleteHistory()
{
    if (!VZDataBase::VZ_Class_DeleteComicDbBrowseModel()) {
        KSStatusOverlay::showInfo(QStringLiteral("删除失败，请稍后尝试!"));
        KSStatusOverlay::dismissWithDelay(2.0);
        return false;
    }
    // The backup is written only after the delete succeeded, then the grid is read again.
    VZLibraryBackup::saveTitles();
    VZ_Class_getData();
    return true;
}

void VZHistoryVC::openTitle(qint64 index)
{
    KSNavigationController* nav = navigationController();
    // An index past the current list, or a page outside any navigation stack, opens nothing.
    if (index < 0 || index >= historyArr.size() || !nav)
        return;
    const VZListModelPtr title = historyArr.at(index);
    const VZConfigPtr config = VZCommon::VZ_Class_GetOneServer(title->vzclassId);
    VZRouter::openTitle(nav, title, config);
}
