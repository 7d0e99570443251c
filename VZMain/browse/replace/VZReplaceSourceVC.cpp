/*
 * Runs a name search across the sources of one kind and lists the matches. viewDidLoad fixes the
 * progress totals from the source census, builds the table and begins the refresh, whose action is
 * VZ_Class_getData. Each source's answer comes to searchAnswered, which appends the matches and
 * updates both counters, but only while m_receiver owns the search. When nothing can be asked,
 * endUnasked ends the refresh instead.
 */
#include "browse/replace/VZReplaceSourceVC.h"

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
#include "ui/KSNavigationController.h"
#include "ui/KSRefreshHeader.h"
#include "ui/KSTableView.h"

#include <QLabel>

VZReplaceSourceVC::VZReplaceSourceVC(QWidget* parent)
    : VZBaseViewController(parent)
    , m_receiver(this)
{
    // This is set in the constructor, so it is in place before the page is pushed.
    setHidesBottomBarWhenPushed(true);
}

VZReplaceSourceVC::~VZReplaceSourceVC()
{
    // Covers of the matches are not wanted once the page goes; the disk cache stays.
    KSImageLoader::shared().clearMemory();
}

bool VZReplaceSourceVC::isCurrentSource(const QString& searchUrlStr, const QString& rowDetailUrl)
{
    // The test is containment, not equality: a row is marked when its detail address appears
    // inside the address the user came from.
    return !searchUrlStr.isEmpty() && !rowDetailUrl.isEmpty() && searchUrlStr.contains(rowDetailUrl);
}

void VZReplaceSourceVC::viewDidLoad()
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

    // Fixed for the life of the page: the comic or the novel sources in the list.
    const VZSearchScope::Census census = VZSearchScope::census(isComic ? 1 : 3);
    m_progress = VZSearchProgress(census.all, false, census.silent);
    vzsearch_Arr.clear();
    // The receiver is claimed here and again before each search. viewWillAppear takes it back when
    // the page shows again, for example after a title opened on top of it.
    m_receiver.claim();

    tableView = new KSTableView(this);
    tableView->setRowHeight(120);
    tableView->setSectionHeaderHeight(0);
    tableView->setAlwaysBounceVertical(true);
    tableView->registerCell(VZSearchListTableCell::identifier(), [] { return new VZSearchListTableCell; });
    tableView->tableDataSource().numberOfRows = [this](int) { return int(vzsearch_Arr.size()); };
    tableView->tableDataSource().cellForRow = [this](KSTableView* table, const KSIndexPath& path) {
        auto* cell = static_cast<VZSearchListTableCell*>(
            table->dequeueReusableCell(VZSearchListTableCell::identifier(), path));
        const VZListModelPtr& title = vzsearch_Arr.at(path.row());
        cell->setVzlist_Model(title);
        cell->lblCurrentYuan->setVisible(isCurrentSource(searchUrlStr, title->vzcomic_Detail_Url));
        return static_cast<KSTableViewCell*>(cell);
    };
    tableView->tableDelegate().heightForRow = [](const KSIndexPath&) { return 120.0; };
    tableView->tableDelegate().didSelectRow = [this](const KSIndexPath& path) {
        tableView->deselectRow(path);
        didSelectRow(path.row());
    };
    tableView->show();
    m_empty = makeSearchEmptyView(tableView);

    m_header = KSRefreshHeader::headerWithRefreshingAction([this] { VZ_Class_getData(); });
    m_header->attach(tableView);
    layoutPage();
    m_header->beginRefreshing();
}

void VZReplaceSourceVC::viewWillAppear(bool animated)
{
    VZBaseViewController::viewWillAppear(animated);
    m_receiver.takeBack();
}

void VZReplaceSourceVC::resizeEvent(QResizeEvent* event)
{
    VZBaseViewController::resizeEvent(event);
    layoutPage();
}

void VZReplaceSourceVC::layoutPage()
{
    if (!tableView)
        return;
    const int top = navBarHeight();
    // The two labels split the 30-pixel strip under the bar. At a width of 400, the state text
    // spans 15 to 200 and the right-aligned percentage spans 200 to 385. The table fills the rest.
    loadStateLab->setGeometry(15, top, width() / 2 - 15, 30);
    progressNumLab->setGeometry(width() / 2, top, width() / 2 - 15, 30);
    tableView->setGeometry(0, top + 30, width(), height() - top - 30);
}

void VZReplaceSourceVC::VZ_Class_getData()
{
    // Everything from the previous search is cleared first, so a pull to refresh starts the list
    // and the counts from zero.
    m_progress.reset();
    vzsearch_Arr.clear();
    tableView->reloadData();
    m_empty->hide();
    m_receiver.claim();
    // asks is false when the census leaves no source to ask, and then the engine is not called at
    // all.
    const bool asks = !m_progress.nothingToAsk();
    if (asks)
        VZNetWork::VZ_Class_DefaultNetWork()->VZ_Class_GetReplaceSourceAllServerSearchText(
            searchText, isComic != 0);
    // The engine asks nobody without a name (it says so itself).
    if (!asks || searchText.isNull())
        QMetaObject::invokeMethod(this, &VZReplaceSourceVC::endUnasked, Qt::QueuedConnection);
}

// This is invoked queued, so it runs on a later turn of the event loop, after the refresh has
// begun. It ends that refresh and shows the counters. It shows the empty view only when the list
// is empty and no source could be asked.
void VZReplaceSourceVC::endUnasked()
{
    m_header->endRefreshing();
    m_progress.resultCount = vzsearch_Arr.size();
    showCounters();
    m_empty->setTitle(QStringLiteral("当前范围内没有可搜索的源"));
    m_empty->setVisible(vzsearch_Arr.isEmpty() && m_progress.nothingToAsk());
    m_empty->raise();
}

void VZReplaceSourceVC::showCounters()
{
    loadStateLab->setText(m_progress.countText());
    progressNumLab->setText(m_progress.progressText());
}

void VZReplaceSourceVC::searchAnswered(const VZListModelArr& arr, const VZNetErrorPtr& error)
{
    VZLoadFailure::log(lcVZBrowse, "search", error);
    // An answer that arrives while m_receiver does not own the search is logged above but
    // otherwise dropped.
    if (!m_receiver.owns())
        return;
    if (m_header)
        m_header->endRefreshing();
    vzsearch_Arr.append(arr);
    // The progress gets the running total of matches, not this answer's count, together with the
    // answer's error.
    m_progress.take(vzsearch_Arr.size(), error);
    showCounters();
    tableView->reloadData();
    showSearchEnd(m_empty, vzsearch_Arr.isEmpty() && m_progress.isComplete(), m_progress.failure());
}

void VZReplaceSourceVC::didSelectRow(qint64 row)
{
    // Out-of-range rows are ignored, and so are taps on a page outside a navigation controller.
    if (row < 0 || row >= vzsearch_Arr.size())
        return;
    KSNavigationController* nav = navigationController();
    if (!nav)
        return;
    const VZListModelPtr& title = vzsearch_Arr.at(row);
    // The match opens in its own source, found by its vzclassId, not in the source the user came
    // from.
    const VZConfigPtr config = VZCommon::VZ_Class_GetOneServer(title->vzclassId);
    VZRouter::openTitle(nav, title, config);
}
