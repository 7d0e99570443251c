/*
 * Runs a keyword search and shows the results in a table under two counter labels. viewDidLoad
 * counts the scope's sources into m_progress, builds the table, the pull-down header and, for one
 * source, a load-more footer, then starts the header. The header's action, VZ_Class_getData,
 * clears the list, claims the engine's receiver and asks the sources. Each answer reaches
 * searchAnswered, which appends to vzsearch_Arr, updates m_progress and decides on the empty
 * state. When nothing is asked, endUnasked ends the refresh instead.
 */
#include "browse/search/VZSearchVC.h"
#include "screenbase/VZPrompts.h"

#include "browse/VZBrowseLog.h"
#include "browse/detail/VZNewDetailViewC.h"
#include "browse/search/VZSearchEmptyView.h"
#include "browse/search/VZSearchListTableCell.h"
#include "browse/search/VZSearchScope.h"
#include "data/VZCommon.h"
#include "net/KSImageLoader.h"
#include "screenbase/VZLoadFailure.h"
#include "screenbase/VZRouter.h"
#include "ui/KSEmptyStateView.h"
#include "ui/KSLoadMoreFooter.h"
#include "ui/KSNavigationController.h"
#include "ui/KSRefreshHeader.h"
#include "ui/KSTableView.h"

#include <QLabel>

VZSearchVC::VZSearchVC(QWidget* parent)
    : VZBaseViewController(parent)
    , m_receiver(this)
{
    setHidesBottomBarWhenPushed(true);
}

VZSearchVC::~VZSearchVC()
{
    // Covers of the results are not wanted once the page goes; the disk cache stays.
    KSImageLoader::shared().clearMemory();
}

bool VZSearchVC::isOneSource() const
{
    // A null searchSConfig or a scope record gives false.
    return VZSearchScope::isOneSource(searchSConfig.get());
}

void VZSearchVC::viewDidLoad()
{
    VZBaseViewController::viewDidLoad();
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    titleLab()->setText(searchText);

    loadStateLab = new QLabel(QStringLiteral("搜索中..."), this);
    progressNumLab = new QLabel(QStringLiteral("总进度：0.00%"), this);
    progressNumLab->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QLabel* label : { loadStateLab, progressNumLab }) {
        label->setTextFormat(Qt::PlainText);
        label->setStyleSheet(QStringLiteral("color: grey; font-size: 13px;"));
        label->show();
    }

    // A null record searches all sources (type 0); for one source the type is unused.
    const qint64 scope = searchSConfig && !isOneSource() ? searchSConfig->vzsearchType : 0;
    const VZSearchScope::Census census
        = isOneSource() ? VZSearchScope::census(*searchSConfig) : VZSearchScope::census(scope);
    // Counted once per page: reset() clears the answers but never counts the sources again.
    m_progress = VZSearchProgress(census.all, isOneSource(), census.silent);
    vzsearch_Arr.clear();
    m_receiver.claim();

    tableView = new KSTableView(this);
    tableView->setRowHeight(120);
    tableView->setSectionHeaderHeight(0);
    tableView->setAlwaysBounceVertical(true);
    tableView->registerCell(VZSearchListTableCell::identifier(), [] { return new VZSearchListTableCell; });
    // Reads vzsearch_Arr directly, so each change to the list must be followed by reloadData.
    tableView->tableDataSource().numberOfRows = [this](int) { return int(vzsearch_Arr.size()); };
    tableView->tableDataSource().cellForRow = [this](KSTableView* table, const KSIndexPath& path) {
        auto* cell = static_cast<VZSearchListTableCell*>(
            table->dequeueReusableCell(VZSearchListTableCell::identifier(), path));
        cell->setVzlist_Model(vzsearch_Arr.at(path.row()));
        return static_cast<KSTableViewCell*>(cell);
    };
    // Matches setRowHeight; the cell derives its cover size from this height.
    tableView->tableDelegate().heightForRow = [](const KSIndexPath&) { return 120.0; };
    tableView->tableDelegate().didSelectRow = [this](const KSIndexPath& path) {
        tableView->deselectRow(path);
        didSelectRow(path.row());
    };
    tableView->show();
    m_empty = makeSearchEmptyView(tableView);

    // Both pulling down and the first load start a search through this action.
    m_header = KSRefreshHeader::headerWithRefreshingAction([this] { VZ_Class_getData(); });
    m_header->attach(tableView);
    if (isOneSource()) {
        // Only one source pages; elsewhere m_footer stays null, which endUnasked and
        // searchAnswered check for.
        m_footer = KSLoadMoreFooter::footerWithRefreshingAction([this] { VZ_Class_getOneMoreData(); });
        m_footer->attach(tableView);
    }
    layoutPage();
    // Starts the first search.
    m_header->beginRefreshing();
}

void VZSearchVC::viewWillAppear(bool animated)
{
    VZBaseViewController::viewWillAppear(animated);
    // Another search page may have taken the engine; that page's answers are dropped here until
    // this page claims again.
    m_receiver.takeBack();
    VZPrompts::configRemind();
}

void VZSearchVC::resizeEvent(QResizeEvent* event)
{
    VZBaseViewController::resizeEvent(event);
    layoutPage();
}

void VZSearchVC::layoutPage()
{
    if (!tableView)
        return;
    const int top = navBarHeight();
    loadStateLab->setGeometry(15, top, width() / 2 - 15, 30);
    progressNumLab->setGeometry(width() / 2, top, width() / 2 - 15, 30);
    tableView->setGeometry(0, top + 30, width(), height() - top - 30);
}

void VZSearchVC::VZ_Class_getData()
{
    m_progress.reset();
    vzsearch_Arr.clear();
    m_empty->hide();
    // Claimed before asking, so the answers that follow count as this page's own.
    m_receiver.claim();
    VZNetWork* engine = VZNetWork::VZ_Class_DefaultNetWork();
    const bool asks = !m_progress.nothingToAsk();
    if (isOneSource()) {
        // A footer that said "no more" after the last search can load again.
        m_footer->resetNoMoreData();
        m_footer->endRefreshing();
        // Paging starts at the source's own page number; VZ_Class_getOneMoreData goes on from
        // here.
        loadOnePageNum = searchSConfig->vzsearch_Column->vzpageNum;
        if (asks)
            engine->VZ_Class_GetOneSeverSearchTextNoAddQueue(
                searchText, searchSConfig, false, loadOnePageNum);
    } else if (asks) {
        engine->VZ_Class_GetAllServerSearchText(searchText, searchSConfig ? searchSConfig->vzsearchType : 0);
    }
    // The engine asks nobody without a keyword (it says so itself).
    if (!asks || searchText.isNull())
        QMetaObject::invokeMethod(this, &VZSearchVC::endUnasked, Qt::QueuedConnection);
}

void VZSearchVC::endUnasked()
{
    m_header->endRefreshing();
    if (m_footer)
        m_footer->endRefreshingWithNoMoreData();
    // Set directly, because take() is never called when no source answers.
    m_progress.resultCount = vzsearch_Arr.size();
    showCounters();
    m_empty->setTitle(
        isOneSource() ? QStringLiteral("该源不支持搜索") : QStringLiteral("当前范围内没有可搜索的源"));
    // An empty keyword with askable sources keeps the view hidden; only a scope with nothing to
    // ask shows this title.
    m_empty->setVisible(vzsearch_Arr.isEmpty() && m_progress.nothingToAsk());
    m_empty->raise();
    tableView->reloadData();
}

void VZSearchVC::showCounters()
{
    loadStateLab->setText(m_progress.countText());
    progressNumLab->setText(m_progress.progressText());
}

void VZSearchVC::VZ_Class_getOneMoreData()
{
    if (!isOneSource())
        return;
    // No source can be asked, so the footer reports no more pages at once.
    if (m_progress.nothingToAsk()) {
        m_footer->endRefreshingWithNoMoreData();
        return;
    }
    m_receiver.claim();
    // Reset per page, so the progress reads 0% until this page answers.
    m_progress.reset();
    ++loadOnePageNum;
    VZNetWork::VZ_Class_DefaultNetWork()->VZ_Class_GetOneSeverSearchTextNoAddQueue(
        searchText, searchSConfig, false, loadOnePageNum);
}

void VZSearchVC::searchAnswered(const VZListModelArr& arr, const VZNetErrorPtr& error)
{
    // Logged before the ownership check, so another search's failures are logged too.
    VZLoadFailure::log(lcVZBrowse, "search", error);
    if (!m_receiver.owns())
        return;
    if (m_header)
        m_header->endRefreshing();
    if (isOneSource() && m_footer) {
        // An empty page means the source has no more pages.
        if (arr.isEmpty())
            m_footer->endRefreshingWithNoMoreData();
        else
            m_footer->endRefreshing();
    }
    vzsearch_Arr.append(arr);
    // Passes the total length, so the counter shows all results rather than this answer's count.
    m_progress.take(vzsearch_Arr.size(), error);
    showCounters();
    tableView->reloadData();
    // Shown only when the list is empty and every askable source has answered; the failure is null
    // once any source answered without an error.
    showSearchEnd(m_empty, vzsearch_Arr.isEmpty() && m_progress.isComplete(), m_progress.failure());
}

void VZSearchVC::didSelectRow(qint64 row)
{
    if (row < 0 || row >= vzsearch_Arr.size())
        return;
    KSNavigationController* nav = navigationController();
    if (!nav)
        return;
    const VZListModelPtr& title = vzsearch_Arr.at(row);
    // firstWithId gives null when no installed source has this id.
    const VZConfigPtr config = VZCommon::VZ_Class_GetOneServer(title->vzclassId);
    VZRouter::openTitle(nav, title, config);
}
