#include "readers/novel/VZPage_VC.h"

#include "app/KSApplicationLifecycle.h"
#include "app/KSDispatch.h"
#include "app/KSIdleInhibitor.h"
#include "data/VZCommon.h"
#include "data/VZDataBase.h"
#include "engine/VZChineseConverter.h"
#include "engine/VZNetWork.h"
#include "readers/VZReadersLog.h"
#include "readers/novel/VZBottomSetView.h"
#include "readers/novel/VZBottomView.h"
#include "readers/novel/VZNovelGeometry.h"
#include "readers/novel/VZNovelSettings.h"
#include "readers/novel/VZNovelWebLoader.h"
#include "readers/novel/VZPageContainer.h"
#include "readers/novel/VZPageTurnRules.h"
#include "readers/novel/VZReadViewController.h"
#include "readers/novel/VZTopView.h"
#include "screenbase/VZLoadFailure.h"
#include "ui/KSDevice.h"
#include "ui/KSNavigationController.h"
#include "ui/KSStatusOverlay.h"
#include "ui/KSWindow.h"

#include <QDateTime>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {

// The loading cover over the page area: the page colour with a turning spinner.
class VZLoadingCover : public QWidget {
public:
    explicit VZLoadingCover(QWidget* parent)
        : QWidget(parent)
    {
        m_timer.setInterval(80);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            m_step = (m_step + 1) % 12;
            update();
        });
        m_timer.start();
    }
    QColor colour = Qt::white;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), colour);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(rect().center());
        for (int i = 0; i < 12; ++i) {
            p.setPen(QPen(
                QColor(128, 128, 128, 40 + ((i + 12 - m_step) % 12) * 18), 3, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(0, 7), QPointF(0, 13));
            p.rotate(30);
        }
    }

private:
    QTimer m_timer;
    int m_step = 0;
};

}

VZPage_VC::VZPage_VC(QWidget* parent)
    : KSViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
    setPrefersNavigationBarHidden(true);
}

VZPage_VC::~VZPage_VC()
{
    if (m_saveOnDestroy && isViewLoaded())
        SG_Method_TermateSsaveData();
}

QSizeF VZPage_VC::screen() const
{
    return size().isEmpty() ? QSizeF(KSDevice::screenSize()) : QSizeF(size());
}

// ---- Start -----------------------------------------------------------------------------------

void VZPage_VC::viewDidLoad()
{
    if (KSNavigationController* nav = navigationController())
        nav->setInteractivePopGestureEnabled(false);
    if (!bookLsitMdoel)
        bookLsitMdoel = std::make_shared<VZListModel>();
    // The display stays on while reading.
    new KSIdleInhibitor(QStringLiteral("Reading"), this);
    m_tmpDeviceType = VZNovelSettings::deviceType();
    m_tmpLookType = VZNovelSettings::lookType();
    m_pageModel = newPageModel();
    if (lookBookIndex >= 0 && lookBookIndex < bookChptserArr.size()) {
        const auto start = VZPageTurnRules::startPlace(bookLsitMdoel->vzchapterSelectName,
            bookLsitMdoel->vzpageSelectNum, bookChptserArr.at(lookBookIndex)->vzchapter_Name);
        m_pageIndex = start.page;
        m_openOffset = start.offset;
    }
    m_fontNum = VZNovelSettings::fontNum();
    m_lineSpaceNum = VZNovelSettings::lineSpaceNum();
    applyColours();

    m_nightView = new QWidget(this);
    m_nightView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_nightView->setStyleSheet(QStringLiteral("background: black;"));

    if (m_tmpLookType == VZNovelSettings::Scroll)
        loadTableView();
    else
        loadPageCtrl(true);
    configTopBottomView();
    SG_Method_loadData(lookBookIndex, false);

    auto& life = KSApplicationLifecycle::shared();
    connect(&life, &KSApplicationLifecycle::willTerminate, this, &VZPage_VC::SG_Method_TermateSsaveData);
    connect(
        &life, &KSApplicationLifecycle::willEnterForeground, this, &VZPage_VC::SG_Method_TermateSsaveData);
    // The process may be ended while away, so the position is kept on the way out too.
    connect(&life, &KSApplicationLifecycle::didEnterBackground, this, &VZPage_VC::SG_Method_TermateSsaveData);
}

void VZPage_VC::applyColours()
{
    if (VZNovelSettings::isNight()) {
        m_backColor = VZNovelSettings::nightBackColor();
        m_contentColor = VZNovelSettings::nightTextColor();
    } else {
        m_backColor = VZNovelSettings::bgColor(VZNovelSettings::bgColorIndex());
        m_contentColor = VZNovelSettings::dayTextColor();
    }
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, m_backColor);
    setPalette(pal);
}

// ---- Loading ---------------------------------------------------------------------------------

void VZPage_VC::startLoading()
{
    m_loading = true;
    // A chapter pulled in at an end of the scroll shows its spinner there, under the text in
    // sight, which stays readable.
    if (m_tableView && m_tableView->isPulling() && m_tableView->showsText()) {
        if (m_actView)
            m_actView->hide();
        return;
    }
    if (!m_actView) {
        auto* cover = new VZLoadingCover(this);
        m_actView = cover;
    }
    static_cast<VZLoadingCover*>(m_actView)->colour = m_backColor;
    placeLoadingSign();
    m_actView->show();
    m_actView->raise();
    if (m_topView) {
        m_topView->raise();
        m_bottomView->raise();
        m_setView->raise();
    }
    m_loading = true;
    // A turn at the page's end brought the neighbour: the page stays to read and to turn back in.
    if (m_pageCtrl && m_neighbourTurn == 0)
        m_pageCtrl->setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

void VZPage_VC::placeLoadingSign()
{
    if (!m_actView)
        return;
    // While the neighbour of the page read loads, a small sign at the page's foot; else a cover.
    const int pad = int(VZNovelGeometry::pad());
    if (m_neighbourTurn != 0 && m_pageCtrl && m_pageCtrl->currentPage())
        m_actView->setGeometry(width() / 2 - 16, height() - pad - 26, 32, 32);
    else
        m_actView->setGeometry(0, 0, width(), height() - pad);
}

void VZPage_VC::stopLoading()
{
    m_loading = false;
    if (m_actView)
        m_actView->hide();
    if (m_pageCtrl)
        m_pageCtrl->setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

void VZPage_VC::SG_Method_loadData(int index, bool isBefore)
{
    loadChapter(index, isBefore, 0);
}

void VZPage_VC::loadNeighbour(int chapter, bool isBefore)
{
    lookBookIndex = chapter;
    loadChapter(chapter, isBefore, isBefore ? -1 : 1);
}

void VZPage_VC::loadChapter(int index, bool isBefore, int neighbourTurn)
{
    m_neighbourTurn = neighbourTurn;
    m_turnsWaiting = 0;
    startLoading();
    m_chapterPending = true;
    const quint64 generation = ++m_generation;
    if (index < 0 || index >= bookChptserArr.size()) {
        m_chapterPending = false;
        m_neighbourTurn = 0;
        stopLoading();
        KSStatusOverlay::showError(kChapterError);
        KSDispatch::mainAfter(1.5, this, [] { KSStatusOverlay::dismiss(); });
        return;
    }
    m_loadingIndex = index;
    const auto chapter = bookChptserArr.at(index);
    const QString name = chapter->vzchapter_Name;
    if (!configs || configs->vzcontent_Colum->vzrequest_Yes) {
        QPointer<VZPage_VC> self(this);
        VZNetWork::VZ_Class_DefaultNetWork()->VZ_Method_getChpteContentrModel(chapter, configs,
            [self, generation, name, isBefore](const QString& text, const VZNetErrorPtr& error) {
                VZLoadFailure::log(lcReaders, "chapter text", error);
                if (self)
                    self->deliver(generation, text, name, isBefore, error);
            });
        return;
    }
    QString address = chapter->vzchapter_Url;
    if (configs->vzcontent_Colum->urlOriginalIsYes)
        address = QString::fromLatin1(QUrl::toPercentEncoding(address, "!$&'()*+,;=:@/?#[]%~"));
    if (!m_web) {
        m_web = new VZNovelWebLoader(this);
        m_web->setDelivery([this](const QString& text, quint64 load) {
            if (load == m_webLoad)
                deliver(m_webGeneration, text, m_webChapterName, m_webIsBefore);
        });
    }
    m_webIsBefore = isBefore;
    m_webChapterName = name;
    m_webGeneration = generation;
    m_webLoad = m_web->VZ_Class_getWebData(configs, address);
}

QString VZPage_VC::failureText(const VZNetErrorPtr& error)
{
    // The site's own answer is told as the comic reader tells it; the help text is about the network.
    const QString reason = VZLoadFailure::siteAnswer(error);
    return reason.isEmpty() ? kHelpText : reason;
}

void VZPage_VC::deliver(
    quint64 generation, const QString& text, const QString& title, bool isBefore, const VZNetErrorPtr& error)
{
    if (generation != m_generation)
        return; // a chapter no longer wanted
    // Deliveries are numbered: converted ones may come back out of order.
    const quint64 delivery = ++m_deliveries;
    const bool failed = text.isEmpty();
    QString t = failed ? failureText(error) : text;
    if (!VZNovelSettings::isFanTi()) {
        QPointer<VZPage_VC> self(this);
        KSDispatch::mainAsync(self, [self, generation, delivery, t, title, isBefore, failed] {
            if (self)
                self->takeDelivered(generation, delivery, t, title, isBefore, failed);
        });
        return;
    }
    // Traditional characters: converted on a worker, taken only if still wanted.
    QPointer<VZPage_VC> self(this);
    KSDispatch::globalAsync([self, generation, delivery, t, title, isBefore, failed] {
        const QString text2 = VZChineseConverter::toTraditional(t);
        const QString title2 = VZChineseConverter::toTraditional(title);
        KSDispatch::mainAsync([self, generation, delivery, text2, title2, isBefore, failed] {
            if (self)
                self->takeDelivered(generation, delivery, text2, title2, isBefore, failed);
        });
    });
}

void VZPage_VC::loadContentStr(const QString& text, const QString& title, bool isBefore)
{
    deliver(m_generation, text, title, isBefore);
}

void VZPage_VC::takeDelivered(quint64 generation, quint64 delivery, const QString& text, const QString& title,
    bool isBefore, bool failed)
{
    if (generation != m_generation)
        return;
    const bool again = generation == m_taken.generation;
    if (again) {
        // The same chapter delivered again: only a newer, different text replaces the one shown,
        // and it starts where the first one did.
        if (delivery < m_taken.delivery || (text == m_tmpContentStr && title == m_tmpTitleStr))
            return;
        m_pageIndex = m_taken.pageIndex;
        m_isNoContinueRead = m_taken.isNoContinueRead;
        m_scrollJump = m_taken.scrollJump;
    } else {
        m_taken = { generation, delivery, m_pageIndex, m_isNoContinueRead, m_scrollJump };
    }
    m_taken.delivery = delivery;
    m_chapterPending = false;
    if (failed) {
        // The last text read stays the place: stored now, before the help text takes the view.
        if (!m_failedChapters.contains(m_shownChapterIndex))
            SG_Method_TermateSsaveData();
        m_failedChapters.insert(m_loadingIndex);
    } else {
        m_failedChapters.remove(m_loadingIndex);
    }
    m_tmpContentStr = text;
    m_tmpTitleStr = title;
    m_shownChapterIndex = m_loadingIndex;
    if (m_tmpLookType == VZNovelSettings::Scroll) {
        // The first chapter opens where it was left: the rows keep no page index, only the place.
        const Place open { m_shownChapterIndex, m_isNoContinueRead ? -1 : m_openOffset,
            m_isNoContinueRead ? 0 : m_pageIndex };
        m_pageIndex = 0;
        m_isNoContinueRead = true;
        if (m_scrollJump) {
            // A chapter chosen from the menu starts the rows afresh.
            m_scrollJump = false;
            configContentTextScrollTop(true);
        } else {
            configContentText(true, isBefore, again);
            if (open.offset > 0 || open.page > 0)
                showPlaceInRows(open);
        }
        markShown();
        // Chapters read before it are still there to read on in.
        setFailed(failed && (!m_tableView || m_tableView->rows().rows().size() <= 1));
        return;
    }
    reloadPageUIisBefore(isBefore, true);
    setFailed(failed);
}

void VZPage_VC::setFailed(bool failed)
{
    if (failed == m_failed)
        return;
    m_failed = failed;
    // The reader's own ways out come back while there is nothing to read.
    if (KSNavigationController* nav = navigationController())
        nav->setInteractivePopGestureEnabled(failed);
    if (failed)
        showBars();
    if (m_tableView)
        layoutRows();
}

// ---- Pagination ------------------------------------------------------------------------------

std::shared_ptr<VZPageReadModel> VZPage_VC::newPageModel() const
{
    auto model = std::make_shared<VZPageReadModel>();
    model->tmpContentStr = m_tmpContentStr;
    model->tmpTitleStr = m_tmpTitleStr;
    model->fontNum = m_fontNum;
    model->lineSpaceNum = m_lineSpaceNum;
    model->contentColor = m_contentColor;
    model->backColor = m_backColor;
    model->clearOfBars = m_failedChapters.contains(m_shownChapterIndex);
    return model;
}

void VZPage_VC::reloadPageUIisBefore(bool isBefore, bool isLoad, bool isFirst)
{
    auto model = newPageModel();
    const QSizeF frame = (model->clearOfBars ? VZNovelGeometry::textFrameClearOfBars(screen())
                                             : VZNovelGeometry::textFrame(screen()))
                             .size();
    const quint64 layout = ++m_layoutGeneration;
    // A relayout of the chapter on screen keeps the text in view, not the page number.
    const std::optional<int> keep = isLoad ? std::nullopt : std::exchange(m_keepOffset, std::nullopt);
    m_keepOffset.reset();
    const int chapter = m_shownChapterIndex;
    if (model->tmpContentStr.size() <= kWorkerPaginationChars) {
        model->setPageBound(frame);
        applyPages(model, isBefore, isLoad, isFirst, keep, chapter);
        return;
    }
    // A long chapter is cut on a worker; the same layout code gives the same pages there.
    startLoading();
    m_paginating = true;
    const VZAttributedText text = model->styledText();
    QPointer<VZPage_VC> self(this);
    KSDispatch::globalAsync([self, model, text, frame, layout, isBefore, isLoad, isFirst, keep, chapter] {
        QList<quint8> ends;
        const QList<int> pages = VZPageReadModel::paginate(text, frame, &ends);
        KSDispatch::mainAsync(
            [self, model, pages, ends, frame, layout, isBefore, isLoad, isFirst, keep, chapter] {
                if (!self || layout != self->m_layoutGeneration)
                    return;
                model->setPages(pages, frame, ends);
                self->m_paginating = false;
                self->applyPages(model, isBefore, isLoad, isFirst, keep, chapter);
                if (!self->m_chapterPending)
                    self->stopLoading();
            });
    });
}

void VZPage_VC::applyPages(const std::shared_ptr<VZPageReadModel>& model, bool isBefore, bool isLoad,
    bool isFirst, std::optional<int> keep, int chapter)
{
    m_pageModel = model;
    m_pagedChapter = chapter;
    const QList<int>& pages = model->pageArray();
    const auto holding = [&pages](int offset) {
        return qMax(0, int(std::upper_bound(pages.cbegin(), pages.cend(), offset) - pages.cbegin()) - 1);
    };
    int beyond = 0;
    if (isLoad) {
        m_anchor = -1;
        if (isBefore) {
            m_pageIndex = model->pageCount() - 1;
        } else if (m_isNoContinueRead) {
            m_pageIndex = 0;
        } else if (m_openOffset >= 0) {
            // The character stored is found in pages cut anew, whatever size they were cut for then.
            m_anchor = qMin(m_openOffset, int(model->attributedString().text.size()));
            m_pageIndex = holding(m_anchor);
        }
        // The presses made while it came turn on into it, and those past its far end beyond it.
        const int count = model->pageCount();
        if (m_neighbourTurn != 0)
            beyond = qMax(0, m_turnsWaiting - (count - 1));
        if (m_neighbourTurn > 0)
            m_pageIndex = qMin(m_turnsWaiting, count - 1);
        else if (m_neighbourTurn < 0)
            m_pageIndex = qMax(0, count - 1 - m_turnsWaiting);
        m_isNoContinueRead = true;
        markShown();
    } else {
        // The kept character stays the place while its page shows, so that turns and mode changes
        // in a row come back to it rather than to the start of each page it fell on.
        m_anchor = keep.value_or(-1);
        if (keep)
            m_pageIndex = holding(*keep);
    }
    const int turn = isLoad ? std::exchange(m_neighbourTurn, 0) : 0;
    if (isLoad)
        m_turnsWaiting = 0;
    if (turn != 0 && m_pageCtrl && m_pageCtrl->currentPage()) {
        // The neighbour a turn asked for comes in by that turn, onto the page read.
        m_pageCtrl->setViewController(getReadCotroller(m_pageIndex), true, turn > 0);
        KSStatusOverlay::dismiss();
        stopLoading();
        takeFocus();
    } else {
        loadPageCtrl(isFirst);
    }
    placeMoved();
    if (beyond > 0 && m_pageCtrl) {
        // The first turns past the end and brings the chapter after; the others wait for it.
        m_pageCtrl->finishAnimation();
        m_pageCtrl->turn(turn > 0);
        if (m_loading && m_neighbourTurn == turn)
            m_turnsWaiting += beyond - 1;
    }
}

void VZPage_VC::markShown()
{
    if (m_shownChapterIndex < 0 || m_shownChapterIndex >= bookChptserArr.size())
        return;
    m_shownChapterName = bookChptserArr.at(m_shownChapterIndex)->vzchapter_Name;
    SG_Method_TermateSsaveData();
}

// ---- The paged view --------------------------------------------------------------------------

VZReadViewController* VZPage_VC::getReadCotroller(int pageIndex)
{
    auto* page = new VZReadViewController;
    page->loadUI(screen());
    page->setModel(m_pageModel, m_shownChapterIndex < 0 ? lookBookIndex : m_shownChapterIndex, pageIndex);
    return page;
}

void VZPage_VC::loadPageCtrl(bool isFirst)
{
    if (m_tableView)
        delete m_tableView.data();
    if (m_pageCtrl)
        delete m_pageCtrl.data();
    const int mode = m_tmpLookType;
    const auto transition = mode == VZNovelSettings::HorizontalSlide || mode == VZNovelSettings::VerticalSlide
        ? VZPageContainer::Transition::Scroll
        : VZPageContainer::Transition::PageCurl;
    const auto orientation = mode == VZNovelSettings::VerticalSlide
        ? VZPageContainer::Orientation::Vertical
        : VZPageContainer::Orientation::Horizontal;
    auto* container = new VZPageContainer(transition, orientation, this);
    m_pageCtrl = container;
    container->setGeometry(rect());
    container->setBeforeSource([this](VZReadViewController*) { return beforeController(); });
    container->setAfterSource([this](VZReadViewController*) { return afterController(); });
    container->setFinished([this](VZReadViewController* shown, bool) { currentController(shown); });
    container->setTurnStarted([this] { hiddenTopAndBottomView(true); });
    container->setViewController(getReadCotroller(m_pageIndex));
    container->show();
    container->lower();
    takeFocus();
    container->setCenterTap([this] { showOrHiddenTopBottomView(); });
    if (m_nightView)
        m_nightView->raise();
    if (m_topView) {
        m_topView->raise();
        m_bottomView->raise();
        m_setView->raise();
    }
    if (!isFirst) {
        KSStatusOverlay::dismiss();
        stopLoading();
    }
}

VZReadViewController* VZPage_VC::pageFromAnswer(
    int kind, int page, int chapter, bool isBefore, const QString& info)
{
    using Answer = VZPageTurnRules::Answer;
    switch (kind) {
    case Answer::Page:
        // The slides' empty page past a chapter's end is not shown: the neighbour loads under
        // the page read, as in the page curl.
        if (page < 0 || page >= m_pageModel->pageCount()) {
            loadNeighbour(page < 0 ? lookBookIndex - 1 : lookBookIndex + 1, page < 0);
            return nullptr;
        }
        return getReadCotroller(page);
    case Answer::LoadChapter:
        loadNeighbour(chapter, isBefore);
        return nullptr;
    default:
        if (!info.isEmpty()) {
            KSStatusOverlay::showInfo(info);
            KSDispatch::mainAfter(1.0, this, [] { KSStatusOverlay::dismiss(); });
        }
        return nullptr;
    }
}

namespace {

VZPageTurnRules::State turnState(
    int lookType, int pageIndex, int pageCount, int chapter, int chapterCount, int shown)
{
    VZPageTurnRules::State s;
    s.lookType = lookType;
    s.pageIndex = pageIndex;
    s.pageCount = pageCount;
    s.chapter = chapter;
    s.chapterCount = chapterCount;
    s.shownChapter = shown;
    return s;
}

}

bool VZPage_VC::turnWaits(bool forward)
{
    if (!m_loading)
        return false;
    if (m_neighbourTurn == 0)
        return true; // nothing in view to turn in
    if ((m_neighbourTurn > 0) == forward) {
        ++m_turnsWaiting;
        return true;
    }
    if (!m_chapterPending)
        return true; // taken already, being cut into pages
    // Back into the chapter in view: the neighbour's answer is dropped when it comes.
    ++m_generation;
    m_chapterPending = false;
    m_neighbourTurn = 0;
    m_turnsWaiting = 0;
    lookBookIndex = m_shownChapterIndex;
    stopLoading();
    return false;
}

VZReadViewController* VZPage_VC::beforeController()
{
    hiddenTopAndBottomView(true);
    if (turnWaits(false))
        return nullptr;
    const int shown = m_pageCtrl && m_pageCtrl->currentPage() ? m_pageCtrl->currentPage()->lookBookIndex()
                                                              : lookBookIndex;
    const auto a = VZPageTurnRules::before(turnState(m_tmpLookType, m_pageIndex, m_pageModel->pageCount(),
        lookBookIndex, int(bookChptserArr.size()), shown));
    return pageFromAnswer(a.kind, a.page, a.chapter, a.isBefore, a.info);
}

VZReadViewController* VZPage_VC::afterController()
{
    hiddenTopAndBottomView(true);
    if (turnWaits(true))
        return nullptr;
    const int shown = m_pageCtrl && m_pageCtrl->currentPage() ? m_pageCtrl->currentPage()->lookBookIndex()
                                                              : lookBookIndex;
    const auto a = VZPageTurnRules::after(turnState(m_tmpLookType, m_pageIndex, m_pageModel->pageCount(),
        lookBookIndex, int(bookChptserArr.size()), shown));
    return pageFromAnswer(a.kind, a.page, a.chapter, a.isBefore, a.info);
}

void VZPage_VC::currentController(VZReadViewController* shown)
{
    if (!shown)
        return;
    m_isNoContinueRead = true;
    if (shown->pageIndex() != m_pageIndex)
        m_anchor = -1;
    m_pageIndex = shown->pageIndex();
    placeMoved();
    const auto a
        = VZPageTurnRules::finished(turnState(m_tmpLookType, m_pageIndex, m_pageModel->pageCount(),
                                        lookBookIndex, int(bookChptserArr.size()), shown->lookBookIndex()),
            m_pageIndex);
    if (a.kind == VZPageTurnRules::Answer::LoadChapter)
        loadNeighbour(a.chapter, a.isBefore);
}

// ---- Position --------------------------------------------------------------------------------

void VZPage_VC::SG_Method_TermateSsaveData()
{
    if (!bookLsitMdoel)
        return;
    VZListModel& m = *bookLsitMdoel;
    // Chapter and page go together, and only for a chapter that was shown.
    const auto [name, page] = placeToSave();
    if (!name.isNull()) {
        m.vzchapterSelectName = name;
        m.vzpageSelectNum = page;
        m_savedName = name;
        m_savedPage = page;
    }
    m.vzchapterUpdateCount = 0;
    m.vzlook_Time = QDateTime::currentSecsSinceEpoch();
    if (!m.vzcomic_Detail_Url.isEmpty())
        VZDataBase::VZ_Class_UpdateComicDbModel(m);
}

// ---- Orientation and relayout ----------------------------------------------------------------

KSInterfaceOrientationMask VZPage_VC::supportedInterfaceOrientations() const
{
    return VZNovelSettings::deviceType() == 1
        ? KSInterfaceOrientationMask(KSInterfaceOrientation::LandscapeRight)
        : KSInterfaceOrientationMask(KSInterfaceOrientation::Portrait);
}

KSInterfaceOrientation VZPage_VC::preferredInterfaceOrientationForPresentation() const
{
    return VZNovelSettings::deviceType() == 1 ? KSInterfaceOrientation::LandscapeRight
                                              : KSInterfaceOrientation::Portrait;
}

void VZPage_VC::viewWillAppear(bool)
{
    const int device = VZNovelSettings::deviceType();
    if (device == m_tmpDeviceType && device == 0) {
        refreshView();
        return;
    }
    m_tmpDeviceType = device;
    // Turning the window resizes this screen, which lays the pages out again.
    if (KSWindow* window = hostWindow())
        window->updateInterfaceOrientation();
    refreshView();
}

void VZPage_VC::viewDidAppear(bool)
{
    if (KSWindow* window = hostWindow())
        window->updateInterfaceOrientation();
    takeFocus();
}

void VZPage_VC::viewWillDisappear(bool)
{
    KSStatusOverlay::dismiss();
    if (m_actView && m_loading)
        m_actView->hide();
    SG_Method_TermateSsaveData();
    // Whatever comes next (the screen under it, or the reading-mode page) is read upright; the
    // stack already has it on top, so the window asks it.
    if (KSWindow* window = hostWindow()) {
        window->setDeviceOrientation(KSInterfaceOrientation::Portrait);
        window->updateInterfaceOrientation();
    }
}

void VZPage_VC::resizeEvent(QResizeEvent* event)
{
    KSViewController::resizeEvent(event);
    if (!isViewLoaded() || size() == m_laidOutSize)
        return;
    m_laidOutSize = size();
    m_nightView->setGeometry(rect());
    placeLoadingSign();
    // Nothing delivered yet: only the empty page is rebuilt for the new size.
    if (m_tmpTitleStr.isNull() && m_tmpLookType != VZNovelSettings::Scroll)
        loadPageCtrl(true);
    else
        refreshViewDevice();
    layoutBars();
}

void VZPage_VC::refreshView()
{
    hiddenTopAndBottomView(false);
    if (VZNovelSettings::lookType() == m_tmpLookType)
        return;
    refreshViewDevice();
}

void VZPage_VC::refreshViewDevice()
{
    hiddenTopAndBottomView(false);
    // A new mode or a turned screen goes on from the text that was in view.
    const Place place = placeInView();
    showChapterOf(place);
    m_tmpLookType = VZNovelSettings::lookType();
    if (m_tmpLookType == VZNovelSettings::Scroll) {
        loadTableView();
        configContentTextScrollTop(true);
        showPlaceInRows(place);
    } else {
        if (place.chapter >= 0)
            m_keepOffset = place.offset;
        reloadPageUIisBefore(false, false, true);
    }
}

void VZPage_VC::relayoutAfterSetting()
{
    const Place place = placeInView();
    showChapterOf(place);
    if (m_tmpLookType == VZNovelSettings::Scroll) {
        configContentTextScrollTop(true);
        showPlaceInRows(place);
    } else {
        if (place.chapter >= 0)
            m_keepOffset = place.offset;
        reloadPageUIisBefore(false, false);
    }
}
