/*
 * Builds a favourites page on the shared title grid. It adds a tappable header that counts the
 * titles and names the stored order, an empty view, and an update mark on each cell.
 * VZ_Class_getData refills collectArr from the subclass's readList, then refreshes the grid,
 * header and empty view. It runs on each appearance, on an order change, and when the background
 * fetch or a check ends. Choosing an order stores it and posts NotiSortChangeType, which every
 * observing page answers by reading its list again. A static counter lets pages checking together
 * share one overlay and one button state.
 */
#include "library/favourites/VZCollectPageVC.h"

#include "app/KSNotificationCenter.h"
#include "browse/category/VZImgListCollectionCell.h"
#include "browse/detail/VZNewDetailViewC.h"
#include "data/VZCommon.h"
#include "data/VZDefaults.h"
#include "library/VZTitleGrid.h"
#include "library/favourites/VZCollectRefresh.h"
#include "screenbase/VZRouter.h"
#include "store/KSUserDefaults.h"
#include "ui/KSAlertController.h"
#include "ui/KSCollectionView.h"
#include "ui/KSEmptyStateView.h"
#include "ui/KSImage.h"
#include "ui/KSNavigationController.h"
#include "ui/KSStatusOverlay.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace {

// Posted by the background fetch (start-up floor) when its last favourite answered.
const QString kBackgroundFetchRefresh = QStringLiteral("VZNoti_BackGround_FetchRefresh");
// This is the header's height. It also offsets the empty view below the header.
constexpr int kSectionHeight = 35;

// The header above the grid: a tap anywhere opens the order alert; a thin line at the bottom.
class SectionView : public QWidget {
public:
    std::function<void()> tapped;
    using QWidget::QWidget;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The tap fires on release, and only when the release lands inside the header, so dragging
        // off the header cancels it.
        if (rect().contains(event->position().toPoint()) && tapped)
            tapped();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        // A half-pixel gray line along the bottom edge separates the header from the grid.
        p.fillRect(QRectF(0, height() - 0.5, width(), 0.5), QColor(0xDC, 0xDC, 0xDC));
    }
};

} // namespace

VZCollectPageVC::VZCollectPageVC(QWidget* parent)
    : VZBaseViewController(parent)
{
}

VZCollectPageVC::~VZCollectPageVC() = default;

const QStringList& VZCollectPageVC::orderNames()
{
    // A title's position in this list equals the integer stored under
    // VZDefault_Sort_Collect_Refresh.
    static const QStringList names { QStringLiteral("按更新时间排序"), QStringLiteral("按观看时间排序"),
        QStringLiteral("按加入时间排序"), QStringLiteral("按漫画名称排序") };
    return names;
}

QString VZCollectPageVC::updateText(const VZListModel& title)
{
    // A count of zero or less gives an empty mark, and the cell then hides the label. A count of 3
    // gives " 已更新3章 ".
    if (title.vzchapterUpdateCount <= 0)
        return QString();
    return QStringLiteral(" 已更新%1章 ").arg(title.vzchapterUpdateCount);
}

VZCollectRefresh* VZCollectPageVC::refreshQue()
{
    // The refresh object is created on first use and parented to the page, so it goes away with
    // the page and cancels its queued operations then.
    if (!m_refresh)
        m_refresh = new VZCollectRefresh(this);
    return m_refresh;
}

void VZCollectPageVC::viewDidLoad()
{
    VZBaseViewController::viewDidLoad();
    navCustomView()->hide();

    collectionView = VZTitleGrid::make(
        this, [this]() -> const QList<VZListModelPtr>& { return collectArr; },
        [this](qint64 index) { openTitle(index); });
    collectionView->setObjectName(QStringLiteral("collectionView"));
    // The favourites add the update mark, which the shared grid leaves alone.
    auto cellForItem = collectionView->dataSource().cellForItem;
    collectionView->dataSource().cellForItem
        = [this, cellForItem](KSCollectionView* view, const KSIndexPath& path) -> KSCollectionViewCell* {
        auto* cell = static_cast<VZImgListCollectionCell*>(cellForItem(view, path));
        const QString mark = updateText(*collectArr.at(path.item));
        cell->updateLab->setText(mark);
        cell->updateLab->setVisible(!mark.isEmpty());
        return cell;
    };

    auto* section = new SectionView;
    section->setObjectName(QStringLiteral("sectionView"));
    section->setFixedHeight(kSectionHeight);
    section->tapped = [this] { sortCollectData(); };
    sectionView = section;
    sectionLeftLab = new QLabel(sectionView);
    sectionRightLab = new QLabel(sectionView);
    // Plain text format keeps the count and order names from being read as rich text.
    for (QLabel* label : { sectionLeftLab, sectionRightLab }) {
        QFont font = label->font();
        font.setPointSize(13);
        label->setFont(font);
        label->setStyleSheet(QStringLiteral("color: black;"));
        label->setTextFormat(Qt::PlainText);
    }
    sectionRightLab->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* sortImage = new QLabel(sectionView);
    sortImage->setObjectName(QStringLiteral("detailPai"));
    sortImage->setPixmap(KSImage::named(QStringLiteral("detailPai")).pixmap(15, 15));
    sortImage->setAlignment(Qt::AlignCenter);
    collectionView->setContentHeaderView(sectionView);

    noneView = VZTitleGrid::makeEmptyView(this, QStringLiteral("快去收藏吧！"));
    noneView->setAutoFillBackground(true);
    QPalette white = noneView->palette();
    white.setColor(QPalette::Window, Qt::white);
    noneView->setPalette(white);
    noneView->hide();

    // The background fetch posts this when its last favourite has answered, so the page shows the
    // stored update counts.
    KSNotificationCenter::defaultCenter().addObserver(
        this, kBackgroundFetchRefresh, [this](const KSNotification&) { VZ_Class_getData(); });
    observeTabNotifications();
    layoutPage();
}

void VZCollectPageVC::observeTabNotifications()
{
    auto& center = KSNotificationCenter::defaultCenter();
    // An order change on any page makes this page reread its list. A new check starts only from
    // NotiRefreshClick.
    center.addObserver(this, NotiSortChangeType, [this](const KSNotification&) { VZ_Class_getData(); });
    center.addObserver(this, NotiRefreshClick, [this](const KSNotification&) { refreshCollectData(); });
}

void VZCollectPageVC::viewWillAppear(bool animated)
{
    VZBaseViewController::viewWillAppear(animated);
    // The page hides the navigation custom view again on every appearance.
    navCustomView()->hide();
    VZ_Class_getData();
}

void VZCollectPageVC::resizeEvent(QResizeEvent* event)
{
    VZBaseViewController::resizeEvent(event);
    layoutPage();
}

void VZCollectPageVC::layoutPage()
{
    // Before viewDidLoad has created the widgets there is nothing to lay out.
    if (!collectionView)
        return;
    const QRect grid = gridRect();
    const int w = grid.width();
    collectionView->setGeometry(grid);
    sectionView->resize(w, kSectionHeight);
    // Labels and icon split the header width. For example, with w = 400 the left label spans 20 to
    // 200, the right label spans 200 to 371, and the 15-pixel sort icon spans 375 to 390.
    sectionLeftLab->setGeometry(20, 0, w / 2 - 20, kSectionHeight);
    sectionRightLab->setGeometry(w / 2, 0, w / 2 - 25 - 4, kSectionHeight);
    if (auto* image = sectionView->findChild<QLabel*>(QStringLiteral("detailPai")))
        image->setGeometry(w - 10 - 15, 0, 15, kSectionHeight);
    // The empty view covers the grid below the header, so the header stays tappable. Its height is
    // clamped at 0.
    noneView->setGeometry(
        grid.left(), grid.top() + kSectionHeight, w, qMax(0, grid.height() - kSectionHeight));
}

void VZCollectPageVC::VZ_Class_getData()
{
    // The list is refreshed even before the view exists, so collectArr is current for a check
    // started at any time.
    collectArr = readList();
    if (!collectionView)
        return;
    collectionView->reloadData();
    configSectionTitle();
    noneView->setVisible(collectArr.isEmpty());
    // The empty view is raised above the grid each time, so it is not hidden behind the grid.
    noneView->raise();
}

void VZCollectPageVC::configSectionTitle()
{
    sectionLeftLab->setText(QStringLiteral("共%1本").arg(collectArr.size()));
    const qint64 order = KSUserDefaults::standard().integerForKey(VZDefault_Sort_Collect_Refresh);
    // A stored order outside the four names leaves the right label's text as it was.
    if (order >= 0 && order < orderNames().size())
        sectionRightLab->setText(orderNames().at(order));
}

void VZCollectPageVC::sortCollectData()
{
    const qint64 current = KSUserDefaults::standard().integerForKey(VZDefault_Sort_Collect_Refresh);
    auto* alert = KSAlertController::alertControllerWithTitle(
        QStringLiteral("设置排序方式"), QString(), KSAlertController::Style::Alert);
    for (qint64 order = 0; order < orderNames().size(); ++order) {
        // The current order is shown with the destructive style so it stands out from the others.
        alert->addAction(orderNames().at(order),
            order == current ? KSAlertController::ActionStyle::Destructive
                             : KSAlertController::ActionStyle::Default,
            [self = QPointer<VZCollectPageVC>(this), order] {
                if (self)
                    self->orderChosen(order);
            });
    }
    alert->addAction(QStringLiteral("取消"), KSAlertController::ActionStyle::Cancel, [] {});
    presentViewController(alert, true);
}

void VZCollectPageVC::chooseOrder(qint64 order)
{
    // The order is written and synchronized before the notification, so every page reads its list
    // in the new order.
    KSUserDefaults::standard().setInteger(VZDefault_Sort_Collect_Refresh, order);
    KSUserDefaults::standard().synchronize();
    KSNotificationCenter::defaultCenter().post(NotiSortChangeType);
}

void VZCollectPageVC::refreshCollectData()
{
    KSStatusOverlay::showStatus(QStringLiteral("正在检查更新..."));
    refreshStarted();
    // The counter is raised before start, because start may call back later on the event loop even
    // when the list is empty.
    ++s_checksRunning;
    refreshQue()->start(collectArr, [self = QPointer<VZCollectPageVC>(this)] {
        // Both pages check at once and share the overlay and the button: they come back when the
        // last check ends.
        const bool last = --s_checksRunning == 0;
        if (last)
            KSStatusOverlay::dismissWithDelay(1.0);
        if (self)
            self->VZ_Class_getData();
        if (!last)
            return;
        // When the page is already destroyed, its virtual refreshEnded cannot run, so the button
        // notification is posted directly.
        if (self)
            self->refreshEnded();
        else
            KSNotificationCenter::defaultCenter().post(NotiRefreshBtnEnableYes);
    });
}

void VZCollectPageVC::refreshStarted()
{
    KSNotificationCenter::defaultCenter().post(NotiRefreshBtnEnableNo);
}

void VZCollectPageVC::refreshEnded()
{
    KSNotificationCenter::defaultCenter().post(NotiRefreshBtnEnableYes);
}

void VZCollectPageVC::openTitle(qint64 index)
{
    KSNavigationController* nav = navigationController();
    // An index outside collectArr, or a page without a navigation controller, opens nothing.
    if (index < 0 || index >= collectArr.size() || !nav)
        return;
    const VZListModelPtr title = collectArr.at(index);
    // The server configuration is looked up from the title's class id.
    const VZConfigPtr config = VZCommon::VZ_Class_GetOneServer(title->vzclassId);
    VZRouter::openTitle(nav, title, config);
}
