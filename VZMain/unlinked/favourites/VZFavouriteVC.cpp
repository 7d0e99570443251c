/*
 * Puts a blue bar over the inherited favourites grid, with a centred title, an upload button on
 * the left that pushes the upload page and a refresh button on the right. gridRect starts the grid
 * below that bar. refreshCollectData refuses to refresh an empty list with a short notice.
 * refreshStarted and refreshEnded grey the right button out during a check and enable it again
 * after. A chosen order is saved to the user defaults and the list is rebuilt.
 */
#include "unlinked/favourites/VZFavouriteVC.h"
#include "screenbase/VZPrompts.h"

#include "data/VZCommon.h"
#include "data/VZDefaults.h"
#include "store/KSUserDefaults.h"
#include "ui/KSImage.h"
#include "ui/KSNavigationController.h"
#include "ui/KSStatusOverlay.h"
#include "upload/VZUploadVC.h"

#include <QLabel>
#include <QPushButton>

VZFavouriteVC::VZFavouriteVC(QWidget* parent)
    : VZCollectClindVC(parent)
{
}

void VZFavouriteVC::viewDidLoad()
{
    // The inherited setup runs first, so the bar is built over whatever it adds; layoutBar then
    // raises the bar to keep it on top.
    VZCollectClindVC::viewDidLoad();

    navView = new QWidget(this);
    navView->setObjectName(QStringLiteral("navView"));
    navView->setAutoFillBackground(true);
    QPalette blue = navView->palette();
    blue.setColor(QPalette::Window, QColor(0x42, 0x9D, 0xD2));
    navView->setPalette(blue);
    titleLabel = new QLabel(QStringLiteral("收藏"), navView);
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setStyleSheet(QStringLiteral("color: white; font-size: 18px; font-weight: bold;"));
    navRightBtn = new QPushButton(QStringLiteral("刷新"), navView);
    navRightBtn->setObjectName(QStringLiteral("navRightBtn"));
    navRightBtn->setFlat(true);
    navRightBtn->setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; font-size: 15px; } "
                                              "QPushButton:disabled { color: #A0CDE8; }"));
    connect(navRightBtn, &QPushButton::clicked, this, &VZFavouriteVC::navRightBtnClick);
    // refreshStarted and refreshEnded go through refreshBtn, so it must point at the visible right
    // button for the disabled colour to show.
    refreshBtn = navRightBtn;
    uploadBtn = new QPushButton(QStringLiteral("上传"), navView);
    uploadBtn->setObjectName(QStringLiteral("uploadBtn"));
    uploadBtn->setFlat(true);
    uploadBtn->setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; font-size: 15px; }"));
    connect(uploadBtn, &QPushButton::clicked, this, &VZFavouriteVC::uploadvc);
    layoutBar();

    // The list is loaded before the check below, so the comments prompt is considered only when
    // collectArr already holds titles and the VZ_Commonts_Alert flag is unset.
    VZ_Class_getData();
    if (!KSUserDefaults::standard().boolForKey(VZ_Commonts_Alert) && !collectArr.isEmpty())
        VZPrompts::VZ_Class_SetComments();
    VZPrompts::updateApp();
    VZPrompts::updateImportYuan();
}

QRect VZFavouriteVC::gridRect() const
{
    const int bar = navBarHeight();
    // For example, a bar of 64 on a 600-high screen gives QRect(0, 64, w, 536); qMax keeps the
    // height at 0 if the bar is taller than the screen.
    return QRect(0, bar, screenWidth(), qMax(0, screenHeight() - bar));
}

void VZFavouriteVC::resizeEvent(QResizeEvent* event)
{
    VZCollectClindVC::resizeEvent(event);
    layoutBar();
}

void VZFavouriteVC::layoutBar()
{
    // resizeEvent can call this before viewDidLoad has built the bar.
    if (!navView)
        return;
    const int w = screenWidth();
    const int top = navBarTop();
    navView->setGeometry(0, 0, w, navBarHeight());
    // With w = 375, the title spans x 60 to 315, the upload button spans 10 to 64 and the right
    // button spans 311 to 365. All three use the 44-high strip below navBarTop.
    titleLabel->setGeometry(60, top, w - 120, 44);
    uploadBtn->setGeometry(10, top, 54, 44);
    navRightBtn->setGeometry(w - 64, top, 54, 44);
    navView->raise();
}

void VZFavouriteVC::navRightBtnClick()
{
    refreshCollectData();
}

void VZFavouriteVC::refreshCollectData()
{
    // With nothing collected, the notice shows for 1.5 seconds and the inherited refresh is never
    // reached.
    if (collectArr.isEmpty()) {
        KSStatusOverlay::showInfo(QStringLiteral("列表中没有漫画，先去收藏吧！"));
        KSStatusOverlay::dismissWithDelay(1.5);
        return;
    }
    VZCollectClindVC::refreshCollectData();
}

void VZFavouriteVC::refreshStarted()
{
    refreshBtn->setEnabled(false);
}

void VZFavouriteVC::refreshEnded()
{
    refreshBtn->setEnabled(true);
}

void VZFavouriteVC::orderChosen(qint64 order)
{
    // The order is written and synchronized before the list is rebuilt, so it persists even if the
    // rebuild is interrupted.
    KSUserDefaults::standard().setInteger(VZDefault_Sort_Collect_Refresh, order);
    KSUserDefaults::standard().synchronize();
    VZ_Class_getData();
}

void VZFavouriteVC::uploadvc()
{
    // Without a navigation controller no upload page is created.
    if (KSNavigationController* nav = navigationController()) {
        auto* upload = new VZUploadVC;
        upload->setHidesBottomBarWhenPushed(true);
        nav->pushViewController(upload, true);
    }
}
