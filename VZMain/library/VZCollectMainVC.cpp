/*
 * Builds the favourites root screen: a custom header with two tappable page titles and a refresh
 * button, above a two-page paged container. viewDidLoad creates the header widgets before
 * configScrollView, which takes the labels' text as page titles, and then subscribes to the
 * notifications that enable or disable the refresh button. Taps on the titles, drags of the pager
 * and index changes all end in changeScrollView, which only changes the title fonts. The
 * favourites list is reread on every appearance and decides whether refresh posts its notification
 * or shows a hint. layoutPage places everything from the screen metrics and runs again on each
 * resize.
 */
#include "library/VZCollectMainVC.h"
#include "screenbase/VZPrompts.h"

#include "app/KSNotificationCenter.h"
#include "data/VZCommon.h"
#include "data/VZDataBase.h"
#include "data/VZDefaults.h"
#include "library/favourites/VZCollectBookVC.h"
#include "library/favourites/VZCollectClindVC.h"
#include "store/KSUserDefaults.h"
#include "ui/KSImage.h"
#include "ui/KSPagedContainer.h"
#include "ui/KSScrollView.h"
#include "ui/KSStatusOverlay.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>

VZCollectMainVC::VZCollectMainVC(QWidget* parent)
    : VZBaseViewController(parent)
{
}

void VZCollectMainVC::viewDidLoad()
{
    VZBaseViewController::viewDidLoad();
    // The base navigation bar is hidden here and again in viewWillAppear, so navView stands in its
    // place.
    navCustomView()->hide();

    navView = new QWidget(this);
    navView->setObjectName(QStringLiteral("navView"));
    navView->setAutoFillBackground(true);
    QPalette blue = navView->palette();
    blue.setColor(QPalette::Window, QColor(0x42, 0x9D, 0xD2));
    navView->setPalette(blue);
    leftLab = new QLabel(QStringLiteral("漫画"), navView);
    rightLab = new QLabel(QStringLiteral("小说"), navView);
    // QLabel has no click signal, so both titles get this object as event filter and their taps
    // arrive in eventFilter as mouse releases.
    for (QLabel* label : { leftLab, rightLab }) {
        label->setStyleSheet(QStringLiteral("color: white;"));
        label->setAlignment(Qt::AlignCenter);
        label->installEventFilter(this);
    }
    refreshBtn = new QPushButton(QStringLiteral("刷新"), navView);
    refreshBtn->setObjectName(QStringLiteral("refreshBtn"));
    refreshBtn->setFlat(true);
    refreshBtn->setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; font-size: 15px; } "
                                             "QPushButton:disabled { color: #A0CDE8; }"));
    connect(refreshBtn, &QPushButton::clicked, this, &VZCollectMainVC::refreshBtnClick);

    // Must follow the label creation, because configScrollView reads leftLab and rightLab for the
    // page titles; changeScrollView(0) then marks the first page as shown.
    configScrollView();
    changeScrollView(0);

    VZPrompts::updateApp();
    VZPrompts::updateImportYuan();
    // Loaded before the check below, which shows the comments prompt only when it has not been
    // flagged yet and at least one favourite exists.
    collectArr = VZDataBase::VZ_Class_GetAllCollectArr();
    auto& center = KSNotificationCenter::defaultCenter();
    center.addObserver(this, NotiRefreshBtnEnableNo, [this](const KSNotification&) { refreshBtnEnableNo(); });
    center.addObserver(
        this, NotiRefreshBtnEnableYes, [this](const KSNotification&) { refreshBtnEnableYes(); });
    if (!KSUserDefaults::standard().boolForKey(VZ_Commonts_Alert) && !collectArr.isEmpty())
        VZPrompts::VZ_Class_SetComments();
    // resizeEvent can run before navView exists, and layoutPage then returns at once, so the first
    // real layout happens here.
    layoutPage();
}

void VZCollectMainVC::configScrollView()
{
    scrollView = new KSPagedContainer(this);
    scrollView->setObjectName(QStringLiteral("scrollView"));
    scrollView->setTitleBarHeight(0);
    scrollView->setOwner(this);
    clindVC = new VZCollectClindVC;
    bookVC = new VZCollectBookVC;
    scrollView->addPage(clindVC, leftLab->text());
    scrollView->addPage(bookVC, rightLab->text());
    // Fonts follow the drag as it happens: past half the container width counts as the second
    // page, e.g. width 375 with offset 200 is past 187.5, so page 1, and offset 180 gives page 0.
    connect(scrollView->pageScroller(), &KSScrollView::didScroll, this, [this] {
        const qreal offset = scrollView->pageScroller()->contentOffset().x();
        changeScrollView(offset > scrollView->width() / 2.0 ? 1 : 0);
    });
    // Also covers index changes that come from no drag.
    connect(scrollView, &KSPagedContainer::currentIndexChanged, this, &VZCollectMainVC::changeScrollView);
}

void VZCollectMainVC::viewWillAppear(bool animated)
{
    VZBaseViewController::viewWillAppear(animated);
    navCustomView()->hide();
    // Reread so refreshBtnClick sees favourites added or removed on other screens.
    collectArr = VZDataBase::VZ_Class_GetAllCollectArr();
}

void VZCollectMainVC::resizeEvent(QResizeEvent* event)
{
    VZBaseViewController::resizeEvent(event);
    layoutPage();
}

void VZCollectMainVC::layoutPage()
{
    if (!navView)
        return;
    const int w = screenWidth();
    const int h = screenHeight();
    const int bar = navBarHeight();
    const int top = navBarTop();
    navView->setGeometry(0, 0, w, bar);
    // The titles sit around the centre with a 20 px gap: at w = 375, w / 2 is 187, so leftLab
    // spans 87 to 177 and rightLab spans 197 to 287; the refresh button ends 10 px before the
    // right edge.
    leftLab->setGeometry(w / 2 - 100, top, 90, 44);
    rightLab->setGeometry(w / 2 + 10, top, 90, 44);
    refreshBtn->setGeometry(w - 64, top, 54, 44);
    // The pager fills everything below the header, so its height is the screen height minus bar.
    scrollView->setGeometry(0, bar, w, h - bar);
}

bool VZCollectMainVC::eventFilter(QObject* watched, QEvent* event)
{
    // The event is still passed on to the base class, so the tap is not consumed here.
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == leftLab)
            leftClick();
        else if (watched == rightLab)
            rightClick();
    }
    return VZBaseViewController::eventFilter(watched, event);
}

void VZCollectMainVC::leftClick()
{
    // The fonts change at once instead of waiting for the animated scroll to report its offset.
    scrollView->setCurrentIndex(0, true);
    changeScrollView(0);
}

void VZCollectMainVC::rightClick()
{
    scrollView->setCurrentIndex(1, true);
    changeScrollView(1);
}

void VZCollectMainVC::changeScrollView(int page)
{
    // Both fonts start from leftLab's font so the family is kept: the page in view gets 20 pt
    // bold, the other 18 pt regular.
    QFont big = leftLab->font();
    big.setPointSize(20);
    big.setBold(true);
    QFont small = big;
    small.setPointSize(18);
    small.setBold(false);
    leftLab->setFont(page == 0 ? big : small);
    rightLab->setFont(page == 0 ? small : big);
}

void VZCollectMainVC::refreshBtnClick()
{
    // With no favourites the hint stays for 1.5 s and nothing is posted; otherwise the check is
    // left to the observers of NotiRefreshClick.
    if (collectArr.isEmpty()) {
        KSStatusOverlay::showInfo(QStringLiteral("列表中没有内容，先去收藏吧！"));
        KSStatusOverlay::dismissWithDelay(1.5);
        return;
    }
    KSNotificationCenter::defaultCenter().post(NotiRefreshClick);
}

void VZCollectMainVC::refreshBtnEnableNo()
{
    // The greyed text comes from the :disabled rule of the stylesheet; only the two notifications
    // change this state.
    refreshBtn->setEnabled(false);
}

void VZCollectMainVC::refreshBtnEnableYes()
{
    refreshBtn->setEnabled(true);
}
