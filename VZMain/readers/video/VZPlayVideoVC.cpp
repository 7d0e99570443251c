/*
 * Runs the page of one video title: viewDidLoad restores the stored record, builds the player
 * area, episode grid and header, then fills the grid either from a network detail fetch or from
 * lines parsed out of the detail address, depending on kind(). A tapped episode goes through
 * didSelectEpisode and loadVideo, which may first fetch the episode's addresses before
 * VZ_Class_ConfigPlayer hands a URL, start and headers to a freshly made player. Detail and play
 * answers carry generation counters, so only the latest request's answer is applied. The last
 * episode and position are written back on destruction, on going to the background and on
 * termination.
 */
#include "readers/video/VZPlayVideoVC.h"
#include "screenbase/VZPrompts.h"

#include "app/KSApplicationLifecycle.h"
#include "app/KSDispatch.h"
#include "app/KSIdleInhibitor.h"
#include "data/VZCommon.h"
#include "data/VZDataBase.h"
#include "engine/VZNetWork.h"
#include "media/KSVideoPlayerView.h"
#include "net/KSImageLoader.h"
#include "readers/VZReadersLog.h"
#include "readers/video/VZPlayVideoHeadView.h"
#include "readers/video/VZVideoCell.h"
#include "records/VZDetailModel.h"
#include "screenbase/VZLoadFailure.h"
#include "screenbase/VZRouter.h"
#include "ui/KSAlertController.h"
#include "ui/KSCollectionView.h"
#include "ui/KSDevice.h"
#include "ui/KSNavigationController.h"
#include "ui/KSShareSheet.h"
#include "ui/KSStatusOverlay.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>

#include <algorithm>

namespace {

const QString kHeaderId = QStringLiteral("VZPlayVideoHeadView");
const QString kCollect = QStringLiteral("收藏");
const QString kUncollect = QStringLiteral("取消收藏");
const QString kLoading = QStringLiteral("加载中...");
constexpr int kHeaderHeight = 150;

// Joins the failure title and, only when a hint exists, a newline and the hint; an empty hint
// gives the title alone.
QString failureText(const VZNetErrorPtr& error)
{
    const QString hint = VZLoadFailure::hint(error);
    return VZLoadFailure::title(error) + (hint.isEmpty() ? QString() : QLatin1Char('\n') + hint);
}

// Rejects empty text and the literal words null and (null), so a detail field holding them never
// overwrites what the title already has.
bool usable(const QString& text)
{
    return !text.isEmpty() && text != QLatin1String("null") && text != QLatin1String("(null)");
}

} // namespace

VZPlayVideoVC::VZPlayVideoVC(QWidget* parent)
    : VZBaseViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
    setPrefersNavigationBarHidden(true);
}

VZPlayVideoVC::~VZPlayVideoVC()
{
    // The player (a child) is still alive here: its position is saved before it goes.
    if (isViewLoaded())
        VZ_Class_TerminateSaveData();
}

// With no config the kind is taken for type 0.
VZVideoEpisodes::Kind VZPlayVideoVC::kind() const
{
    return VZVideoEpisodes::kindOf(m_config ? m_config->vzvideoDetailType : 0);
}

bool VZPlayVideoVC::isMoreList() const
{
    return m_config
        && VZVideoEpisodes::isMoreList(m_config->vzdetailChapter_Colum->vzparser->vzxianlulist_Str);
}

// ---- opening ---------------------------------------------------------------------------------------

void VZPlayVideoVC::viewDidLoad()
{
    VZBaseViewController::viewDidLoad();
    navCustomView()->hide();
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    // The screen stays on while the page is open.
    m_idle = new KSIdleInhibitor(QStringLiteral("video"), this);

    if (!m_model)
        m_model = std::make_shared<VZListModel>();
    // A title already in the database replaces the handed model, bringing back its stored episode
    // name, position and favourite flag; otherwise the new model takes the config's id.
    if (!VZDataBase::VZ_Class_SelectComicDbModel(*m_model).isNull()) {
        if (VZListModelPtr stored = VZDataBase::VZ_Class_GetComicSQOneModel(*m_model))
            m_model = stored;
    } else if (m_config) {
        m_model->vzclassId = m_config->vzconfigId;
    }

    titleLab()->setText(m_model->vzcomic_Name);
    vzchapter_Arr.clear();
    xianluMoreListArr.clear();
    vzvideo_Arr.clear();
    xianluSelect = 0;
    // The bottom strip is 34 high only on devices VZ_Class_judgeIsiPhoneX reports, and takes no
    // space elsewhere.
    m_bottomViewH = VZCommon::VZ_Class_judgeIsiPhoneX() ? 34 : 0;

    m_videoView = new QWidget(this);
    m_videoView->setAutoFillBackground(true);
    m_videoView->setPalette(pal);
    m_failLab = new QLabel(m_videoView);
    m_failLab->setTextFormat(Qt::PlainText);
    m_failLab->setAlignment(Qt::AlignCenter);
    m_failLab->setStyleSheet(QStringLiteral("color: white; font-size: 15px;"));
    m_failLab->hide();
    m_backBtn = new QPushButton(QStringLiteral("‹"), m_videoView);
    m_backBtn->setObjectName(QStringLiteral("backBtn"));
    m_backBtn->setFlat(true);
    m_backBtn->setStyleSheet(QStringLiteral("QPushButton { color: white; font-size: 30px; border: none; }"));
    connect(m_backBtn, &QPushButton::clicked, this, &VZPlayVideoVC::backBtnClick);
    setBackButton(m_backBtn);
    m_bottomView = new QWidget(this);

    // The grid must exist before layoutPage, which returns at once while m_collectView is null.
    VZ_Class_configCollection();
    layoutPage();

    // Kinds that fetch the detail get their episodes from the network; the rest parse them from
    // the detail address.
    if (VZVideoEpisodes::fetchesDetail(kind()))
        VZ_Class_getNewDetailData();
    else
        VZ_Class_getData();

    // The lambda checks the page still exists before saving, so a lifecycle signal during teardown
    // does nothing.
    QPointer<VZPlayVideoVC> self(this);
    auto save = [self] {
        if (self)
            self->VZ_Class_TerminateSaveData();
    };
    connect(&KSApplicationLifecycle::shared(), &KSApplicationLifecycle::didEnterBackground, this, save);
    connect(&KSApplicationLifecycle::shared(), &KSApplicationLifecycle::willTerminate, this, save);
}

void VZPlayVideoVC::VZ_Class_configCollection()
{
    m_collectView = new KSCollectionView(this);
    m_collectView->setBackgroundColor(Qt::white);
    m_collectView->setAlwaysBounceVertical(true);
    m_collectView->setSectionInset(QMarginsF(10, 6, 10, 10));
    m_collectView->setMinimumLineSpacing(10);
    m_collectView->setMinimumInteritemSpacing(10);
    m_collectView->registerCell(VZVideoCell::identifier(), [] { return new VZVideoCell; });
    m_collectView->registerSupplementaryView(kHeaderId, [] { return new KSCollectionReusableView; });
    // One section only: the section argument is ignored and every item is an episode of the shown
    // line.
    m_collectView->dataSource().numberOfItems = [this](int) { return int(vzchapter_Arr.size()); };
    m_collectView->dataSource().cellForItem = [this](KSCollectionView* view, const KSIndexPath& path) {
        auto* cell = static_cast<VZVideoCell*>(view->dequeueReusableCell(VZVideoCell::identifier(), path));
        const VZChapterModelPtr& episode = vzchapter_Arr.at(path.item);
        // The cell at vzlook_Index is drawn as the current episode.
        cell->setName(episode ? episode->vzchapter_Name : QString(), path.item == vzlook_Index);
        return static_cast<KSCollectionViewCell*>(cell);
    };
    m_collectView->dataSource().headerForSection = [this](KSCollectionView* view, int section) {
        KSCollectionReusableView* holder = view->dequeueReusableSupplementaryView(kHeaderId, section);
        // The single header widget is moved into whichever holder the grid hands out, so the same
        // buttons and their blocks stay in use across reloads.
        if (!m_headView) {
            m_headView = new VZPlayVideoHeadView;
            configHeadView();
        }
        m_headView->setParent(holder);
        m_headView->setGeometry(0, 0, view->viewport()->width(), kHeaderHeight);
        m_headView->show();
        return holder;
    };
    m_collectView->delegate().headerSize
        = [this](int) { return QSizeF(m_collectView->viewport()->width(), kHeaderHeight); };
    m_collectView->delegate().sizeForItem = [this](const KSIndexPath&) { return itemSize(); };
    m_collectView->delegate().didSelectItem
        = [this](const KSIndexPath& path) { didSelectEpisode(path.item); };
    // The header is made once, now, so its buttons exist before the first layout.
    m_headView = new VZPlayVideoHeadView(m_collectView);
    m_headView->hide();
    configHeadView();
}

// Sets the favourite text from the database, shows the line button for split sources or sources
// with several routes, and keeps share and favourite disabled until the detail arrives.
void VZPlayVideoVC::configHeadView()
{
    m_headView->setAutoFillBackground(false);
    m_headView->setVzlist_Model(m_model);
    const bool stored = VZDataBase::VZ_Class_SelectComicDbCollectModel(*m_model) == 1;
    m_headView->collectBtn->setText(stored ? kUncollect : kCollect);
    const bool split = kind() == VZVideoEpisodes::Kind::Split;
    const bool routes = !split && isMoreList();
    m_headView->xianluBtn->setText(split ? QStringLiteral("线路一") : QStringLiteral("线路1"));
    m_headView->xianluBtn->setVisible(split || routes);
    // isVisibleTo is used because the header itself may be hidden, where isVisible would always
    // say false; the badge follows the line button.
    m_headView->xianlujiaoImg->setVisible(m_headView->xianluBtn->isVisibleTo(m_headView));
    // Share and favourite wait for the detail; split mode has none to wait for.
    m_headView->lookBtn->setEnabled(split);
    m_headView->collectBtn->setEnabled(split);
    // The blocks hold a guarded pointer, so a tap after the page is gone does nothing.
    QPointer<VZPlayVideoVC> self(this);
    m_headView->lookClickBlock = [self] {
        if (self)
            self->VZ_Class_share_Click();
    };
    m_headView->collectClickBlock = [self] {
        if (self)
            self->collectClick();
    };
    m_headView->xianluClickBlock = [self] {
        if (self)
            self->xianluClick();
    };
}

// 60 and 90 are the 10 left and right insets plus 10 between each pair of cells, for 5 columns or
// 8 on a pad. Example: a 400 wide phone grid gives (400 − 60) / 5 = 68 wide and 40.8 high.
QSizeF VZPlayVideoVC::itemSize() const
{
    const qreal w = m_collectView ? m_collectView->viewport()->width() : screenWidth();
    const qreal cell = KSDevice::isPad() ? (w - 90) / 8 : (w - 60) / 5;
    return QSizeF(cell, cell * 0.6);
}

void VZPlayVideoVC::resizeEvent(QResizeEvent* event)
{
    VZBaseViewController::resizeEvent(event);
    layoutPage();
}

void VZPlayVideoVC::layoutPage()
{
    if (!m_collectView)
        return;
    const int w = width();
    const int top = KSDevice::statusBarHeight();
    // The player area is 16:9 of the page width; a 390 wide page gives 390 × 9 / 16 = 219 in
    // integers.
    const int videoH = w * 9 / 16;
    m_videoView->setGeometry(0, top, w, videoH);
    if (m_player)
        m_player->setGeometry(m_videoView->rect());
    m_failLab->setGeometry(m_videoView->rect());
    m_backBtn->setGeometry(5, 5, 44, 44);
    m_backBtn->raise();
    const int gridTop = top + videoH;
    // The grid fills what is left above the bottom strip and never gets a negative height on a
    // short page.
    m_collectView->setGeometry(0, gridTop, w, qMax(0, height() - gridTop - m_bottomViewH));
    m_bottomView->setGeometry(0, height() - m_bottomViewH, w, m_bottomViewH);
}

// ---- episodes --------------------------------------------------------------------------------------

void VZPlayVideoVC::VZ_Class_getNewDetailData()
{
    KSStatusOverlay::showStatus(kLoading);
    m_detailLoading = true;
    // Each call bumps the generation; an answer whose generation no longer matches came from an
    // earlier fetch and is dropped.
    const quint64 generation = ++m_detailGeneration;
    QPointer<VZPlayVideoVC> self(this);
    VZNetWork::VZ_Class_DefaultNetWork()->VZ_Class_GetDetailChapterListUrl(m_model->vzcomic_Detail_Url,
        m_config,
        [self, generation](
            const VZChapterLists& chapters, const VZDetailModelPtr& detail, const VZNetErrorPtr& error) {
            VZLoadFailure::log(lcReaders, "video detail", error);
            if (!self || generation != self->m_detailGeneration)
                return;
            VZPlayVideoVC& page = *self;
            page.m_detailLoading = false;
            if (detail) {
                // Only usable detail fields replace the stored ones, so a source that answers null
                // keeps what the title had.
                if (usable(detail->vzcomic_Intro))
                    page.m_model->vzcomic_Intro = detail->vzcomic_Intro;
                if (usable(detail->vzcomic_Author))
                    page.m_model->vzcomic_Author = detail->vzcomic_Author;
                if (usable(detail->vzcomic_Update))
                    page.m_model->vzcomic_Update = detail->vzcomic_Update;
            }
            if (page.isMoreList()) {
                // A source whose detail comes as JSON gives one flat list: it is the only route.
                page.xianluMoreListArr
                    = chapters.isRoutes ? chapters.routes : QList<QList<VZChapterModelPtr>>();
                if (!chapters.isRoutes && !chapters.chapters.isEmpty())
                    page.xianluMoreListArr = { chapters.chapters };
                // Clamps the chosen route into the new list. Example: route 3 with 2 routes
                // becomes 1; with no routes the bound is −1 and qBound yields 0, which the isEmpty
                // check then leaves unused.
                page.xianluSelect
                    = qBound(qint64(0), page.xianluSelect, qint64(page.xianluMoreListArr.size()) - 1);
                if (!page.xianluMoreListArr.isEmpty())
                    page.vzchapter_Arr = page.xianluMoreListArr.at(page.xianluSelect);
            } else if (chapters.isRoutes) {
                page.vzchapter_Arr = chapters.routes.value(0);
            } else {
                page.vzchapter_Arr = chapters.chapters;
            }
            // Listed sources take each episode's own address as its play address, one per episode
            // in grid order.
            page.m_model->vzchapter_Count = page.vzchapter_Arr.size();
            if (page.kind() == VZVideoEpisodes::Kind::Listed) {
                page.vzvideo_Arr.clear();
                for (const VZChapterModelPtr& episode : std::as_const(page.vzchapter_Arr))
                    page.vzvideo_Arr.append(episode ? episode->vzchapter_Url : QString());
            }
            // Share and favourite are enabled even after a failed fetch.
            page.m_headView->lookBtn->setEnabled(true);
            page.m_headView->collectBtn->setEnabled(true);
            page.m_headView->setVzlist_Model(page.m_model);
            if (error) {
                KSStatusOverlay::showError(QStringLiteral("加载失败!"));
                KSStatusOverlay::dismissWithDelay(1.0);
                // The overlay goes after a second: the player's place keeps saying why.
                if (page.vzchapter_Arr.isEmpty())
                    page.showFailure(failureText(error));
            } else {
                KSStatusOverlay::dismiss();
            }
            page.vzlook_Index
                = VZVideoEpisodes::indexOfName(page.vzchapter_Arr, page.m_model->vzchapterSelectName, true);
            page.m_collectView->reloadData();
            page.selectCurrent(false);
            emit page.episodesShown();
        });
}

// Split sources: the lines come from the detail address and xianluSelect picks one. A choice past
// the last line returns with the grid's list cleared and without reloading or signalling.
void VZPlayVideoVC::VZ_Class_getData()
{
    vzchapter_Arr.clear();
    if (!m_model->vzcomic_Detail_Url.isEmpty())
        xianluArr = VZVideoEpisodes::lines(m_model->vzcomic_Detail_Url);
    if (xianluSelect >= xianluArr.size())
        return;
    vzchapter_Arr = VZVideoEpisodes::episodes(xianluArr.at(xianluSelect));
    m_model->vzchapter_Count = vzchapter_Arr.size();
    vzlook_Index = VZVideoEpisodes::indexOfName(vzchapter_Arr, m_model->vzchapterSelectName);
    m_collectView->reloadData();
    selectCurrent(true);
    emit episodesShown();
}

// Shows the chosen route of a multi-route source; an empty list or an out-of-range choice leaves
// everything as it was.
void VZPlayVideoVC::VZ_Class_getMoreListData()
{
    if (xianluMoreListArr.isEmpty() || xianluSelect < 0 || xianluSelect >= xianluMoreListArr.size())
        return;
    vzchapter_Arr = xianluMoreListArr.at(xianluSelect);
    // One address per episode of the shown line.
    if (kind() == VZVideoEpisodes::Kind::Listed) {
        vzvideo_Arr.clear();
        for (const VZChapterModelPtr& episode : std::as_const(vzchapter_Arr))
            vzvideo_Arr.append(episode ? episode->vzchapter_Url : QString());
    }
    vzlook_Index = VZVideoEpisodes::indexOfName(vzchapter_Arr, m_model->vzchapterSelectName);
    m_collectView->reloadData();
    selectCurrent(true);
    emit episodesShown();
}

// The delayed form lets the grid lay out after reloadData before selecting and scrolling; an index
// outside the list selects nothing.
void VZPlayVideoVC::selectCurrent(bool afterDelay)
{
    auto select = [this] {
        if (vzlook_Index < 0 || vzlook_Index >= vzchapter_Arr.size())
            return;
        const KSIndexPath path { 0, int(vzlook_Index) };
        m_collectView->selectItem(path, true);
        m_collectView->scrollToItem(path, KSCollectionView::ScrollPosition::CenteredVertically, true);
    };
    if (afterDelay)
        KSDispatch::mainAfter(0.5, this, select);
    else
        select();
}

// ---- lines -----------------------------------------------------------------------------------------

QStringList VZPlayVideoVC::lineSheetTitles() const
{
    if (kind() == VZVideoEpisodes::Kind::Split)
        return VZVideoEpisodes::splitSheetTitles(xianluArr.size());
    return VZVideoEpisodes::routeSheetTitles(xianluMoreListArr.size());
}

void VZPlayVideoVC::chooseLine(const QString& entry)
{
    // An entry not among the current titles is ignored, so a sheet left open while the lines
    // change can't pick a wrong index.
    const qint64 index = lineSheetTitles().indexOf(entry);
    if (index < 0)
        return;
    m_headView->xianluBtn->setText(entry);
    xianluSelect = index;
    if (kind() == VZVideoEpisodes::Kind::Split)
        VZ_Class_getData();
    else
        VZ_Class_getMoreListData();
}

void VZPlayVideoVC::xianluClick()
{
    // Each line is one action; choosing it goes through chooseLine only while the page exists.
    auto* sheet = KSAlertController::alertControllerWithTitle(
        QStringLiteral("线路选择"), QString(), KSAlertController::Style::Alert);
    QPointer<VZPlayVideoVC> self(this);
    const QStringList entries = lineSheetTitles();
    for (const QString& entry : entries) {
        sheet->addAction(entry, KSAlertController::ActionStyle::Destructive, [self, entry] {
            if (self)
                self->chooseLine(entry);
        });
    }
    // With no line to offer the sheet still needs a way out.
    if (entries.isEmpty())
        sheet->addAction(QStringLiteral("关闭"), KSAlertController::ActionStyle::Cancel, {});
    presentViewController(sheet, true);
}

// ---- playing ---------------------------------------------------------------------------------------

double VZPlayVideoVC::playerTime() const
{
    // The place last seen playing; a play that showed nothing (still opening, failed, or ended at
    // once) leaves the place stored before.
    return m_player ? m_player->shownTime() : -1;
}

// Retapping the playing episode resumes from the position just seen if it is past 0; a different
// episode starts from 0; a retap with nothing seen keeps the stored position.
void VZPlayVideoVC::didSelectEpisode(qint64 index)
{
    if (index < 0 || index >= vzchapter_Arr.size())
        return;
    const double seen = playerTime();
    if (m_player)
        m_player->stop();
    if (index == vzlook_Index && seen > 0)
        m_model->stime = qint64(seen);
    else if (index != vzlook_Index)
        m_model->stime = 0;
    vzlook_Index = index;
    loadVideo();
}

// The old player is stopped and hidden at once but deleted later, so it is never destroyed inside
// a call that is still using it.
void VZPlayVideoVC::makePlayer()
{
    if (m_player) {
        m_player->stop();
        m_player->hide();
        m_player->deleteLater();
    }
    m_failLab->hide();
    m_player = new KSVideoPlayerView(m_videoView);
    m_player->setGeometry(m_videoView->rect());
    m_player->show();
    // The failure label and back button are raised so the new player never covers them.
    m_failLab->raise();
    m_backBtn->raise();
    connect(m_player, &KSVideoPlayerView::failed, this, [this](const QString& error) {
        // A file deleted since is no fault of the network or the site.
        const bool gone = m_playedUrl.isLocalFile() && !QFileInfo::exists(m_playedUrl.toLocalFile());
        showFailure(gone ? QStringLiteral("视频文件已不存在") : error);
    });
    // A player made while the page is already on screen gets the appear call here, since
    // viewDidAppear has passed.
    if (appearance() == Appearance::Appeared)
        m_player->pageDidAppear();
}

void VZPlayVideoVC::loadVideo()
{
    // The player is replaced and the generation bumped before the index check, so even a tap that
    // plays nothing stops the previous play and voids its pending answer.
    makePlayer();
    const quint64 generation = ++m_playGeneration;
    const VZVideoEpisodes::Kind k = kind();
    const qint64 index = vzlook_Index;
    if (index < 0 || index >= vzchapter_Arr.size())
        return;
    // Per-episode sources fetch addresses on every tap; reversed and listed sources fetch once and
    // reuse vzvideo_Arr while it is filled, and listed sources fill it from the detail, so they
    // usually skip the fetch.
    const bool fetchEveryTime = k == VZVideoEpisodes::Kind::PerEpisode;
    const bool fetchOnce = k == VZVideoEpisodes::Kind::Reversed || k == VZVideoEpisodes::Kind::Listed;
    if (fetchEveryTime || (fetchOnce && vzvideo_Arr.isEmpty())) {
        KSStatusOverlay::showStatus(kLoading);
        m_contentLoading = true;
        QPointer<VZPlayVideoVC> self(this);
        VZNetWork::VZ_Class_DefaultNetWork()->VZ_Class_GetContentChapterModel(vzchapter_Arr.at(index),
            m_config,
            [self, generation, fetchEveryTime](const QStringList& list, const VZNetErrorPtr& error) {
                VZLoadFailure::log(lcReaders, "episode addresses", error);
                // A late answer for an earlier tap never plays.
                if (!self || generation != self->m_playGeneration)
                    return;
                VZPlayVideoVC& page = *self;
                page.m_contentLoading = false;
                KSStatusOverlay::dismiss();
                if (error && list.isEmpty())
                    page.showFailure(failureText(error));
                page.vzvideo_Arr = list;
                // Lists fetched once come in the reverse of grid order; reversing lets
                // vzlook_Index index them directly.
                if (!fetchEveryTime)
                    std::reverse(page.vzvideo_Arr.begin(), page.vzvideo_Arr.end());
                // A per-episode list needs at least one address; a whole-title list needs an
                // address at the episode's index.
                const bool playable = fetchEveryTime ? !page.vzvideo_Arr.isEmpty()
                                                     : page.vzlook_Index < page.vzvideo_Arr.size();
                if (!playable)
                    return;
                page.VZ_Class_ConfigPlayer();
                page.m_collectView->reloadData();
            });
        return;
    }
    // Split episodes carry their own addresses, so the chapter list is what bounds the index.
    const qint64 available = k == VZVideoEpisodes::Kind::Split ? vzchapter_Arr.size() : vzvideo_Arr.size();
    if (index < available) {
        VZ_Class_ConfigPlayer();
        m_collectView->reloadData();
    }
}

void VZPlayVideoVC::VZ_Class_ConfigPlayer()
{
    if (vzlook_Index < 0 || vzlook_Index >= vzchapter_Arr.size() || !m_player)
        return;
    const VZChapterModelPtr episode = vzchapter_Arr.at(vzlook_Index);
    if (!episode)
        return;
    // The start position is looked up and the episode remembered only when the episode has an
    // address.
    qint64 start = 0;
    if (!episode->vzchapter_Url.isEmpty()) {
        start = VZVideoEpisodes::startPosition(*m_model, episode->vzchapter_Name);
        m_model->vzchapterSelectName = episode->vzchapter_Name;
    }
    QString address = VZVideoEpisodes::playAddress(kind(), vzvideo_Arr, vzchapter_Arr, vzlook_Index);
    // For kinds that fetch the detail an empty address ends silently; other kinds show the play
    // failure text.
    if (address.isEmpty()) {
        if (VZVideoEpisodes::fetchesDetail(kind()))
            return;
        showFailure(QStringLiteral("播放失败"));
        return;
    }
    // Sources marked to load addresses unencoded are parsed tolerantly as written; the others get
    // their query encoded before parsing.
    const bool asWritten = m_config && m_config->vzcontent_Colum->vzLoadUrlNoEncoding_Yes;
    const QUrl url = asWritten ? QUrl(address, QUrl::TolerantMode)
                               : QUrl::fromEncoded(VZVideoEpisodes::queryEncoded(address).toLatin1());
    m_playedUrl = url;
    m_playedStart = double(start);
    // The video's requests carry the source's headers, as its page requests do: a site that
    // checks its Referer or cookies serves its videos only to those.
    QList<QPair<QByteArray, QByteArray>> headers;
    if (m_config && m_config->vzcontent_Colum) {
        const QMap<QString, QString> filled = VZCommon::VZ_Class_SetRequestHeader(
            m_config->vzcontent_Colum->vzreqHeader, episode->vzchapter_Url);
        for (auto it = filled.cbegin(); it != filled.cend(); ++it)
            headers.append({ it.key().toUtf8(), it.value().toUtf8() });
    }
    m_player->setRequestHeaders(headers);
    // Only http and https addresses play; the player refuses the rest and says so.
    if (m_player->play(url, double(start)))
        m_played = true;
}

void VZPlayVideoVC::showFailure(const QString& text)
{
    // The back button is raised above the label so the page can still be left.
    m_failLab->setText(text);
    m_failLab->show();
    m_failLab->raise();
    m_backBtn->raise();
}

// ---- saving, favourite, share ----------------------------------------------------------------------

void VZPlayVideoVC::VZ_Class_TerminateSaveData()
{
    // Nothing is written until an episode has been chosen, so merely opening a title leaves the
    // database unchanged.
    if (m_model && !m_model->vzchapterSelectName.isEmpty()) {
        m_model->vzchapterUpdateCount = 0;
        m_model->vzlook_Time = QDateTime::currentSecsSinceEpoch();
        // Leaving without having seen it play keeps the position stored before.
        const double seen = playerTime();
        if (m_played && seen >= 0)
            m_model->stime = qint64(seen);
        VZDataBase::VZ_Class_UpdateComicDbModel(*m_model);
    }
    KSStatusOverlay::dismiss();
}

void VZPlayVideoVC::collectClick()
{
    QPushButton* button = m_headView->collectBtn;
    // The button's text is the favourite state: the favourite text stores the title and flips the
    // text, the other removes it.
    if (button->text() == kCollect) {
        m_model->collect = 1;
        button->setText(kUncollect);
        VZDataBase::VZ_Class_UpdateComicDbModel(*m_model);
    } else {
        m_model->collect = 0;
        button->setText(kCollect);
        VZDataBase::VZ_Class_UncollectComicDbModel(*m_model);
    }
    // Both directions run the titles backup route.
    VZRouter::run(&VZRoutes::backupTitles, "the cloud copy of the titles");
}

void VZPlayVideoVC::VZ_Class_share_Click()
{
    const QString text
        = QStringLiteral("%1，免费看『%2』 ").arg(QStringLiteral("KestrelleAPP"), m_model->vzcomic_Name);
    // The image lives in a shared pointer so a loader answer arriving after this method returns
    // still writes to live memory.
    auto cover = std::make_shared<QImage>();
    if (!m_model->vzcomic_Img.isEmpty()) {
        // A cover already in memory comes at once; otherwise the sheet goes without it.
        KSImageLoader::shared().load(QUrl::fromEncoded(m_model->vzcomic_Img.toUtf8(), QUrl::TolerantMode),
            KSImageTarget::width(600), this,
            [cover](const QImage& image, const QString&) { *cover = image; });
    }
    KSShareSheet sheet(text, VZPrompts::storePageUrl(), *cover);
    sheet.present(this);
}

// The base class gets Escape first; the page itself takes it only while the failure label shows.
bool VZPlayVideoVC::dismissWithEscape()
{
    if (VZBaseViewController::dismissWithEscape())
        return true;
    // Nothing plays: Escape leaves, as the back button does.
    if (!m_failLab || !m_failLab->isVisibleTo(this))
        return false;
    backBtnClick();
    return true;
}

void VZPlayVideoVC::backBtnClick()
{
    if (KSNavigationController* nav = navigationController())
        nav->popViewController(true);
}

// ---- appearance ------------------------------------------------------------------------------------

void VZPlayVideoVC::viewWillAppear(bool animated)
{
    VZBaseViewController::viewWillAppear(animated);
    // The custom navigation view is hidden again on each appearance, not only at load.
    navCustomView()->hide();
}

void VZPlayVideoVC::viewDidAppear(bool animated)
{
    VZBaseViewController::viewDidAppear(animated);
    // Each appearance change is forwarded to the player, if one exists.
    if (m_player)
        m_player->pageDidAppear();
}

void VZPlayVideoVC::viewWillDisappear(bool animated)
{
    VZBaseViewController::viewWillDisappear(animated);
    if (m_player)
        m_player->pageWillDisappear();
}

void VZPlayVideoVC::viewDidDisappear(bool animated)
{
    VZBaseViewController::viewDidDisappear(animated);
    if (m_player)
        m_player->pageDidDisappear();
}
