/*
 * Builds the detail screen for one title. On load it swaps in the title's stored database row when
 * there is one, hands that model to the header and both tabs, and starts the chapter fetch; a
 * local title gets a single chapter instead. The fetch's completion comes back through takeDetail,
 * which merges the detail, fills the chapter tab and hands the updated model to every part again.
 * Each appearance re-reads the database row for the reading position and the favourite state,
 * which the page keeps only in the collect button's text.
 */
#include "browse/detail/VZNewDetailViewC.h"
#include "screenbase/VZPrompts.h"

#include "browse/VZBrowseLog.h"
#include "browse/detail/VZDetailActions.h"
#include "browse/detail/VZDetailChapterListViewC.h"
#include "browse/detail/VZDetailIntroViewC.h"
#include "browse/detail/VZDetailMerge.h"
#include "browse/detail/VZHeaderView.h"
#include "browse/detail/VZReadIndex.h"
#include "data/VZCommon.h"
#include "data/VZDataBase.h"
#include "net/KSImageView.h"
#include "screenbase/VZLoadFailure.h"
#include "store/KSUserDefaults.h"
#include "ui/KSNavigationController.h"
#include "ui/KSPagedContainer.h"
#include "ui/KSSegmentTitleBar.h"
#include "ui/KSStatusOverlay.h"
#include "ui/KSTableView.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

const QString kCollect = QStringLiteral("收藏");
const QString kCancelCollect = QStringLiteral("取消收藏");
const QString kShareAddressKey = QStringLiteral("KestrelleShareAddress");

}

VZNewDetailViewC::VZNewDetailViewC(QWidget* parent)
    : VZBaseViewController(parent)
{
}

VZNewDetailViewC::~VZNewDetailViewC() = default;

VZNewDetailViewC* VZNewDetailViewC::make(const VZListModelPtr& title, const VZConfigPtr& config)
{
    auto* page = new VZNewDetailViewC;
    page->setVzlist_Model(title);
    page->setVzSconfig(config);
    return page;
}

VZNewDetailViewC* VZNewDetailViewC::open(
    KSNavigationController* nav, const VZListModelPtr& title, const VZConfigPtr& config)
{
    // With no navigation controller or no title, nothing is made and null is returned. A null
    // config is accepted.
    if (!nav || !title)
        return nullptr;
    VZNewDetailViewC* page = make(title, config);
    page->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(page, true);
    return page;
}

QString VZNewDetailViewC::shareAddress()
{
    const QString stored = KSUserDefaults::standard().stringForKey(kShareAddressKey);
    return stored.isEmpty() ? VZPrompts::storePageUrl().toString() : stored;
}

VZDetailIntroViewC* VZNewDetailViewC::introVc()
{
    // Made on first use and held through a QPointer, so a call made after the child has been
    // destroyed builds a new one with hostScreen set again.
    if (!m_intro) {
        m_intro = new VZDetailIntroViewC;
        m_intro->hostScreen = this;
    }
    return m_intro;
}

VZDetailChapterListViewC* VZNewDetailViewC::chapterVc()
{
    if (!m_chapters) {
        m_chapters = new VZDetailChapterListViewC;
        m_chapters->hostScreen = this;
    }
    return m_chapters;
}

bool VZNewDetailViewC::isFavourite() const
{
    // The cancel label means the title is a favourite. Before the bottom bar exists, this is
    // false.
    return collectBtn && collectBtn->text() == kCancelCollect;
}

void VZNewDetailViewC::viewDidLoad()
{
    VZBaseViewController::viewDidLoad();
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // A page opened without a title still gets an empty model, so the later dereferences of
    // m_model have a record to read.
    if (!m_model)
        m_model = std::make_shared<VZListModel>();
    titles = { QStringLiteral("详情"), QStringLiteral("目录") };
    titleLab()->setText(m_model->vzcomic_Name);

    // When the stored row can be read, it replaces the passed model. A title not in the database
    // is tagged with its source's vzconfigId, or with 0 when there is no source.
    if (!VZDataBase::VZ_Class_SelectComicDbModel(*m_model).isNull()) {
        const VZListModelPtr stored = VZDataBase::VZ_Class_GetComicSQOneModel(*m_model);
        if (stored)
            m_model = stored;
    } else {
        m_model->vzclassId = m_config ? m_config->vzconfigId : 0;
    }

    // The header and both tabs share the model pointer. So whenever m_model is replaced, it must
    // be handed to them again, as showChapters and getDateBaseListModel do.
    headerView = new VZHeaderView(this);
    headerView->vzSconfig = m_config;
    headerView->setVzlist_Model(m_model);
    chapterVc()->setVzSconfig(m_config);
    chapterVc()->setVzlist_Model(m_model);
    introVc()->setVzSconfig(m_config);
    introVc()->setVzlist_Model(m_model);

    pagerView = new KSPagedContainer(this);
    pagerView->setTitleBarHeight(35);
    KSSegmentTitleBar* bar = pagerView->titleBar();
    bar->setTitleColors(Qt::black, QColor(105, 144, 239));
    bar->setMarkColor(QColor(105, 144, 239));
    bar->setMarkWidth(30);
    bar->setSwipeEffects(true, 1.2);
    pagerView->addPage(introVc(), titles.at(0));
    pagerView->addPage(chapterVc(), titles.at(1));
    // The header scrolls away above the pinned title bar as either tab's list moves.
    pagerView->setHeader(headerView, 190);
    pagerView->setPageScrollView(0, introVc()->collectionView());
    pagerView->setPageScrollView(1, chapterVc()->tableView());
    connect(pagerView, &KSPagedContainer::currentIndexChanged, this, [this](int) { updateBackSwipe(); });
    // Choosing a route in the chapter tab re-selects the rows that match the current chapter.
    chapterVc()->routeChosen = [this] { selectCurrentChapters(); };

    // Order matters here. VZ_Class_SetNav reads the model possibly replaced above, and layoutPage
    // needs the buttons made by the two calls before it.
    VZ_Class_getData();
    VZ_Class_SetNav();
    VZ_Class_BottomView();
    for (QWidget* w : { static_cast<QWidget*>(pagerView), bottomView })
        w->show();
    layoutPage();
    navCustomView()->raise();
}

void VZNewDetailViewC::VZ_Class_SetNav()
{
    QWidget* bar = navCustomView();
    vzshare_Btn = VZDetailActions::barIconButton(bar, QStringLiteral("share"));
    connect(vzshare_Btn, &QPushButton::clicked, this, [this] { VZ_Class_share_Click(); });
    vzshare_Btn->show();
    // The download button exists only when VZDetailActions offers it for this source and title, so
    // vzdownload_Btn can stay null.
    if (VZDetailActions::offersDownload(m_config, *m_model)) {
        vzdownload_Btn = VZDetailActions::barIconButton(bar, QStringLiteral("download"));
        connect(vzdownload_Btn, &QPushButton::clicked, this, [this] { VZ_Class_download_Click(); });
        vzdownload_Btn->show();
    }
}

void VZNewDetailViewC::VZ_Class_BottomView()
{
    const VZDetailActions::BottomBar bar = VZDetailActions::makeBottomBar(this);
    bottomView = bar.view;
    collectBtn = bar.collect;
    replaceBtn = bar.replace;
    readBtn = bar.read;
    connect(collectBtn, &QPushButton::clicked, this, [this] { collectClick(); });
    connect(replaceBtn, &QPushButton::clicked, this, [this] { replaceSource(); });
    connect(readBtn, &QPushButton::clicked, this, [this] { readClick(); });
}

void VZNewDetailViewC::layoutPage()
{
    if (!pagerView)
        return;
    const int w = width();
    const int h = height();
    const int top = navBarHeight();
    layoutNavCustomView();
    // The bar buttons are 44 pixels square. Share spans w - 49 to w - 5, and download sits just
    // left of it, from w - 93 to w - 49.
    vzshare_Btn->setGeometry(w - 49, navBarTop(), 44, 44);
    if (vzdownload_Btn)
        vzdownload_Btn->setGeometry(w - 93, navBarTop(), 44, 44);
    // layoutBottomBar returns the bottom bar's height. The pager fills what is left between the
    // two bars, and its height is never below 0.
    const int bottomHeight
        = VZDetailActions::layoutBottomBar({ bottomView, collectBtn, replaceBtn, readBtn }, w, h);
    pagerView->setGeometry(0, top, w, qMax(0, h - top - bottomHeight));
}

void VZNewDetailViewC::resizeEvent(QResizeEvent* event)
{
    VZBaseViewController::resizeEvent(event);
    layoutPage();
}

void VZNewDetailViewC::VZ_Class_getData()
{
    KSStatusOverlay::showStatus(QStringLiteral("加载中..."));
    // A local title has nothing to fetch. One chapter pointing at the title's own detail address
    // stands for the whole book, and the overlay is dismissed at once.
    if (VZDetailActions::isLocalTitle(*m_model)) {
        auto chapter = std::make_shared<VZChapterModel>();
        chapter->vzchapter_Name = QStringLiteral("全一册");
        chapter->vz_filedUrl = m_model->vzcomic_Detail_Url;
        chapter->vz_comicUrl = m_model->vzcomic_Detail_Url;
        chapter->vz_comicName = m_model->vzcomic_Name;
        chapterVc()->setVzchapterNoSort_Arr({ chapter });
        chapterVc()->setVzchapter_Arr({ chapter });
        m_model->vzchapter_Count = 1;
        KSStatusOverlay::dismiss();
        chapterVc()->reloadData();
        return;
    }
    // Each fetch gets a new generation number, and takeDetail drops any answer whose number is no
    // longer current. The QPointer skips a page that has been destroyed, while the failure is
    // still logged.
    const quint64 generation = ++m_generation;
    m_loading = true;
    QPointer<VZNewDetailViewC> self(this);
    VZNetWork::VZ_Class_DefaultNetWork()->VZ_Class_GetDetailChapterListUrl(m_model->vzcomic_Detail_Url,
        m_config,
        [self, generation](
            const VZChapterLists& chapters, const VZDetailModelPtr& detail, const VZNetErrorPtr& error) {
            VZLoadFailure::log(lcVZBrowse, "detail page", error);
            if (self)
                self->takeDetail(generation, chapters, detail, error);
        });
}

void VZNewDetailViewC::takeDetail(quint64 generation, const VZChapterLists& lists,
    const VZDetailModelPtr& detail, const VZNetErrorPtr& error)
{
    // A stale answer leaves m_loading and the lists untouched.
    if (generation != m_generation)
        return;
    m_loading = false;
    chapterVc()->setLoadFailure(error ? VZLoadFailure::text(error) : QString());
    introVc()->setLoadFailure(error);
    // The detail is merged before takeLists runs, so the chapter tab works from the merged record.
    if (detail)
        VZDetailMerge::mergeDetail(*m_model, *detail);
    const QList<VZChapterModelPtr> chapters = chapterVc()->takeLists(lists, *m_model);
    // With chapters, the favourite state goes to VZDetailActions, recommendations come from the
    // detail (empty without one), and the overlay is dismissed. Without chapters, takeNoChapters'
    // list is shown when it has any, and the header and intro are refreshed either way.
    if (!chapters.isEmpty()) {
        VZDetailActions::takeChapters(isFavourite(), *m_model, chapterVc(), chapters);
        showChapters(chapters);
        introVc()->setRecommendArr(detail ? detail->vzcomic_Recommend : QList<VZListModelPtr>());
        KSStatusOverlay::dismiss();
        chapterVc()->reloadData();
    } else {
        const QList<VZChapterModelPtr> cached = VZDetailActions::takeNoChapters(*m_model, chapterVc());
        if (!cached.isEmpty())
            showChapters(cached);
        headerView->setVzlist_Model(m_model);
        introVc()->setVzlist_Model(m_model);
        chapterVc()->reloadData();
    }
    // This runs on both paths, so the current chapter is selected once the list is filled.
    selectCurrentChapters();
}

void VZNewDetailViewC::showChapters(const QList<VZChapterModelPtr>& chapters)
{
    // The count is taken from the list actually shown.
    m_model->vzchapter_Count = chapters.size();
    headerView->setVzlist_Model(m_model);
    chapterVc()->setVzlist_Model(m_model);
    introVc()->setVzlist_Model(m_model);
}

void VZNewDetailViewC::selectCurrentChapters()
{
    const QList<qint64> rows = VZReadIndex::currentRows(*m_model, chapterVc()->vzchapter_Arr);
    // Each matching row is selected and scrolled to the top in turn, so the view ends scrolled to
    // the last match.
    for (qint64 row : rows) {
        const KSIndexPath path = KSIndexPath::forRow(int(row), 0);
        chapterVc()->tableView()->selectRow(path, true);
        chapterVc()->tableView()->scrollToRow(path, KSCollectionView::ScrollPosition::Top, true);
    }
}

void VZNewDetailViewC::viewDidAppear(bool animated)
{
    VZBaseViewController::viewDidAppear(animated);
    // This runs on every appearance, including a return from a screen pushed on top. So the read
    // button, the position and the favourite state follow what was saved in the meantime.
    getDateBaseListModel();
}

void VZNewDetailViewC::viewDidDisappear(bool animated)
{
    VZBaseViewController::viewDidDisappear(animated);
    KSStatusOverlay::dismiss();
    // The pop gesture may have been turned off on the chapter tab, so it is turned back on when
    // the page goes.
    if (KSNavigationController* nav = navigationController())
        nav->setInteractivePopGestureEnabled(true);
}

void VZNewDetailViewC::getDateBaseListModel()
{
    if (!VZDataBase::VZ_Class_SelectComicDbModel(*m_model).isNull()) {
        readBtn->setText(QStringLiteral("继续阅读"));
        if (const VZListModelPtr stored = VZDataBase::VZ_Class_GetComicSQOneModel(*m_model)) {
            // The reader wrote the reading position into the row: take it, keep what the fetch
            // learnt that the row does not hold.
            stored->vzChapterPath = m_model->vzChapterPath;
            // For example, a stored count of 10 and a fetched count of 12 leave 12; a larger
            // stored count stays.
            if (stored->vzchapter_Count < m_model->vzchapter_Count)
                stored->vzchapter_Count = m_model->vzchapter_Count;
            m_model = stored;
            chapterVc()->setVzlist_Model(m_model);
        }
        chapterVc()->reloadData();
        // A collect flag of 1 marks a favourite; otherwise the button keeps its current text.
        if (VZDataBase::VZ_Class_SelectComicDbCollectModel(*m_model) == 1)
            collectBtn->setText(kCancelCollect);
    }
    updateBackSwipe();
}

void VZNewDetailViewC::updateBackSwipe()
{
    // Swiping back is allowed on the intro tab (index 0) or before the pager exists, and blocked
    // on the chapter tab.
    if (KSNavigationController* nav = navigationController())
        nav->setInteractivePopGestureEnabled(!pagerView || pagerView->currentIndex() == 0);
}

void VZNewDetailViewC::collectClick()
{
    // toggleFavourite receives the current state and returns the new one, which the button text
    // then records.
    const bool favourite = VZDetailActions::toggleFavourite(isFavourite(), *m_model, chapterVc());
    collectBtn->setText(favourite ? kCancelCollect : kCollect);
}

void VZNewDetailViewC::replaceSource()
{
    VZDetailActions::replaceSource(this, m_model, m_config);
}

void VZNewDetailViewC::readClick()
{
    // The chapters are still coming, and the overlay says so already.
    if (m_loading)
        return;
    // The cover image currently shown in the header goes along with the chapter tab, the model and
    // the source.
    VZDetailActions::read(chapterVc(), *m_model, m_config, headerView->backImgView->image());
}

void VZNewDetailViewC::VZ_Class_download_Click()
{
    VZDetailActions::download(this, chapterVc(), m_model, m_config);
}

void VZNewDetailViewC::VZ_Class_share_Click()
{
    VZDetailActions::share(this, *m_model, headerView->backImgView->image());
}
