/*
 * Runs the categories tab: a top bar with the source's name and a search button, above a grid
 * whose header is the source's category bar. VZClassListPager holds the source, the category index
 * tmpClickNum and the loaded titles. This page turns the pager's signals into grid reloads, the
 * ends of the refresh controls and the empty view. A pull down, a category tap and a change of
 * source all call beginRefreshing on the header, whose action loads tmpClickNum; the footer asks
 * the pager for the next page. When no source was given, the saved one is read once the installed
 * sources are in.
 */
#include "browse/VZClassListVC.h"

#include "app/KSNotificationCenter.h"
#include "screenbase/VZPrompts.h"

#include "browse/category/VZChooseListVC.h"
#include "browse/category/VZDetailHeaderView.h"
#include "browse/category/VZImgListCollectionCell.h"
#include "browse/detail/VZNewDetailViewC.h"
#include "data/VZCommon.h"
#include "data/VZDefaults.h"
#include "data/VZSourceFile.h"
#include "screenbase/VZLoadFailure.h"
#include "screenbase/VZRouter.h"
#include "store/KSUserDefaults.h"
#include "ui/KSCollectionView.h"
#include "ui/KSDevice.h"
#include "ui/KSEmptyStateView.h"
#include "ui/KSImage.h"
#include "ui/KSInterfaceFile.h"
#include "ui/KSLoadMoreFooter.h"
#include "ui/KSNavigationController.h"
#include "ui/KSRefreshHeader.h"
#include "ui/KSStatusOverlay.h"
#include "ui_VZClassListVC.h"

#include <QPushButton>

namespace {

// Reuse key of the grid's single header, which hosts the category bar.
const QString kHeaderId = QStringLiteral("VZClassListHeader");

}

VZClassListVC::VZClassListVC(QWidget* parent)
    : VZBaseViewController(parent)
    , ui(KSInterfaceFile::setUp<Ui::VZClassListVC>(this))
{
}

VZClassListVC::~VZClassListVC() = default;

void VZClassListVC::viewDidLoad()
{
    VZBaseViewController::viewDidLoad();
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    navView = new QWidget(this);
    navView->setObjectName(QStringLiteral("navView"));
    navView->setAutoFillBackground(true);
    QPalette barPal = navView->palette();
    barPal.setColor(QPalette::Window, QColor(0x42, 0x9D, 0xD2));
    navView->setPalette(barPal);
    navCustomView()->hide();

    m_backButton = new QPushButton(navView);
    m_backButton->setFlat(true);
    m_backButton->setIcon(KSImage::named(QStringLiteral("backImage")));
    m_backButton->setIconSize(QSize(24, 24));
    m_backButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    connect(m_backButton, &QPushButton::clicked, this, [this] { backClick(); });
    setBackButton(m_backButton);

    navLeftBtn = new QPushButton(navView);
    navLeftBtn->setObjectName(QStringLiteral("navLeftBtn"));
    navLeftBtn->setFlat(true);
    navLeftBtn->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; color: white;"
                       " font-size: 16px; font-weight: bold; text-align: left; }"));
    connect(navLeftBtn, &QPushButton::clicked, this, [this] { navLeftBtnClick(); });
    navRightBtn = new QPushButton(navView);
    navRightBtn->setObjectName(QStringLiteral("navRightBtn"));
    navRightBtn->setFlat(true);
    navRightBtn->setIcon(KSImage::named(QStringLiteral("search")));
    navRightBtn->setIconSize(QSize(22, 22));
    navRightBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    connect(navRightBtn, &QPushButton::clicked, this, [this] { navRightBtnClick(); });

    // The installed sources may still be read on a worker: the tab takes its source once they
    // are in, and the GUI goes on meanwhile.
    const bool waitForSources = !isYuanJoin && !VZCommon::sourcesAreRead();
    // With isYuanJoin the source was set before loading and is kept; otherwise the saved choice is
    // read here only when the sources are already in, and else it comes from the wait below.
    if (!isYuanJoin && !waitForSources)
        m_pager.vzSconfig = tabSource();
    navLeftBtn->setText(
        m_pager.vzSconfig ? VZSourceFile::shownName(m_pager.vzSconfig->vzconfigName) : QString());

    configureGrid();
    m_pager.tmpClickNum = 0;
    // In the grid's viewport, so that a pull over it still reaches the grid.
    m_empty = VZLoadFailure::makeEmptyView(collectionView->viewport());
    // Each change of the pager's list redraws the grid and decides whether the empty view shows.
    connect(&m_pager, &VZClassListPager::listChanged, this, [this] {
        collectionView->reloadData();
        updateEmptyState();
    });
    connect(&m_pager, &VZClassListPager::headerEnded, this, [this] { m_header->endRefreshing(); });
    // Any state other than NoMoreData first clears the no-more mark, so a fresh load after the
    // last page lets the footer load again.
    connect(
        &m_pager, &VZClassListPager::footerStateChanged, this, [this](VZClassListPager::FooterState state) {
            if (state == VZClassListPager::FooterState::NoMoreData) {
                m_footer->endRefreshingWithNoMoreData();
            } else {
                m_footer->resetNoMoreData();
                m_footer->endRefreshing();
            }
        });

    // The action reads tmpClickNum when it fires, so setting the index and then calling
    // beginRefreshing loads that category.
    m_header = KSRefreshHeader::headerWithRefreshingAction([this] { VZ_Class_getData(m_pager.tmpClickNum); });
    m_header->attach(collectionView);
    m_footer = KSLoadMoreFooter::footerWithRefreshingAction([this] { getNextData(); });
    m_footer->attach(collectionView);
    layoutPage();
    // The first source may land while the tab is on screen (an import handed over meanwhile).
    KSNotificationCenter::defaultCenter().addObserver(
        this, VZNoti_SourcesInstalled, [this](const KSNotification&) { takeInstalledSource(); });
    // A known source, or none when the sources are read and none is installed, loads at once; the
    // return keeps the wait from being registered.
    if (!waitForSources) {
        m_header->beginRefreshing();
        return;
    }
    VZCommon::whenSourcesRead(this, [this] {
        // viewWillAppear's own wait may have chosen it first.
        if (m_pager.vzSconfig)
            return;
        if (VZConfigPtr installed = tabSource())
            chooseSource(installed);
        else
            m_header->beginRefreshing();
    });
}

void VZClassListVC::configureGrid()
{
    collectionView = new KSCollectionView(this);
    collectionView->setObjectName(QStringLiteral("collectionView"));
    // The callbacks read the pager's current list and source rather than copies, so a reload picks
    // up replaced values.
    VZImgListCollectionCell::configureCategoryGrid(
        collectionView, [this]() -> const QList<VZListModelPtr>& { return m_pager.vzcomic_Arr; },
        [this](qint64 k) { didSelectItem(k); }, [this] { return m_pager.vzSconfig; });
    collectionView->registerSupplementaryView(kHeaderId, [] { return new KSCollectionReusableView; });
    // The one category bar is moved into whichever header view the grid hands out, sized to the
    // viewport's width and to the height its category count needs.
    collectionView->dataSource().headerForSection = [this](KSCollectionView* view, int section) {
        KSCollectionReusableView* header = view->dequeueReusableSupplementaryView(kHeaderId, section);
        VZDetailHeaderView* bar = categoryBar();
        bar->setParent(header);
        bar->setGeometry(
            0, 0, view->viewport()->width(), int(VZDetailHeaderView::heightFor(m_pager.categoryCount())));
        bar->show();
        return header;
    };
    // The categories bar lays out only its names on screen, so it hears of every move.
    connect(collectionView, &KSScrollView::didScroll, this, [this] {
        if (m_headview)
            m_headview->showMovedPart();
    });
    connect(collectionView, &KSScrollView::boundsChanged, this, [this] {
        if (m_headview)
            m_headview->showMovedPart();
    });
    // Gives the same height as the bar's geometry above, so the bar and the first row of titles
    // meet.
    collectionView->delegate().headerSize = [this](int) {
        return QSizeF(
            collectionView->viewport()->width(), VZDetailHeaderView::heightFor(m_pager.categoryCount()));
    };
}

VZDetailHeaderView* VZClassListVC::categoryBar()
{
    // Built lazily on the first header request, and again after chooseSource drops it, with the
    // source current at that moment.
    if (!m_headview) {
        m_headview = new VZDetailHeaderView;
        m_headview->setVzSconfig(m_pager.vzSconfig);
        m_headview->clickBlock = [this](qint64 index, const QString&) {
            m_pager.tmpClickNum = index;
            m_header->beginRefreshing();
        };
    }
    return m_headview;
}

void VZClassListVC::layoutPage()
{
    if (!navView)
        return;
    // Before its first resize the page can be 0 wide or high; the screen size is used then.
    const int w = width() > 0 ? width() : KSDevice::screenSize().width();
    const int h = height() > 0 ? height() : KSDevice::screenSize().height();
    const int barHeight = navBarHeight();
    const int top = navBarTop();
    navView->setGeometry(0, 0, w, barHeight);
    // The back button shows only when this page sits above another on the stack; e.g. with w=390
    // and pushed, the name button gets x=49 and width 146, and the search button x=336.
    const bool pushed = navigationController() && navigationController()->viewControllers().size() > 1
        && navigationController()->viewControllers().first() != this;
    m_backButton->setVisible(pushed);
    m_backButton->setGeometry(5, top, 44, 44);
    const int left = pushed ? 49 : 15;
    navLeftBtn->setGeometry(left, top, w / 2 - left, 44);
    navRightBtn->setGeometry(w - 54, top, 44, 44);
    collectionView->setGeometry(0, barHeight, w, h - barHeight);
    // Below the category bar, which stays tappable.
    const int bar = int(VZDetailHeaderView::heightFor(m_pager.categoryCount()));
    if (m_empty)
        m_empty->setGeometry(0, bar, w, qMax(0, h - barHeight - bar));
}

void VZClassListVC::updateEmptyState()
{
    // hasAnswer keeps the empty view off while no load has been answered; the layout runs first so
    // it covers the area below the current bar.
    if (m_pager.vzcomic_Arr.isEmpty() && m_pager.hasAnswer()) {
        layoutPage();
        VZLoadFailure::show(m_empty, m_pager.lastError());
    } else {
        m_empty->hide();
    }
}

void VZClassListVC::resizeEvent(QResizeEvent* event)
{
    VZBaseViewController::resizeEvent(event);
    layoutPage();
}

void VZClassListVC::viewWillAppear(bool animated)
{
    VZBaseViewController::viewWillAppear(animated);
    layoutPage();
    // The tab may have had no source since it loaded; each appearance tries again to take one
    // installed meanwhile.
    takeInstalledSource();
    VZPrompts::configRemind();
}

void VZClassListVC::takeInstalledSource()
{
    // Skips pages given a source, pages that already have one, and calls made before viewDidLoad
    // has built the header.
    if (isYuanJoin || m_pager.vzSconfig || !m_header)
        return;
    VZCommon::whenSourcesRead(this, [this] {
        // Checked again inside the wait, since viewDidLoad's wait or the chooser may have set the
        // source meanwhile.
        if (VZConfigPtr installed = m_pager.vzSconfig ? nullptr : tabSource())
            chooseSource(installed);
    });
}

void VZClassListVC::viewWillDisappear(bool animated)
{
    VZBaseViewController::viewWillDisappear(animated);
}

void VZClassListVC::navLeftBtnClick()
{
    VZ_Class_ChooseComic();
}

void VZClassListVC::navRightBtnClick()
{
    VZ_Class_SearchComic();
}

void VZClassListVC::VZ_Class_ChooseComic()
{
    KSNavigationController* nav = navigationController();
    if (!nav)
        return;
    auto* chooser = new VZChooseListVC;
    // The chooser may call back after this page is gone; the guarded pointer turns that call into
    // nothing.
    QPointer<VZClassListVC> self(this);
    chooser->chooseListBlock = [self](const VZConfigPtr& config) {
        if (self)
            self->chooseSource(config);
    };
    nav->pushViewController(chooser, true);
}

void VZClassListVC::chooseSource(const VZConfigPtr& config)
{
    m_pager.vzSconfig = config;
    // The choice is saved at once, so tabSource and the chooser's red mark agree; a null source
    // saves 0.
    KSUserDefaults::standard().setInteger(VZDefault_ComicListShow, config ? config->vzconfigId : 0);
    KSUserDefaults::standard().synchronize();
    m_pager.tmpClickNum = 0;
    // The next header request builds a bar for the new source.
    if (m_headview)
        m_headview->deleteLater();
    // deleteLater only deletes later, so the pointer is cleared now; the reload below then makes
    // categoryBar build a bar for the new source, opening on category 0.
    m_headview = nullptr;
    navLeftBtn->setText(config ? VZSourceFile::shownName(config->vzconfigName) : QString());
    collectionView->reloadData();
    m_header->beginRefreshing();
}

VZConfigPtr VZClassListVC::tabSource()
{
    KSUserDefaults& defaults = KSUserDefaults::standard();
    // A saved id that no installed source has gives null and falls through to the first installed
    // source, which is then saved so later reads agree with the button.
    if (VZConfigPtr saved = VZCommon::VZ_Class_GetOneServer(defaults.integerForKey(VZDefault_ComicListShow)))
        return saved;
    const QList<VZConfigPtr> installed = VZCommon::VZ_Class_GetSeverConfigArr();
    if (installed.isEmpty())
        return nullptr;
    defaults.setInteger(VZDefault_ComicListShow, installed.first()->vzconfigId);
    defaults.synchronize();
    return installed.first();
}

void VZClassListVC::VZ_Class_getData(qint64 index)
{
    // A false answer from the pager raises an error overlay, dismissed after 2 seconds, only when
    // VZDefault_ImportFileSuccess equals 1.
    if (!m_pager.VZ_Class_getData(index)
        && KSUserDefaults::standard().integerForKey(VZDefault_ImportFileSuccess) == 1) {
        KSStatusOverlay::showError(QStringLiteral("请点击左上角按钮，重新选择源！"));
        KSStatusOverlay::dismissWithDelay(2.0);
    }
}

void VZClassListVC::getNextData()
{
    // On false the footer is ended here, so it does not stay in its loading state.
    if (!m_pager.getNextData())
        m_footer->endRefreshing();
}

void VZClassListVC::didSelectItem(qint64 k)
{
    // Indices outside the current list, and a page with no navigation controller, open nothing.
    if (k < 0 || k >= m_pager.vzcomic_Arr.size())
        return;
    KSNavigationController* nav = navigationController();
    if (!nav)
        return;
    const VZListModelPtr& title = m_pager.vzcomic_Arr.at(k);
    const VZConfigPtr& config = m_pager.vzSconfig;
    VZRouter::openTitle(nav, title, config);
}
