/*
 * Shows one source's category titles in a grid fed by a VZClassListPager member. The pager holds
 * the source config, the title list and the click counter. Its listChanged and headerEnded signals
 * drive the grid reload and the end of the refresh animation. Pulling the header asks the pager
 * for data at its counter, and a tap opens the title through the router with the pager's current
 * config.
 */
#include "unlinked/video/VZVideoClassVC.h"

#include "browse/category/VZImgListCollectionCell.h"
#include "browse/detail/VZNewDetailViewC.h"
#include "data/VZCommon.h"
#include "data/VZSourceFile.h"
#include "screenbase/VZRouter.h"
#include "ui/KSCollectionView.h"
#include "ui/KSImage.h"
#include "ui/KSNavigationController.h"
#include "ui/KSRefreshHeader.h"

#include <QLabel>
#include <QPushButton>

VZVideoClassVC::VZVideoClassVC(QWidget* parent)
    : VZBaseViewController(parent)
{
    // Titles keep the page's source whatever the answer carried: it is what the video page and
    // the favourites look their source up by.
    m_pager.stampsSourceId = true;
}

void VZVideoClassVC::viewDidLoad()
{
    VZBaseViewController::viewDidLoad();
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // The config is looked up before the title is set, so with no config the title stays empty.
    m_pager.vzSconfig = VZCommon::VZ_Class_GetOneServer(SourceId);
    m_pager.vzcomic_Arr.clear();
    titleLab()->setText(
        m_pager.vzSconfig ? VZSourceFile::shownName(m_pager.vzSconfig->vzconfigName) : QString());

    searchBtn = new QPushButton(navCustomView());
    searchBtn->setObjectName(QStringLiteral("searchBtn"));
    searchBtn->setFlat(true);
    searchBtn->setIcon(KSImage::named(QStringLiteral("search")));
    searchBtn->setIconSize(QSize(22, 22));
    searchBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    connect(searchBtn, &QPushButton::clicked, this, [this] { VZ_Class_SearchComic(); });

    configureGrid();
    // Both signals are connected before beginRefreshing below, so the results of the first load
    // reach the grid and the header.
    connect(&m_pager, &VZClassListPager::listChanged, this, [this] { collection_V->reloadData(); });
    connect(&m_pager, &VZClassListPager::headerEnded, this, [this] { m_header->endRefreshing(); });
    m_pager.tmpClickNum = 0;
    // The action reads tmpClickNum on every pull, not just the zero it was reset to here.
    m_header = KSRefreshHeader::headerWithRefreshingAction([this] { VZ_Class_getData(m_pager.tmpClickNum); });
    m_header->attach(collection_V);
    layoutPage();
    // The grid is created after the bar, so the bar with its search button is raised to stay on
    // top of it.
    navCustomView()->raise();
    // The first load starts only once the action, the attachment and the layout are all in place.
    m_header->beginRefreshing();
}

void VZVideoClassVC::configureGrid()
{
    collection_V = new KSCollectionView(this);
    collection_V->setObjectName(QStringLiteral("collection_V"));
    VZImgListCollectionCell::configureCategoryGrid(
        collection_V, [this]() -> const QList<VZListModelPtr>& { return m_pager.vzcomic_Arr; },
        [this](qint64 k) { didSelectItem(k); });
}

void VZVideoClassVC::layoutPage()
{
    // A resize can come before viewDidLoad, and the search button and grid exist only after it.
    if (!collection_V)
        return;
    layoutNavCustomView();
    const int w = screenWidth();
    const int bar = navBarHeight();
    // The search button is a 44-point square whose right edge sits 10 points in from the screen
    // edge (w - 54 + 44 = w - 10).
    searchBtn->setGeometry(w - 54, navBarTop(), 44, 44);
    collection_V->setGeometry(0, bar, w, qMax(0, screenHeight() - bar));
}

void VZVideoClassVC::resizeEvent(QResizeEvent* event)
{
    VZBaseViewController::resizeEvent(event);
    layoutPage();
}

void VZVideoClassVC::viewWillAppear(bool animated)
{
    VZBaseViewController::viewWillAppear(animated);
    // The config is fetched again each time the page shows, so later taps use the current config.
    // The title list is not reloaded here.
    m_pager.vzSconfig = VZCommon::VZ_Class_GetOneServer(SourceId);
    layoutPage();
}

void VZVideoClassVC::VZ_Class_getData(qint64 index)
{
    m_pager.VZ_Class_getData(index);
}

void VZVideoClassVC::getNextData()
{
    m_pager.getNextData();
}

void VZVideoClassVC::didSelectItem(qint64 k)
{
    KSNavigationController* nav = navigationController();
    // An out-of-range index, or a page not in a navigation stack, is ignored.
    if (k < 0 || k >= m_pager.vzcomic_Arr.size() || !nav)
        return;
    const VZListModelPtr title = m_pager.vzcomic_Arr.at(k);
    const VZConfigPtr config = m_pager.vzSconfig;
    VZRouter::openTitle(nav, title, config);
}
