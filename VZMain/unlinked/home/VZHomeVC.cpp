/*
 * Runs the home page as a table of two sections, each a single row whose cell hosts a fixed grid,
 * with the banner as the table header and a floating search button. A refresh header starts
 * VZ_Class_getData, which sends three requests (the banner and the two sections) tagged with a new
 * generation. Answers that carry an older generation are dropped. answered counts the rest down
 * and, on the last one, ends the refresh and reloads the table. Taps on grid places, banner covers
 * and "查看更多" push the search page or the section list.
 */
#include "unlinked/home/VZHomeVC.h"

#include "browse/search/VZSearchVC.h"
#include "data/VZCommon.h"
#include "engine/VZNetWork.h"
#include "records/VZClassItem.h"
#include "records/VZColumn.h"
#include "records/VZConfig.h"
#include "screenbase/VZLoadFailure.h"
#include "ui/KSDevice.h"
#include "ui/KSImage.h"
#include "ui/KSNavigationController.h"
#include "ui/KSRefreshHeader.h"
#include "ui/KSTableView.h"
#include "unlinked/common/VZUnlinkedLog.h"
#include "unlinked/home/VZHomeBanner.h"
#include "unlinked/home/VZHomeImgListCollectionCell.h"
#include "unlinked/home/VZHomeInListVC.h"
#include "unlinked/home/VZHomeTableCell.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace {

const QString kSectionHeaderId = QStringLiteral("VZHomeSectionHeader");
// A header is 50 high: its 40-point strip starts 10 below the top.
constexpr qreal kSectionHeaderHeight = 50;

// A section's header: its title on a 40-point strip and "查看更多" over the strip's right end.
class SectionHeader : public KSCollectionReusableView {
public:
    SectionHeader()
    {
        titleLab = new QLabel(this);
        titleLab->setTextFormat(Qt::PlainText);
        QFont bold = titleLab->font();
        bold.setPixelSize(19);
        bold.setBold(true);
        titleLab->setFont(bold);
        titleLab->setStyleSheet(QStringLiteral("color: black;"));
        moreBtn = new QPushButton(QStringLiteral("查看更多"), this);
        moreBtn->setFlat(true);
        moreBtn->setCursor(Qt::PointingHandCursor);
        moreBtn->setStyleSheet(
            QStringLiteral("QPushButton { border: none; background: transparent; color: grey;"
                           " font-size: 13px; padding: 10px 0 0 0; }"));
    }
    QLabel* titleLab;
    QPushButton* moreBtn;

protected:
    void resizeEvent(QResizeEvent*) override
    {
        // The title spans y 23 to 45. The button covers y 10 to 50 over the header's right 100
        // points, and its top padding pushes its text down.
        titleLab->setGeometry(6, 10 + 13, 160, 22);
        moreBtn->setGeometry(width() - 100, 10, 100, 40);
    }
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::white); }
};

}

VZHomeVC::VZHomeVC(QWidget* parent)
    : VZBaseViewController(parent)
{
}

VZHomeVC::~VZHomeVC() = default;

bool VZHomeVC::isUsableCover(const QString& address)
{
    return !address.isEmpty() && address != QLatin1String("null") && address != QLatin1String("(null)");
}

QList<VZListModelPtr> VZHomeVC::bannerTitles(const QList<VZListModelPtr>& answer)
{
    QList<VZListModelPtr> titles;
    // With 15 usable titles this takes indices 6 to 10. If index 8 has a null or "(null)" cover,
    // it takes 6, 7, 9, 10 and 11 instead.
    for (qsizetype i = BannerSkip; i < answer.size() && titles.size() < BannerCount; ++i) {
        if (answer.at(i) && isUsableCover(answer.at(i)->vzcomic_Img))
            titles.append(answer.at(i));
    }
    return titles;
}

qreal VZHomeVC::rowHeight(qreal screenWidth, bool pad)
{
    // Two rows of cells plus 10 points of spacing; for a cell 150 high the row is 310.
    return 2 * VZImgListCollectionCell::itemSize(screenWidth, pad).height() + 10;
}

const QList<VZListModelPtr>& VZHomeVC::sectionArr(int section) const
{
    // Any section other than 0 gives the second list, so callers check the range themselves.
    return section == 0 ? fstSectionArr : secSectionArr;
}

VZHomeBanner* VZHomeVC::headView()
{
    if (!m_headView) {
        m_headView = new VZHomeBanner;
        m_headView->setObjectName(QStringLiteral("headView"));
        // The banner has no parent and outlives nothing safely, so the tap callback holds a
        // guarded pointer and does nothing once the page is gone.
        QPointer<VZHomeVC> self(this);
        m_headView->clickItemOperationBlock = [self](int index) {
            if (self)
                self->bannerTapped(index);
        };
    }
    return m_headView;
}

void VZHomeVC::viewDidLoad()
{
    VZBaseViewController::viewDidLoad();
    navCustomView()->hide();
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // The two names set the number of sections in the table.
    titleArr = { QStringLiteral("男生最爱"), QStringLiteral("女生最爱") };
    homeConfig = VZCommon::VZ_Class_GetHomeComicListDic();

    VZ_Class_configTable();
    searchBtn = new QPushButton(this);
    searchBtn->setObjectName(QStringLiteral("searchBtn"));
    searchBtn->setFlat(true);
    searchBtn->setIcon(KSImage::named(QStringLiteral("search")));
    searchBtn->setIconSize(QSize(22, 22));
    searchBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; background: rgba(0, 0, 0, 60);"
                                            " border-radius: 18px; }"));
    connect(searchBtn, &QPushButton::clicked, this, [this] { searchClick(); });

    // The refresh is started only after the layout, so the first load runs with the table already
    // placed.
    m_header = KSRefreshHeader::headerWithRefreshingAction([this] { VZ_Class_getData(); });
    m_header->attach(tableView);
    layoutPage();
    m_header->beginRefreshing();
}

void VZHomeVC::VZ_Class_configTable()
{
    tableView = new KSTableView(this);
    tableView->setObjectName(QStringLiteral("tableView"));
    tableView->setShowsSeparators(false);
    tableView->setAlwaysBounceVertical(true);
    tableView->registerCell(VZHomeTableCell::identifier(), [] { return new VZHomeTableCell; });
    tableView->registerSupplementaryView(kSectionHeaderId, [] { return new SectionHeader; });
    tableView->tableDataSource().numberOfSections = [this] { return int(titleArr.size()); };
    tableView->tableDataSource().numberOfRows = [](int) { return 1; };
    tableView->tableDataSource().cellForRow = [this](KSTableView* table, const KSIndexPath& path) {
        auto* cell
            = static_cast<VZHomeTableCell*>(table->dequeueReusableCell(VZHomeTableCell::identifier(), path));
        // Rows are reused across sections, so every cellForRow reconfigures the grid for this
        // path.
        cell->setCollViewDataSourceAndDelegate(
            [this](HomeCollectionView* view) { configureGrid(view); }, path);
        return static_cast<KSTableViewCell*>(cell);
    };
    tableView->tableDelegate().heightForRow
        = [this](const KSIndexPath&) { return rowHeight(screenWidth(), KSDevice::isPad()); };
    tableView->tableDelegate().heightForHeader = [](int) { return kSectionHeaderHeight; };
    tableView->tableDelegate().heightForFooter = [](int) { return 0.0; };
    tableView->tableDelegate().viewForHeader = [this](KSTableView* table, int section) {
        auto* header
            = static_cast<SectionHeader*>(table->dequeueReusableSupplementaryView(kSectionHeaderId, section));
        header->titleLab->setText(section < titleArr.size() ? titleArr.at(section) : QString());
        // For example, section 1 gives tag 12, and lookAll subtracts the base again.
        const int tag = section + LookAllTagBase;
        // Headers are reused, so old connections are dropped first; otherwise one tap would open
        // every section this header has shown.
        header->moreBtn->disconnect();
        connect(header->moreBtn, &QPushButton::clicked, this, [this, tag] { lookAll(tag); });
        return static_cast<KSCollectionReusableView*>(header);
    };
    // A 6:11 banner with integer division: a width of 375 gives a height of 204.
    headView()->resize(screenWidth(), screenWidth() * 6 / 11);
    tableView->setTableHeaderView(headView());
}

void VZHomeVC::configureGrid(HomeCollectionView* view)
{
    // numberOfItems is unset only on a grid that has never been configured, so registration and
    // sizing happen once per grid. The callbacks below are replaced on every call.
    if (!view->dataSource().numberOfItems) {
        view->registerCell(
            VZHomeImgListCollectionCell::identifier(), [] { return new VZHomeImgListCollectionCell; });
        view->delegate().sizeForItem = [this](const KSIndexPath&) {
            return VZImgListCollectionCell::itemSize(screenWidth(), KSDevice::isPad());
        };
    }
    // The grid keeps its row: the section is read from it at every call.
    view->dataSource().numberOfItems = [](int) { return gridCellCount(KSDevice::isPad()); };
    view->dataSource().cellForItem = [this, view](KSCollectionView* grid, const KSIndexPath& path) {
        auto* cell = static_cast<VZHomeImgListCollectionCell*>(
            grid->dequeueReusableCell(VZHomeImgListCollectionCell::identifier(), path));
        const QList<VZListModelPtr>& titles = sectionArr(view->indexPath.section);
        // Places past the end of the section's list get null and show empty.
        cell->showTitle(path.item < titles.size() ? titles.at(path.item) : nullptr);
        return static_cast<KSCollectionViewCell*>(cell);
    };
    view->delegate().didSelectItem = [this, view](const KSIndexPath& path) {
        view->deselectItem(path);
        didSelectGridItem(view->indexPath.section, path.item);
    };
}

void VZHomeVC::layoutPage()
{
    if (!tableView)
        return;
    const int w = screenWidth();
    tableView->setGeometry(0, 0, w, screenHeight());
    // The header is set again only when the width has changed, so the table picks up its new
    // height.
    if (headView()->width() != w) {
        headView()->resize(w, w * 6 / 11);
        tableView->setTableHeaderView(headView());
    }
    // A 36-point button with 14 points to its right.
    searchBtn->setGeometry(w - 50, navBarTop(), 36, 36);
    searchBtn->raise();
}

void VZHomeVC::resizeEvent(QResizeEvent* event)
{
    VZBaseViewController::resizeEvent(event);
    layoutPage();
}

void VZHomeVC::VZ_Class_getData()
{
    // The new generation makes answers still on their way from an earlier refresh stale. The count
    // of 3 covers the banner and both sections.
    const quint64 generation = ++m_generation;
    m_pending = 3;
    vzconfig = homeConfig ? VZCommon::VZ_Class_TuijianGetOneServer(homeConfig->vzconfigId) : nullptr;
    const VZConfigPtr banner = VZCommon::VZ_Class_WeekGetOneServer(BannerSourceId);
    QString bannerUrl;
    qint64 bannerPage = 0;
    // The banner uses the first URL of the schedule source's column; without one, an empty URL and
    // page 0 are requested.
    if (banner && !banner->vzclass_Column->vzurl_Arr.isEmpty()) {
        bannerUrl = banner->vzclass_Column->vzurl_Arr.first()->vzurl_Str;
        bannerPage = banner->vzclass_Column->vzurl_Arr.first()->vzpageNum;
    }
    QPointer<VZHomeVC> self(this);
    VZNetWork* engine = VZNetWork::VZ_Class_DefaultNetWork();
    engine->VZ_Class_GetListUrl(bannerUrl, bannerPage, banner,
        [self, generation](const VZListModelArr& list, bool, const VZNetErrorPtr& error) {
            // The error is logged and the list, even an empty one, is still handed on, so the
            // pending count always goes down.
            VZLoadFailure::log(lcVZUnlinked, "home banner", error);
            if (self)
                self->takeBanner(generation, list);
        });
    const QString urls[2]
        = { homeConfig ? homeConfig->vzfst_Url : QString(), homeConfig ? homeConfig->vzfst_Url1 : QString() };
    for (int section = 0; section < 2; ++section) {
        // Each section requests page 1 of its URL from the home record.
        engine->VZ_Class_GetListUrl(urls[section], 1, vzconfig,
            [self, generation, section](const VZListModelArr& list, bool, const VZNetErrorPtr& error) {
                VZLoadFailure::log(lcVZUnlinked, "home section", error);
                if (self)
                    self->takeSection(generation, section, list);
            });
    }
}

void VZHomeVC::takeBanner(quint64 generation, const QList<VZListModelPtr>& answer)
{
    // Answers from a superseded refresh change nothing.
    if (generation != m_generation)
        return;
    dataArr = bannerTitles(answer);
    QStringList covers;
    // Covers keep dataArr's order, so a banner index is also an index into dataArr in
    // bannerTapped.
    for (const VZListModelPtr& title : std::as_const(dataArr))
        covers.append(title->vzcomic_Img);
    headView()->setImageURLStringsGroup(covers);
    answered(generation);
}

void VZHomeVC::takeSection(quint64 generation, int section, const QList<VZListModelPtr>& answer)
{
    if (generation != m_generation)
        return;
    (section == 0 ? fstSectionArr : secSectionArr) = answer;
    answered(generation);
}

void VZHomeVC::answered(quint64 generation)
{
    // Only the last answer of the current generation, where the count goes from 1 to 0, ends the
    // refresh and reloads.
    if (generation != m_generation || --m_pending > 0)
        return;
    m_header->endRefreshing();
    tableView->reloadData();
}

void VZHomeVC::pushSearch(const QString& keyword)
{
    KSNavigationController* nav = navigationController();
    if (!nav)
        return;
    auto* search = new VZSearchVC;
    search->setSearchText(keyword);
    search->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(search, true);
}

void VZHomeVC::didSelectGridItem(int section, int item)
{
    const QList<VZListModelPtr>& titles = sectionArr(section);
    // An empty place of the grid has no title to search for.
    if (section < 0 || section > 1 || item < 0 || item >= titles.size())
        return;
    // Grid titles are searched by their filtered name, while banner taps search the raw name.
    pushSearch(VZCommon::filterStr(titles.at(item)->vzcomic_Name));
}

void VZHomeVC::bannerTapped(int index)
{
    if (index < 0 || index >= dataArr.size())
        return;
    pushSearch(dataArr.at(index)->vzcomic_Name);
}

void VZHomeVC::lookAll(int tag)
{
    const int section = tag - LookAllTagBase;
    KSNavigationController* nav = navigationController();
    if (section < 0 || section >= titleArr.size() || !nav)
        return;
    auto* list = new VZHomeInListVC;
    list->setTitle(titleArr.at(section));
    // The opened page gets the section's list as it is now; a later refresh does not change it.
    list->vzdataArr = sectionArr(section);
    nav->pushViewController(list, true);
}

void VZHomeVC::searchClick()
{
    VZ_Class_SearchComic();
}
