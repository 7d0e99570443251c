#include "readers/comic/VZReadVC.h"

#include "app/KSApplicationLifecycle.h"
#include "app/KSDispatch.h"
#include "app/KSIdleInhibitor.h"
#include "app/KSNotificationCenter.h"
#include "data/VZCommon.h"
#include "data/VZDefaults.h"
#include "engine/VZEngineNotifications.h"
#include "engine/VZImageRequest.h"
#include "net/KSImageLoader.h"
#include "readers/comic/VZReadCollectionCell.h"
#include "readers/comic/VZReadVCollectionCell.h"
#include "store/KSUserDefaults.h"
#include "ui/KSCollectionView.h"
#include "ui/KSDevice.h"
#include "ui/KSNavigationController.h"
#include "ui/KSSidePullControl.h"
#include "ui/KSStatusOverlay.h"
#include "ui/KSWindow.h"

#include <QApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

const QString kPagedCell = QStringLiteral("VZReadCollectionCell");
const QString kVerticalCell = QStringLiteral("VZReadVCollectionCell");
const QString kLoadingText = QStringLiteral("加载中...");
const QString kReadError = QStringLiteral("加载失败!\n1.请检查网络是否正常；\n2.如网络正常，请换源观看!");
const QString kNextFailed = QStringLiteral("下一章加载失败！");
constexpr double kRecomputeDelay = 0.5;
// The place is stored at most this often while reading.
constexpr int kSaveIntervalMs = 1000;
// Ctrl+wheel: each notch zooms the vertical strip by this factor, up to three screen widths.
constexpr double kZoomStep = 1.25;
constexpr double kMaxVerticalZoom = 3;
// A picture's edge that lands on the top of the view may carry float noise.
constexpr double kEdgeSlack = 0.5;
// A wheel notch pulls 48 points past an edge: one at the strip's top or end brings the chapter
// beyond in, as a key does.
constexpr double kStripPullThreshold = 40;

}

VZReadVC::VZReadVC(QWidget* parent)
    : KSViewController(parent)
    , m_loader(this)
{
    setHidesBottomBarWhenPushed(true);
    setPrefersNavigationBarHidden(true);
    m_loader.setDone([this](const VZReadLoadToken& token, const QStringList& entries,
                         const QList<double>& heights) { loaded(token, entries, heights); });
    m_loader.setFailed(
        [this](const VZReadLoadToken& token, const QString& reason) { loadFailed(token, true, reason); });
    m_saveTimer = new QTimer(this);
    m_saveTimer->setSingleShot(true);
    m_saveTimer->setInterval(kSaveIntervalMs);
    connect(m_saveTimer, &QTimer::timeout, this, [this] { VZ_Class_TerminateSaveData(); });
    m_loader.setProgress([this](const VZReadLoadToken& token, const QString& loading, const QString& next) {
        if (!m_state.isCurrent(token))
            return;
        m_loadingLab->setText(loading);
        if (!next.isEmpty())
            m_vzloadLab->setText(next);
    });
}

VZReadVC::~VZReadVC()
{
    // A reader closed by other means than its back button keeps the place it was about to save.
    if (m_saveTimer->isActive())
        VZ_Class_TerminateSaveData();
    m_loader.cancel();
    KSNotificationCenter::defaultCenter().removeObserver(this);
    KSImageLoader::shared().clearMemory();
}

void VZReadVC::setVzlist_Model(const VZListModelPtr& title)
{
    m_state.setListModel(title);
}

void VZReadVC::setVzchapterNoSort_Arr(const QList<VZChapterModelPtr>& chapters)
{
    m_state.setChapters(chapters);
}

void VZReadVC::setVzlook_Index(qint64 index)
{
    m_state.vzlook_Index = index;
}

VZReadVC* VZReadVC::comicReader(const VZConfigPtr& config, const VZListModelPtr& title,
    const QList<VZChapterModelPtr>& chapters, qint64 index, const QImage& shareImg)
{
    QList<VZChapterModelPtr> list = chapters;
    if (title && list.isEmpty() && title->vzcomic_Detail_Url.endsWith(QLatin1String(".zip"))) {
        // A local title is one chapter.
        auto whole = std::make_shared<VZChapterModel>();
        whole->vzchapter_Name = QStringLiteral("全一册");
        whole->vzchapter_Url = title->vzcomic_Detail_Url;
        list << whole;
    }
    if (!title || list.isEmpty() || index < 0 || index >= list.size())
        return nullptr;
    auto* reader = new VZReadVC;
    reader->setVzSconfig(config ? config : std::make_shared<VZConfig>());
    reader->setVzlist_Model(title);
    reader->setVzchapterNoSort_Arr(list);
    QList<VZChapterModelPtr> reversed(list.rbegin(), list.rend());
    reader->setVzchapter_Arr(reversed);
    reader->setVzlook_Index(index);
    reader->setShareImg(shareImg);
    return reader;
}

VZReadVC* VZReadVC::downloadedChapterReader(
    const VZListModelPtr& title, const QList<VZChapterModelPtr>& downloads, qint64 index)
{
    VZConfigPtr config;
    if (!downloads.isEmpty() && downloads.first())
        config = VZCommon::VZ_Class_GetOneServer(downloads.first()->vzclassId);
    return comicReader(config, title, downloads, index);
}

double VZReadVC::bottomBand() const
{
    return KSDevice::isPhone() ? 50 : 70;
}

bool VZReadVC::isPaging() const
{
    return VZReadState::readingMode() != 0;
}

bool VZReadVC::isLoadingShown() const
{
    return m_loadingView && !m_loadingView->isHidden();
}

// ---- set-up --------------------------------------------------------------------------------------

void VZReadVC::viewDidLoad()
{
    keepBackSwipeOff();
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);

    const QSize screen = KSDevice::screenSize();
    m_state.setScreen(screen.width(), screen.height(), bottomBand());

    KSImageLoader::shared().setMemoryLimit(KSImageLoader::kDefaultMemoryLimit);

    auto& defaults = KSUserDefaults::standard();
    if (defaults.integerForKey(VZDefault_Save_Device_ProOrRight) != 0)
        m_herOrVer = 4;
    else
        m_herOrVer = defaults.integerForKey(VZDefault_DetailDeviceIsPor) == 1 ? 1 : 4;

    m_state.vzlookpage_Num = 0;
    buildViews();
    const VZReadState::Load first = m_state.VZ_Class_config();
    m_topTitle->setText(m_state.chapterName(m_state.vzlook_Index));
    configSetViewBtn();
    VZ_Class_configColl();
    configCutViewBtn();
    showLoadingView();
    VZ_Class_getData(first);
    m_chapterInfo->setText(QStringLiteral(" %1 ").arg(m_state.chapterName(m_state.vzlookUp_Index)));

    QPointer<VZReadVC> self(this);
    auto save = [self] {
        if (self)
            self->VZ_Class_TerminateSaveData();
    };
    connect(&KSApplicationLifecycle::shared(), &KSApplicationLifecycle::didEnterBackground, this, save);
    connect(&KSApplicationLifecycle::shared(), &KSApplicationLifecycle::willTerminate, this, save);
    connect(&KSApplicationLifecycle::shared(), &KSApplicationLifecycle::didBecomeActive, this,
        [this] { applyOrientation(); });
    KSNotificationCenter::defaultCenter().addObserver(
        this, VZNoti_ReadError, [this](const KSNotification& note) {
            if (!note.object.canConvert<VZReadLoadToken>())
                return; // not a load of a reader
            const auto token = note.object.value<VZReadLoadToken>();
            if (!m_state.isCurrent(token))
                return;
            KSDispatch::mainAfter(m_readErrorDelay, this, [this, token] { loadFailed(token, true); });
        });
}

void VZReadVC::viewWillAppear(bool animated)
{
    KSViewController::viewWillAppear(animated);
    if (!m_idle)
        m_idle = new KSIdleInhibitor(QStringLiteral("reading"), this);
    applyOrientation();
}

void VZReadVC::viewDidAppear(bool animated)
{
    KSViewController::viewDidAppear(animated);
    // The screen given way to may switch the swipe back on as it disappears.
    keepBackSwipeOff();
    // The keys turn the pages at once, without a click first.
    m_collection->setFocus(Qt::OtherFocusReason);
}

void VZReadVC::keepBackSwipeOff()
{
    // Leaving goes through the back button, which saves the place and offers the favourite; a
    // reader with nothing to show has neither, and an edge swipe gets out of it too.
    if (KSNavigationController* nav = navigationController())
        nav->setInteractivePopGestureEnabled(isEmptyFailure());
}

void VZReadVC::viewWillDisappear(bool animated)
{
    KSViewController::viewWillDisappear(animated);
    setNeedsStatusBarAppearanceUpdate();
}

void VZReadVC::viewDidDisappear(bool animated)
{
    KSViewController::viewDidDisappear(animated);
    delete m_idle;
    m_idle = nullptr;
}

void VZReadVC::buildViews()
{
    setCollection();
    m_lightView = new QWidget(this);
    m_lightView->setStyleSheet(QStringLiteral("background: black;"));
    m_lightView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_lightView->setWindowOpacity(0);
    m_lightView->hide();

    m_chapterInfo = new QLabel(this);
    m_chapterInfo->setTextFormat(Qt::PlainText);
    m_chapterInfo->setStyleSheet(
        QStringLiteral("color: white; background: rgba(0,0,0,150); font-size: 12px; border-radius: 4px;"));
    m_chapterInfo->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_vzloadLab = new QLabel(this);
    m_vzloadLab->setTextFormat(Qt::PlainText);
    m_vzloadLab->setAlignment(Qt::AlignCenter);
    m_vzloadLab->setStyleSheet(QStringLiteral("color: white; background: rgba(0,0,0,150); font-size: 12px;"));
    m_vzloadLab->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_vzloadLab->hide();

    buildLoadingView();
    buildBars();
    buildSheets();
    m_chromeAnimation = new QVariantAnimation(this);
    m_chromeAnimation->setDuration(300);
    layoutChrome();
}

void VZReadVC::setCollection()
{
    m_collection = new KSCollectionView(this);
    m_collection->setBackgroundColor(Qt::black);
    m_collection->setMinimumLineSpacing(0);
    m_collection->setMinimumInteritemSpacing(0);
    m_collection->setSectionInset({});
    m_collection->setAllowsSelection(false);
    // A zoomed vertical strip scrolls across as well.
    m_collection->setWidensToItems(true);
    m_collection->registerCell(kPagedCell, [] { return new VZReadCollectionCell; });
    m_collection->registerCell(kVerticalCell, [] { return new VZReadVCollectionCell; });
    m_collection->dataSource().numberOfSections = [this] { return int(m_state.sectionCount()); };
    m_collection->dataSource().numberOfItems
        = [this](int section) { return int(m_state.itemCount(section)); };
    m_collection->dataSource().cellForItem
        = [this](KSCollectionView*, const KSIndexPath& indexPath) { return cellForItem(indexPath); };
    m_collection->delegate().sizeForItem
        = [this](const KSIndexPath& indexPath) { return sizeForItem(indexPath); };
    m_collection->viewport()->installEventFilter(this);
    m_collection->installEventFilter(this);
    connect(m_collection, &KSScrollView::willBeginDragging, this, [this] { hiddenTopBottomView(); });
    // Every move counts, not only the end of a glide: a wheel, a drag let go without speed and the
    // keys never glide.
    connect(m_collection, &KSScrollView::didScroll, this, [this] {
        if (m_placing == 0)
            scrollViewDidEndDecelerating();
    });
    configGest();
}

void VZReadVC::configGest()
{
    if (!m_collection)
        return;
    const bool paging = isPaging();
    m_collection->setPagingEnabled(paging);
    m_collection->setScrollDirection(
        paging ? KSCollectionView::Direction::Horizontal : KSCollectionView::Direction::Vertical);
    m_collection->setAlwaysBounceVertical(!paging);
    m_collection->setAlwaysBounceHorizontal(paging);
    m_collection->setReadsRightToLeft(paging && VZReadState::readingMode() == 2);
    m_collection->setScrollEnabled(true);
}

void VZReadVC::VZ_Class_configColl()
{
    const qint64 mode = VZReadState::readingMode();
    auto make = [this](KSSidePullControl*& slot, KSEdge edge, bool next) {
        if (!slot) {
            slot = new KSSidePullControl(edge);
            slot->attach(m_collection);
        }
        KSSidePullControl* control = slot;
        slot->setRefreshingAction([this, next, control] { pull(next, control); });
        slot->setNormalMessage(next ? QStringLiteral("加载下一章") : QStringLiteral("加载上一章"));
        slot->setPullingMessage(QStringLiteral("松开加载..."));
        slot->setLoadingMessage(kLoadingText);
    };
    if (mode == 0) {
        make(m_topHeader, KSEdge::Top, false);
        make(m_bottomFooter, KSEdge::Bottom, true);
        for (KSSidePullControl* control : { m_topHeader, m_bottomFooter }) {
            KSPullState::Rules rules = control->rules();
            rules.threshold = kStripPullThreshold;
            control->setRules(rules);
        }
    } else {
        // Right to left: the left edge goes on in the story.
        make(m_header, KSEdge::Left, mode == 2);
        make(m_footer, KSEdge::Right, mode != 2);
    }
}

// ---- loading -------------------------------------------------------------------------------------

void VZReadVC::VZ_Class_getData(const VZReadState::Load& load)
{
    m_pending = load;
    if (m_state.isPastEnd(load.index)
        && !(m_state.vzlist_Model
            && m_state.vzlist_Model->vzcomic_Detail_Url.endsWith(QLatin1String(".zip")))) {
        loadFailed(load.token, false);
        return;
    }
    const VZChapterModelPtr chapter = load.index >= 0 && load.index < m_state.chapterCount()
        ? m_state.vzchapterNoSort_Arr.at(load.index)
        : nullptr;
    VZReadChapterLoader::Request request;
    request.load = load;
    request.config = m_config;
    request.title = m_state.vzlist_Model;
    request.chapter = chapter;
    request.screenWidth = m_state.heightsWidth();
    request.placeholderHeight = m_state.tmpImgH;
    request.mode = VZReadState::readingMode();
    request.cut = VZReadState::cutMode();
    request.fastLoad = VZReadState::fastLoadOn();
    m_loader.start(request);
}

void VZReadVC::pull(bool next, KSSidePullControl* control)
{
    // refreshHeaderOrFooterEvent. The pages read stay in view while the chapter beyond loads,
    // with a small sign at their foot; only an empty reader is covered.
    m_pulled = m_state.sectionCount() > 0;
    if (m_pulled) {
        m_vzloadLab->setText(next ? QStringLiteral("下一章加载中...") : QStringLiteral("上一章加载中..."));
        m_vzloadLab->show();
        m_vzloadLab->raise();
    } else {
        showLoadingView();
    }
    VZReadState::Load load;
    const auto result = next ? m_state.pullNext(&load) : m_state.pullPrevious(&load);
    switch (result) {
    case VZReadState::PullResult::Busy:
        return; // the running load ends every control
    case VZReadState::PullResult::NoChapter: {
        m_pulled = false;
        dissLoadingView();
        // Ended after the control has finished entering its loading state.
        QPointer<KSSidePullControl> pulled(control);
        KSDispatch::mainAsync(QPointer<VZReadVC>(this), [pulled] {
            if (pulled)
                pulled->endLoading();
        });
        return;
    }
    case VZReadState::PullResult::Started:
        VZ_Class_getData(load);
        return;
    }
}

void VZReadVC::loaded(const VZReadLoadToken& token, const QStringList& entries, const QList<double>& heights)
{
    if (token != m_pending.token)
        return;
    // A chapter read ahead goes in front of right-to-left pages, and the reader stays on the page
    // it keeps: a move under way (a key, a wheel notch, a swipe) first ends where it was going.
    if (VZReadState::readingMode() == 2)
        m_collection->finishScrollAnimations();
    // The chapter before joins the strip above the picture read, which stays where it is: the
    // next turn upwards goes on into that chapter's end.
    const auto anchor = m_pending.fresh ? std::nullopt : anchorAtTop();
    if (!m_state.attach(m_pending, entries, heights))
        return;
    const Placing placing(this);
    keepBackSwipeOff();
    dissLoadingView();
    endAllLoading();
    m_collection->reloadData();
    keepAnchor(anchor);
    VZ_Class_jump_Chapter_Index();
    m_pulled = false;
    if (m_pending.fresh) {
        m_keysWaiting.clear();
        m_turnTop.reset();
    } else if (!m_keysWaiting.isEmpty())
        KSDispatch::mainAsync(QPointer<VZReadVC>(this), [this] { pressWaitingKeys(); });
    emit chapterShown(m_pending.index);
}

void VZReadVC::pressWaitingKeys()
{
    if (m_keysWaiting.isEmpty() || !m_state.vzloadFished_Yes)
        return;
    QKeyEvent press(QEvent::KeyPress, m_keysWaiting.takeFirst(), Qt::NoModifier);
    QCoreApplication::sendEvent(m_collection, &press);
    // The next once this turn has gone a little way, as a held key repeats.
    if (!m_keysWaiting.isEmpty())
        KSDispatch::mainAfter(0.15, this, [this] { pressWaitingKeys(); });
}

void VZReadVC::loadFailed(const VZReadLoadToken& token, bool showTexts, const QString& reason)
{
    if (!m_state.fail(token))
        return;
    const Placing placing(this);
    // A chapter pulled in (not one read ahead) covered the pages or showed its sign while it loaded.
    const bool asked = !m_loadingView->isHidden() || std::exchange(m_pulled, false);
    m_keysWaiting.clear();
    dissLoadingView();
    endAllLoading();
    m_collection->reloadData();
    if (!showTexts)
        return;
    showReadErrorTexts(reason);
    // The pages read stay, and so does the place: the person is told why nothing came.
    if (asked && !isEmptyFailure()) {
        const QString why = reason.isEmpty() ? QStringLiteral("请检查网络是否正常") : reason;
        KSStatusOverlay::showError(
            (m_pending.up ? QStringLiteral("上一章加载失败！") : kNextFailed) + QLatin1Char('\n') + why);
    }
}

void VZReadVC::showReadErrorTexts(const QString& reason)
{
    m_loadingLab->setText(reason.isEmpty() ? kReadError : reason);
    // The hints below are about sources and the network: beside another reason they mislead.
    m_loadingBotLab->setVisible(reason.isEmpty());
    m_vzloadLab->setText(kNextFailed);
    // An empty reader keeps the failure in sight, and the way out with it.
    if (isEmptyFailure()) {
        m_loadingView->show();
        keepBackSwipeOff();
        if (!barsShown())
            showTopBottomView();
    }
    emit readErrorShown();
}

bool VZReadVC::isEmptyFailure() const
{
    return m_state.sectionCount() == 0 && m_state.vzloadFished_Yes;
}

void VZReadVC::endAllLoading()
{
    // A load may end inside a control's own load action (a pull past the last chapter): end the
    // controls once that has returned.
    KSDispatch::mainAsync(QPointer<VZReadVC>(this), [this] {
        for (KSSidePullControl* c : { m_header, m_footer, m_topHeader, m_bottomFooter }) {
            if (c)
                c->endLoading();
        }
    });
}

void VZReadVC::showLoadingView()
{
    m_loadingBotLab->show();
    m_loadingView->show();
    m_loadingView->raise();
    m_loadingLab->setText(kLoadingText);
    m_vzloadLab->hide();
    m_vzloadLab->setText(QStringLiteral("下一章加载中..."));
    layoutChrome();
}

void VZReadVC::dissLoadingView()
{
    m_loadingView->hide();
    m_vzloadLab->hide();
}

void VZReadVC::selectItem(const VZReadState::Item& item, bool animated)
{
    m_collection->layoutIfNeeded();
    const KSIndexPath path { int(item.section), int(item.row) };
    m_collection->scrollToItem(path,
        isPaging() ? KSCollectionView::ScrollPosition::Left : KSCollectionView::ScrollPosition::Top,
        animated);
}

void VZReadVC::VZ_Class_jump_Chapter_Index()
{
    const bool first = !m_state.vzjumpPage_Yes;
    const bool fresh = m_pending.fresh;
    const auto item = m_state.VZ_Class_jump_Chapter_Index();
    if (fresh && !first)
        m_collection->setContentOffset(QPointF(0, 0));
    // Not animated: an animation would race the layout of the pages as they are measured.
    if (item)
        selectItem(*item, false);
    if (!m_state.vzchapter_Info.isEmpty())
        m_chapterInfo->setText(m_state.vzchapter_Info);
    m_topTitle->setText(m_state.chapterName(m_state.readingChapter()));
    layoutChrome();
    // A chapter opened or chosen in the directory is the place as soon as it shows: a kill may
    // come before any page turn, and a scroll stores nothing while the counter reads the same.
    if (fresh)
        VZ_Class_TerminateSaveData();
}

// ---- cells ---------------------------------------------------------------------------------------

KSCollectionViewCell* VZReadVC::cellForItem(const KSIndexPath& indexPath)
{
    const bool paging = isPaging();
    auto* cell = static_cast<VZReadPageCell*>(
        m_collection->dequeueReusableCell(paging ? kPagedCell : kVerticalCell, indexPath));
    cell->labNum()->setText(QStringLiteral("加载进度：0%"));
    if (auto* paged = qobject_cast<VZReadCollectionCell*>(cell))
        connect(paged, &VZReadCollectionCell::doubleTapped, this, &VZReadVC::cancelPendingTap,
            Qt::UniqueConnection);
    const QString entry = m_state.item(indexPath.section, indexPath.item);
    if (entry.isEmpty())
        return cell;
    // A zoomed strip is decoded as sharp as its whole zoom steps need.
    const double zoom = paging ? 1.0 : std::ceil(m_state.verticalZoom() - 0.01);
    const int width = int(std::ceil(m_state.width() * zoom * devicePixelRatioF()));
    // Each page goes with its own chapter's Referer, whichever chapters are shown together.
    const qint64 chapter = m_state.chapterOfSection(indexPath.section);
    const VZChapterModelPtr model = chapter >= 0 && chapter < m_state.chapterCount()
        ? m_state.vzchapterNoSort_Arr.at(chapter)
        : nullptr;
    QPointer<VZReadVC> self(this);
    cell->showEntry(
        entry, m_state.halfForRow(indexPath.item), width,
        [self, indexPath, entry, paging](const QSize& size) {
            if (self && !paging)
                self->heightMeasured(indexPath, entry, size);
        },
        m_config ? VZImageRequest::imageHeaders(*m_config, model.get()) : VZRequestHeaders());
    return cell;
}

QSizeF VZReadVC::sizeForItem(const KSIndexPath& indexPath) const
{
    if (isPaging())
        return QSizeF(m_state.width(), m_state.height() - bottomBand());
    const double zoom = m_state.verticalZoom();
    return QSizeF(m_state.width() * zoom, m_state.itemHeight(indexPath.section, indexPath.item) * zoom);
}

void VZReadVC::heightMeasured(const KSIndexPath& indexPath, const QString& entry, const QSize& size)
{
    if (!m_state.updateHeight(indexPath.section, indexPath.item, entry, size.width(), size.height()))
        return;
    // Cells may answer while the view lays out: reload after it.
    m_heightReloads << indexPath;
    if (m_heightFlushQueued)
        return;
    m_heightFlushQueued = true;
    KSDispatch::mainAsync(QPointer<VZReadVC>(this), [this] { flushHeightReloads(); });
}

void VZReadVC::flushHeightReloads()
{
    m_heightFlushQueued = false;
    const bool place = std::exchange(m_placeAfterFlush, false);
    const QList<KSIndexPath> paths = std::exchange(m_heightReloads, {});
    if (!paths.isEmpty() && !isPaging()) {
        const Placing placing(this);
        // Pages above the one read grew or shrank: the page read stays put.
        const auto anchor = anchorAtTop(paths);
        m_collection->reloadItems(paths);
        keepAnchor(anchor);
    }
    if (place && m_placing == 0)
        scrollViewDidEndDecelerating();
}

std::optional<VZReadVC::Anchor> VZReadVC::anchorAtTop(const QList<KSIndexPath>& measuring)
{
    if (isPaging() || !m_collection)
        return std::nullopt;
    const double y = m_collection->contentOffset().y();
    const double placeholder = m_state.tmpImgH * m_state.verticalZoom();
    std::optional<Anchor> passed;
    const int sections = m_collection->numberOfSections();
    for (int section = 0; section < sections; ++section) {
        const int items = m_collection->numberOfItems(section);
        for (int item = 0; item < items; ++item) {
            const KSIndexPath path { section, item };
            const QRectF frame = m_collection->frameForItem(path);
            if (frame.bottom() <= y)
                continue;
            const Anchor anchor { m_state.chapterOfSection(section), item, y - frame.top() };
            const bool waiting
                = measuring.contains(path) || std::abs(frame.height() - placeholder) < kEdgeSlack;
            if (waiting && frame.top() < y - kEdgeSlack) {
                passed = anchor;
                continue;
            }
            return anchor;
        }
    }
    return passed;
}

void VZReadVC::keepAnchor(const std::optional<Anchor>& anchor)
{
    if (!anchor || isPaging())
        return;
    const KSIndexPath path { int(anchor->chapter - m_state.vzlookUp_Index), anchor->item };
    if (path.section < 0 || path.section >= m_collection->numberOfSections())
        return;
    const QRectF frame = m_collection->frameForItem(path);
    if (!frame.isValid())
        return;
    m_collection->moveWithContent(QPointF(0, frame.top() + anchor->into - m_collection->contentOffset().y()));
}

// ---- position ------------------------------------------------------------------------------------

void VZReadVC::scrollViewDidEndDecelerating()
{
    m_turnTop.reset();
    // Heights measured but not laid out yet: the state's pages and the view's disagree until the
    // flush, which reads the place then.
    if (m_heightFlushQueued) {
        m_placeAfterFlush = true;
        return;
    }
    const QPointF offset = m_collection->contentOffset();
    const auto position = m_state.positionAt(isPaging() ? offset.x() : offset.y());
    if (!position)
        return;
    const QString label = m_state.applyPosition(*position);
    if (label != m_chapterInfo->text()) {
        m_chapterInfo->setText(label);
        m_topTitle->setText(m_state.chapterName(position->chapter));
        layoutChrome();
        savePlaceSoon();
    }
    if (const auto load = m_state.lookAhead(*position)) {
        m_vzloadLab->show();
        m_vzloadLab->raise();
        VZ_Class_getData(*load);
    }
}

void VZReadVC::tapAt(const QPointF& point)
{
    const double W = m_state.width();
    const double H = m_state.height();
    const QPointF offset = m_collection->contentOffset();
    const QSizeF content = m_collection->contentSize();
    QPointer<VZReadVC> self(this);
    auto recomputeLater = [self] {
        KSDispatch::mainAfter(kRecomputeDelay, self, [self] {
            if (self)
                self->scrollViewDidEndDecelerating();
        });
    };
    if (!isPaging()) {
        if (point.y() >= H / 3 && point.y() < 2 * H / 3) {
            barsShown() ? hiddenTopBottomView() : showTopBottomView();
            return;
        }
        hiddenTopBottomView();
        if (point.y() < H / 3) {
            const double y = offset.y() - H / 2;
            if (y <= 0) {
                m_topHeader->beginLoading();
                return;
            }
            m_collection->setContentOffset(QPointF(offset.x(), y), true);
            recomputeLater();
            return;
        }
        const double y = offset.y() + H / 2;
        if (y < content.height() - (H - bottomBand())) {
            m_collection->setContentOffset(QPointF(offset.x(), y), true);
            recomputeLater();
        } else if (m_state.vzloadFished_Yes) {
            m_bottomFooter->beginLoading();
        }
        return;
    }
    if (point.x() >= W / 3 && point.x() < 2 * W / 3) {
        barsShown() ? hiddenTopBottomView() : showTopBottomView();
        return;
    }
    hiddenTopBottomView();
    if (point.x() < W / 3) {
        const double x = offset.x() - W;
        if (x < 0) {
            m_header->beginLoading();
            return;
        }
        m_collection->setContentOffset(QPointF(x, offset.y()), true);
        recomputeLater();
        return;
    }
    const double x = offset.x() + W;
    if (x < content.width()) {
        m_collection->setContentOffset(QPointF(x, offset.y()), true);
        recomputeLater();
    } else if (m_state.vzloadFished_Yes) {
        m_footer->beginLoading();
    }
}

void VZReadVC::cancelPendingTap()
{
    ++m_tapSerial;
    m_pressed = false;
}

bool VZReadVC::pullAtEdge(int direction)
{
    if (direction == 0 || m_collection->isDragging() || m_collection->isDecelerating())
        return false;
    const bool paging = isPaging();
    const QPointF offset = m_collection->contentOffset();
    const QPointF step
        = paging ? QPointF(direction * m_state.width(), 0) : QPointF(0, direction * m_state.height());
    const QPointF moved = m_collection->clampedOffset(offset + step) - offset;
    if (std::abs(moved.x()) + std::abs(moved.y()) > 0.5)
        return false; // a page to turn to, or strip to scroll
    // A chapter already on its way (read ahead): the press waits for it instead of covering the
    // pages with the loading screen meanwhile.
    if (!m_state.vzloadFished_Yes)
        return true;
    KSSidePullControl* control = controlAt(direction);
    if (control && control->state() == KSPullState::Idle)
        control->beginLoading();
    return true;
}

KSSidePullControl* VZReadVC::controlAt(int direction) const
{
    if (isPaging())
        return direction < 0 ? m_header : m_footer;
    return direction < 0 ? m_topHeader : m_bottomFooter;
}

bool VZReadVC::eventFilter(QObject* watched, QEvent* event)
{
    // The overlay covers the pages while loading and after a failure: a tap on it still shows or
    // hides the bars, and with them the back button.
    if (watched == m_loadingView
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
        const QPointF at = static_cast<QMouseEvent*>(event)->position();
        if (event->type() == QEvent::MouseButtonPress) {
            m_overlayPressAt = at;
        } else if ((at - m_overlayPressAt).manhattanLength() < 8) {
            // After a failure the bars stay: they are the way out.
            if (!barsShown())
                showTopBottomView();
            else if (!isEmptyFailure())
                hiddenTopBottomView();
        }
        return true;
    }
    // A key past the first or last page loaded pulls the chapter beyond in, as a drag (or, in
    // paging, a notch) past that edge does.
    if (m_collection && watched == m_collection && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool paging = isPaging();
        const bool rightToLeft = paging && VZReadState::readingMode() == 2;
        int direction = 0;
        switch (key->key()) {
        case Qt::Key_Left:
            direction = paging ? -1 : 0;
            break;
        case Qt::Key_Up:
            direction = -1;
            break;
        case Qt::Key_Right:
            direction = paging ? 1 : 0;
            break;
        case Qt::Key_Down:
            direction = 1;
            break;
        case Qt::Key_PageUp:
            direction = rightToLeft ? 1 : -1;
            break;
        case Qt::Key_PageDown:
        case Qt::Key_Space:
            direction = rightToLeft ? -1 : 1;
            break;
        default:
            break;
        }
        // A press at the edge while the chapter beyond loads (its control's band in view, or
        // nothing left to turn to) is not lost: it acts once that chapter is in. So does the press
        // that sets that load going, or a fast site would leave it turning nothing.
        KSSidePullControl* control = direction ? controlAt(direction) : nullptr;
        const bool pulling
            = !m_state.vzloadFished_Yes && control && control->state() == KSPullState::Refreshing;
        if (key->modifiers() == Qt::NoModifier && (pulling || pullAtEdge(direction))) {
            if (!m_state.vzloadFished_Yes && m_keysWaiting.size() < 20)
                m_keysWaiting << key->key();
            return true;
        }
    }
    if (m_collection && watched == m_collection->viewport()) {
        if (event->type() == QEvent::Wheel && isPaging()) {
            // The way the view turns a notch: a plain notch towards the reader reads on.
            const QPoint delta = static_cast<QWheelEvent*>(event)->angleDelta();
            const bool rightToLeft = VZReadState::readingMode() == 2;
            const int along = delta.x() != 0 ? -delta.x() : (rightToLeft ? delta.y() : -delta.y());
            if (pullAtEdge(along > 0 ? 1 : along < 0 ? -1 : 0))
                return true;
        }
        if (event->type() == QEvent::Wheel && !isPaging()) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            if (wheel->modifiers() & Qt::ControlModifier) {
                const double steps = wheel->angleDelta().y() / 120.0;
                zoomVertical(m_state.verticalZoom() * std::pow(kZoomStep, steps), wheel->position());
                return true;
            }
        }
        if (event->type() == QEvent::MouseButtonPress) {
            m_pressAt = static_cast<QMouseEvent*>(event)->position();
            m_pressed = true;
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            // A page's double click zooms: the single tap waiting for it is off, and so is the
            // release that ends the double click.
            cancelPendingTap();
        } else if (event->type() == QEvent::MouseButtonRelease && m_pressed) {
            m_pressed = false;
            const QPointF at = static_cast<QMouseEvent*>(event)->position();
            if ((at - m_pressAt).manhattanLength() < 8 && !m_collection->isDragging()) {
                const QPointF point = m_collection->viewport()->mapTo(this, at);
                if (isPaging()) {
                    const quint64 serial = ++m_tapSerial;
                    QPointer<VZReadVC> self(this);
                    KSDispatch::mainAfter(
                        QApplication::doubleClickInterval() / 1000.0, this, [self, point, serial] {
                            if (self && self->m_tapSerial == serial)
                                self->tapAt(point);
                        });
                } else {
                    tapAt(point);
                }
            }
        }
    }
    return KSViewController::eventFilter(watched, event);
}

// ---- turning -------------------------------------------------------------------------------------

void VZReadVC::resizeEvent(QResizeEvent* event)
{
    KSViewController::resizeEvent(event);
    if (!isViewLoaded() || !m_collection)
        return;
    const bool turned = (width() > height()) != (m_state.width() > m_state.height());
    const bool widthChanged = width() != m_state.width();
    const Placing placing(this);
    // The strip's pictures change height with the width, and chapters read ahead above the one
    // read grow or shrink with them: the place is kept by the picture, not by the offset.
    std::optional<TopPicture> top;
    if (!isPaging() && widthChanged)
        top = m_turnTop && m_collection->contentOffset() == m_turnRest ? m_turnTop : topPicture();
    m_turnTop.reset();
    m_state.setBounds(width(), height());
    layoutChrome();
    if (turned)
        refreshView();
    else if (top)
        m_collection->reloadData();
    if (top && !showTopPicture(*top)) {
        m_turnTop = top;
        m_turnRest = m_collection->contentOffset();
    }
}

std::optional<VZReadVC::TopPicture> VZReadVC::topPicture()
{
    const double y = m_collection->contentOffset().y();
    for (const KSIndexPath& path : m_collection->indexPathsForVisibleItems()) {
        const QRectF frame = m_collection->frameForItem(path);
        if (frame.top() <= y && frame.bottom() > y && frame.height() > 0)
            return TopPicture { path, (y - frame.top()) / frame.height() };
    }
    return std::nullopt;
}

bool VZReadVC::showTopPicture(const TopPicture& top)
{
    m_collection->layoutIfNeeded();
    const QRectF frame = m_collection->frameForItem(top.path);
    if (!frame.isValid())
        return true;
    const QPointF wanted(m_collection->contentOffset().x(), frame.top() + top.into * frame.height());
    const QPointF shown = m_collection->clampedOffset(wanted);
    m_collection->setContentOffset(shown);
    return std::abs(shown.y() - wanted.y()) < kEdgeSlack;
}

void VZReadVC::refreshView()
{
    const Placing placing(this);
    const qint64 orientation = width() > height() ? 4 : 1;
    if (orientation == m_herOrVer && m_collection->contentSize().isValid()) {
        m_collection->reloadData();
        return;
    }
    m_herOrVer = orientation;
    m_collection->reloadData();
    if (!isPaging())
        return;
    if (const auto item = m_state.currentItem()) {
        selectItem(*item, false);
        m_chapterInfo->setText(m_state.vzchapter_Info);
        layoutChrome();
    }
}

KSInterfaceOrientationMask VZReadVC::supportedInterfaceOrientations() const
{
    if (KSUserDefaults::standard().integerForKey(VZDefault_Save_Device_ProOrRight) != 0)
        return KSInterfaceOrientation::LandscapeRight;
    return KSInterfaceOrientation::Portrait;
}

KSInterfaceOrientation VZReadVC::preferredInterfaceOrientationForPresentation() const
{
    if (KSUserDefaults::standard().integerForKey(VZDefault_Save_Device_ProOrRight) != 0)
        return KSInterfaceOrientation::LandscapeRight;
    return KSInterfaceOrientation::Portrait;
}

void VZReadVC::applyOrientation()
{
    if (KSWindow* window = hostWindow())
        window->updateInterfaceOrientation();
}

void VZReadVC::VZ_Class_device_Por()
{
    // Asked for portrait: the screens the reader gives way to turn the window back.
    if (KSWindow* window = hostWindow())
        window->setDeviceOrientation(KSInterfaceOrientation::Portrait);
    applyOrientation();
}

void VZReadVC::VZ_Class_device_Right()
{
    applyOrientation();
}

// ---- save ----------------------------------------------------------------------------------------

void VZReadVC::savePlaceSoon()
{
    if (!m_saveTimer->isActive())
        m_saveTimer->start();
}

void VZReadVC::VZ_Class_TerminateSaveData()
{
    m_saveTimer->stop();
    // Nothing shown, nothing read: the place stored stays the last page shown.
    if (m_state.sectionCount() == 0)
        return;
    m_state.VZ_Class_TerminateSaveData(QDateTime::currentSecsSinceEpoch());
}

// ---- zoom ----------------------------------------------------------------------------------------

void VZReadVC::zoomVertical(double scale, const QPointF& viewportPoint)
{
    const double before = m_state.verticalZoom();
    scale = std::clamp(scale, 1.0, kMaxVerticalZoom);
    if (isPaging() || !m_collection || std::abs(scale - before) < 1e-6)
        return;
    {
        const Placing placing(this);
        // The point of the strip under the pointer stays under it.
        const QPointF at = m_collection->contentOffset() + viewportPoint;
        m_state.setVerticalZoom(scale);
        m_collection->reloadData();
        m_collection->setContentOffset(m_collection->clampedOffset(at * (scale / before) - viewportPoint));
    }
    scrollViewDidEndDecelerating();
}
