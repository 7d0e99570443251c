/*
 * Builds the rankings page: a 100-wide list of ranking names with a content table beside it that
 * VZRankDataSource fills. configServer reads the stored provider, fetches that provider's ranking
 * source and turns its column entries into the names. The selected row index is also passed to the
 * data source as its week type, so a tap switches the right list to that ranking and refreshes it.
 * A provider change re-runs configServer and hands the new source to the data source.
 */
#include "unlinked/ranking/VZRankingVC.h"

#include "data/VZCommon.h"
#include "data/VZDefaults.h"
#include "records/VZClassItem.h"
#include "records/VZColumn.h"
#include "store/KSUserDefaults.h"
#include "ui/KSTableView.h"
#include "unlinked/ranking/VZRankDataSource.h"
#include "unlinked/ranking/VZRankTitleTableCell.h"

namespace {

// Sets both the Window and Base roles, so plain widgets and table viewports alike take the colour.
void paintWhite(QWidget* widget, const QColor& colour = Qt::white)
{
    widget->setAutoFillBackground(true);
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, colour);
    pal.setColor(QPalette::Base, colour);
    widget->setPalette(pal);
}

}

VZRankingVC::VZRankingVC(QWidget* parent)
    : VZBaseViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
}

qint64 VZRankingVC::rankingSourceId(qint64 provider)
{
    return provider == 1 ? 1000001 : 1100001;
}

void VZRankingVC::viewDidLoad()
{
    VZBaseViewController::viewDidLoad();
    // A page of the update screen, whose bar is the screen's own.
    navCustomView()->hide();
    paintWhite(this);
    selectIndex = 0;

    m_tableView = new KSTableView(this);
    paintWhite(m_tableView, QColor(0xF5, 0xF5, 0xF5));
    m_tableView->setSectionHeaderHeight(0);
    m_tableView->setShowsSeparators(false);
    m_tableView->setShowsScrollIndicators(false);
    m_tableView->registerCell(VZRankTitleTableCell::identifier(), [] { return new VZRankTitleTableCell; });
    m_tableView->tableDataSource().numberOfRows = [this](int) { return int(titleArr.size()); };
    m_tableView->tableDataSource().cellForRow = [this](KSTableView* table, const KSIndexPath& path) {
        auto* cell = static_cast<VZRankTitleTableCell*>(
            table->dequeueReusableCell(VZRankTitleTableCell::identifier(), path));
        // A missing name comes back from value() as an empty string, and only the row equal to
        // selectIndex is drawn with the pill.
        cell->setTitle(titleArr.value(path.row()), path.row() == selectIndex);
        return static_cast<KSTableViewCell*>(cell);
    };
    m_tableView->tableDelegate().heightForRow = [](const KSIndexPath&) { return nameRowHeight; };
    m_tableView->tableDelegate().didSelectRow
        = [this](const KSIndexPath& path) { didSelectRanking(path.row()); };

    m_contentTableView = new KSTableView(this);
    paintWhite(m_contentTableView);
    layoutPage();

    // m_tableView must already exist here, or configServer skips its reloadData and the name list
    // stays empty.
    configServer();
    m_rankSource = new VZRankDataSource(this);
    // Starts on ranking 0, matching selectIndex.
    m_rankSource->setWeekType(0);
    m_rankSource->setVzconfig(vzconfig);
    m_rankSource->configTableView(m_contentTableView);
}

void VZRankingVC::configServer()
{
    vzconfig = VZCommon::VZ_Class_WeekGetOneServer(
        rankingSourceId(KSUserDefaults::standard().integerForKey(VZDefault_ChooseRankType)));
    titleArr.clear();
    if (vzconfig && vzconfig->vzclass_Column) {
        // A null entry keeps its slot as an empty name, so row numbers still match the source's
        // positions.
        for (const VZClassItemPtr& item : std::as_const(vzconfig->vzclass_Column->vzurl_Arr))
            titleArr.append(item ? item->vzname_Str : QString());
    }
    if (m_tableView)
        m_tableView->reloadData();
}

void VZRankingVC::reloadServerConfig()
{
    configServer();
    if (!m_rankSource)
        return;
    // The position stays; a source with fewer rankings shows an empty list there.
    m_rankSource->setVzconfig(vzconfig);
    m_rankSource->reloadData();
}

void VZRankingVC::didSelectRanking(qint64 row)
{
    if (row < 0 || row >= titleArr.size() || !m_rankSource)
        return;
    selectIndex = row;
    m_rankSource->setWeekType(row);
    m_rankSource->beginRefreshing();
    // Reloading the names moves the pill to the tapped row.
    m_tableView->reloadData();
}

void VZRankingVC::resizeEvent(QResizeEvent* event)
{
    VZBaseViewController::resizeEvent(event);
    layoutPage();
}

void VZRankingVC::layoutPage()
{
    // resizeEvent can arrive before viewDidLoad has built the tables.
    if (!m_tableView)
        return;
    m_tableView->setGeometry(0, 0, nameListWidth, height());
    m_contentTableView->setGeometry(nameListWidth, 0, qMax(0, width() - nameListWidth), height());
}
