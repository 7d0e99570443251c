/*
 * Tests the change-of-source page: its current-source rule, opening it from a comic detail page
 * and from the novel reader, a scope with no sources, a failing site, and searching again. The
 * fixture server gets the browse and tube site routes once. Before each test, `init` resets the
 * device kind, the database file and the installed sources, so the source counts the tests expect
 * hold every time. The helpers find a row by its detail address, read a row's current-source
 * label, and wait until the covers have loaded. Each test drives the page through its public
 * members and then compares its list and its progress and result labels.
 */
#include "../readers/novel/NovelSite.h"
#include "../readers/video/TubeSite.h"
#include "BrowseSites.h"
#include "TestHome.h"
#include "TestScreens.h"
#include "browse/detail/VZDetailChapterListViewC.h"
#include "browse/detail/VZNewDetailViewC.h"
#include "browse/replace/VZReplaceSourceVC.h"
#include "browse/search/VZSearchListTableCell.h"
#include "data/VZDataBase.h"
#include "net/KSImageLoader.h"
#include "net/KSImageView.h"
#include "screenbase/VZRouter.h"
#include "shell/VZAppRouter.h"
#include "ui/KSEmptyStateView.h"
#include "ui/KSRefreshHeader.h"
#include "ui/KSTableView.h"

#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds a bare list entry from the given name, detail address, source id and type; the tests pass
// type 0 for the comic title and 2 for the novel title.
VZListModelPtr titleOf(const QString& name, const QString& detailUrl, qint64 sourceId, qint64 type)
{
    auto t = std::make_shared<VZListModel>();
    t->vzcomic_Name = name;
    t->vzcomic_Detail_Url = detailUrl;
    t->vzclassId = sourceId;
    t->type = type;
    return t;
}

// The row showing the title at `detailUrl`, or -1.
int rowOf(VZReplaceSourceVC* page, const QString& detailUrl)
{
    // Linear scan with exact string comparison; the first equal row wins.
    for (int i = 0; i < page->vzsearch_Arr.size(); ++i)
        if (page->vzsearch_Arr.at(i)->vzcomic_Detail_Url == detailUrl)
            return i;
    return -1;
}

// Reads the current-source label of one row; a row that yields no search cell counts as unmarked.
bool marked(VZReplaceSourceVC* page, int row)
{
    // The row is scrolled to the top without animation and laid out first, so that `cellForRow`
    // has a cell to return for it.
    page->tableView->scrollToRow({ 0, row }, KSTableView::ScrollPosition::Top, false);
    page->tableView->layoutIfNeeded();
    auto* cell = qobject_cast<VZSearchListTableCell*>(page->tableView->cellForRow({ 0, row }));
    // Visibility is taken relative to the cell, so it reflects only the label's own state inside
    // its row.
    return cell && cell->lblCurrentYuan->isVisibleTo(cell);
}

// Polled by QTRY before the screenshot: true once every visible cell is a search cell whose image
// view has reached Loaded.
bool coversShown(VZReplaceSourceVC* page)
{
    const QList<KSCollectionViewCell*> cells = page->tableView->visibleCells();
    for (KSCollectionViewCell* cell : cells) {
        auto* row = qobject_cast<VZSearchListTableCell*>(cell);
        if (!row || row->imgView->state() != KSImageView::State::Loaded)
            return false;
    }
    // An empty visible list gives false, so a table that has not laid out any rows yet never
    // passes.
    return !cells.isEmpty();
}

// The change-of-source page looking for a novel, shown in window.
VZReplaceSourceVC* showNovelSearch(KSWindow& window, const QString& name)
{
    auto* page = new VZReplaceSourceVC;
    // No search method is called afterwards; the tests only wait on the page's labels once it is
    // shown, so showing the page starts its search.
    page->setSearchText(name);
    page->setIsComic(false);
    window.setRootViewController(new KSNavigationController(page));
    window.makeKeyAndVisible();
    return page;
}

} // namespace

// Each test builds its own window and page; the router, home and server live for the whole run.
class tst_replace_source : public QObject {
    Q_OBJECT
    // The application's routes: a tap opens the screen the running application opens.
    VZRouter m_router { VZAppRoutes() };
    TestHome m_home;
    // One server carries both the browse site and the tube site routes.
    fixture::Server m_server;

private slots:
    void initTestCase()
    {
        // A server that is not listening would make every later request fail, so the run stops
        // here.
        QVERIFY(m_server.isListening());
        browsesite::addRoutes(m_server);
        tubesite::addRoutes(m_server);
    }
    void init()
    {
        // Phone layout is set on every test; the screenshot below is named for it.
        KSDevice::setKind(KSDevice::Kind::Phone);
        // Removing the database file keeps one test's stored titles out of the next.
        QFile::remove(VZDataBase::VZ_Class_DocumentDirPath());
        browsesite::uninstallAll();
        // Four comic sources (one matching under its own address, one under another, one without a
        // match, one whose search page is missing) and two novel sources; a video source too.
        browsesite::install(m_server, { "comic", "novel" });
        tubesite::install(m_server, { "swapa", "swapb", "swapc", "swapn", "one" });
    }

    void currentSourceMark_data()
    {
        // The rows show that the rule is not plain equality. A search address that contains the
        // row's address plus a query still marks the row. An empty address on either side never
        // does.
        QTest::addColumn<QString>("searchUrl");
        QTest::addColumn<QString>("rowUrl");
        QTest::addColumn<bool>("mark");
        QTest::newRow("same address") << "http://a/book/1.html"
                                      << "http://a/book/1.html" << true;
        QTest::newRow("row address inside") << "http://a/book/1.html?p=2"
                                            << "http://a/book/1.html" << true;
        QTest::newRow("another address") << "http://a/book/1.html"
                                         << "http://a/book/2.html" << false;
        QTest::newRow("empty row address") << "http://a/book/1.html"
                                           << "" << false;
        QTest::newRow("empty own address") << ""
                                           << "http://a/book/1.html" << false;
    }
    void currentSourceMark()
    {
        QFETCH(QString, searchUrl);
        QFETCH(QString, rowUrl);
        QFETCH(bool, mark);
        // `isCurrentSource` is static, so no page is built for this test.
        QCOMPARE(VZReplaceSourceVC::isCurrentSource(searchUrl, rowUrl), mark);
    }

    // From a comic's detail page: every comic source answers, the exact-name matches are listed,
    // the title's own row is marked, and a match opens in its own source above this page.
    void fromComicDetailPage()
    {
        auto window = std::make_unique<KSWindow>();
        // A plain root controller sits below the detail page, which puts the detail page at index
        // 1 of the stack; the last check relies on that.
        auto* nav = new KSNavigationController(new KSViewController);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        const QString ownUrl = m_server.url("/shelf/book/1.html");
        auto* detail = VZNewDetailViewC::open(
            nav, titleOf("星海旅人（重制）", ownUrl, 9311, 0), VZCommon::VZ_Class_GetOneServer(9311));
        // The detail page must finish loading before `replaceSource` pushes the change-of-source
        // page.
        QTRY_VERIFY_WITH_TIMEOUT(!detail->isLoading(), 10000);
        detail->replaceSource();
        auto* page = qobject_cast<VZReplaceSourceVC*>(nav->topViewController());
        QVERIFY(page);
        // `isComic` is a qint64 flag: 1 from a comic, 0 from the novel reader.
        QCOMPARE(page->isComic, qint64(1));
        QCOMPARE(page->searchText, QStringLiteral("星海旅人"));
        QCOMPARE(page->titleLab()->text(), QStringLiteral("星海旅人"));
        // All four comic sources are counted, including the one with no match and the one whose
        // search page is missing.
        QCOMPARE(page->progress().searchAllCount, qint64(4));
        QTRY_COMPARE_WITH_TIMEOUT(page->progressNumLab->text(), QStringLiteral("总进度：100.00%"), 10000);
        // Only two sources find the title: the one at its own address and the one at another
        // address.
        QCOMPARE(page->loadStateLab->text(), QStringLiteral("共2个结果"));
        QCOMPARE(page->vzsearch_Arr.size(), 2);
        const int own = rowOf(page, ownUrl);
        const int other = rowOf(page, m_server.url("/shelf/book/2.html"));
        QVERIFY(own >= 0 && other >= 0);
        QVERIFY(marked(page, own));
        QVERIFY(!marked(page, other));
        // The other row keeps that source's full name, season suffix included.
        QCOMPARE(page->vzsearch_Arr.at(other)->vzcomic_Name, QStringLiteral("星海旅人（第二季）"));
        QTRY_VERIFY_WITH_TIMEOUT(coversShown(page), 10000);
        grabScreen(window.get(), QStringLiteral("change-of-source-phone"));

        // Choosing the unmarked row opens a new detail page on that row's source, 9411, and its
        // chapter list loads from it.
        page->didSelectRow(other);
        auto* opened = qobject_cast<VZNewDetailViewC*>(nav->topViewController());
        QVERIFY(opened && opened != detail);
        QCOMPARE(opened->vzSconfig()->vzconfigId, qint64(9411));
        QTRY_COMPARE_WITH_TIMEOUT(opened->chapterVc()->vzchapter_Arr.size(), 12, 10000);

        // Popping back shows the page with its list unchanged; the original detail page keeps its
        // own address and its place at index 1.
        nav->popViewController(false);
        QCOMPARE(nav->topViewController(), page);
        QCOMPARE(page->vzsearch_Arr.size(), 2);
        QCOMPARE(detail->vzlist_Model()->vzcomic_Detail_Url, ownUrl);
        QCOMPARE(nav->viewControllers().at(1), detail);
    }

    // From the novel reader: the novel sources are searched and counted.
    void fromNovelReader()
    {
        noveltest::freshSettings();
        // The installs from `init` are repeated after the settings are reset.
        browsesite::install(m_server, { "comic", "novel" });
        tubesite::install(m_server, { "swapa", "swapb", "swapc", "swapn", "one" });
        const QString ownUrl = m_server.url("/shelf/novel/book/1.html");
        // A reader on source 9314 with a type-2 title, opened at chapter 0.
        noveltest::Reader r(noveltest::source(m_server), titleOf("海底两万里", ownUrl, 9314, 2),
            noveltest::chapters(m_server), 0);
        QVERIFY(r.shown());
        r.reader->replaceSourceClick();
        auto* page = qobject_cast<VZReplaceSourceVC*>(r.nav->topViewController());
        QVERIFY(page);
        QCOMPARE(page->isComic, qint64(0));
        QCOMPARE(page->progress().searchAllCount, qint64(2));
        QTRY_COMPARE_WITH_TIMEOUT(page->progressNumLab->text(), QStringLiteral("总进度：100.00%"), 10000);
        QCOMPARE(page->loadStateLab->text(), QStringLiteral("共2个结果"));
        const int own = rowOf(page, ownUrl);
        // This row's address is the reader's own address plus a query. It stays unmarked, whereas
        // a search address carrying a query does mark its row, so containment only counts in one
        // direction.
        const int other = rowOf(page, m_server.url("/shelf/novel/book/1.html?from=swap"));
        QVERIFY(own >= 0 && other >= 0);
        QVERIFY(marked(page, own));
        QVERIFY(!marked(page, other));

        page->didSelectRow(other);
        auto* opened = qobject_cast<VZNewDetailViewC*>(r.nav->topViewController());
        QVERIFY(opened);
        QCOMPARE(opened->vzSconfig()->vzconfigId, qint64(9415));
        // The opened detail shows the other source's name for the title, with its own suffix.
        QCOMPARE(opened->vzlist_Model()->vzcomic_Name, QStringLiteral("海底两万里[全本]"));
    }

    // No novel source installed: nobody is asked and the search ends at once, empty.
    void noSourceOfTheKind()
    {
        browsesite::uninstallAll();
        // Only comic sources remain, so a novel search has no source to ask.
        browsesite::install(m_server, { "comic" });
        auto window = std::make_unique<KSWindow>();
        VZReplaceSourceVC* page = showNovelSearch(*window, QStringLiteral("海底两万里"));
        QTRY_VERIFY(!page->refreshHeader()->isRefreshing());
        QCOMPARE(page->progress().searchAllCount, qint64(0));
        QVERIFY(page->vzsearch_Arr.isEmpty());
        // With zero sources the progress still reads 100.00% and the result count reads 0.
        QCOMPARE(page->progressNumLab->text(), QStringLiteral("总进度：100.00%"));
        QCOMPARE(page->loadStateLab->text(), QStringLiteral("共0个结果"));
        QVERIFY(page->emptyView()->isVisible());
    }

    // The one novel source's site has nothing at all: the page says the site failed, not that
    // nothing was found, and the failure reaches the log.
    void everySourceFails()
    {
        // An empty temporary folder serves as the site root, so every path on this server answers
        // 404.
        QTemporaryDir nothing;
        fixture::Server empty(nothing.path());
        QVERIFY(empty.isListening());
        browsesite::uninstallAll();
        browsesite::install(empty, { "novel" });
        // The expected warning is registered before the page is shown, because the search starts
        // as soon as the page appears.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^search failed: status 404 ")));
        auto window = std::make_unique<KSWindow>();
        VZReplaceSourceVC* page = showNovelSearch(*window, QStringLiteral("海底两万里"));
        QTRY_VERIFY_WITH_TIMEOUT(page->emptyView()->isVisible(), 10000);
        // The empty view names the HTTP status instead of saying nothing was found.
        QCOMPARE(page->emptyView()->titleLabel()->text(), QStringLiteral("网站出错了（HTTP 404）"));
        QCOMPARE(page->progressNumLab->text(), QStringLiteral("总进度：100.00%"));
    }

    // Pulling down searches again: the list starts over and the answers are counted anew.
    void searchAgain()
    {
        auto window = std::make_unique<KSWindow>();
        auto* page = new VZReplaceSourceVC;
        page->setSearchText(QStringLiteral("星海旅人"));
        // With no address of its own, the page has no row to mark.
        page->setSearchUrlStr(QString());
        page->setIsComic(true);
        auto* nav = new KSNavigationController(page);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        QTRY_COMPARE_WITH_TIMEOUT(page->progressNumLab->text(), QStringLiteral("总进度：100.00%"), 10000);
        QCOMPARE(page->vzsearch_Arr.size(), 2);
        for (int row = 0; row < 2; ++row)
            QVERIFY(!marked(page, row)); // no address of its own: nothing is marked
        // Searching again empties the list at once, before any source answers; the check right
        // after relies on that.
        page->VZ_Class_getData();
        QVERIFY(page->vzsearch_Arr.isEmpty());
        // The wait ends once all four sources have finished, including those that find nothing.
        QTRY_COMPARE_WITH_TIMEOUT(page->progress().searchFinishedCount, qint64(4), 10000);
        QCOMPARE(page->vzsearch_Arr.size(), 2);
        QCOMPARE(page->progressNumLab->text(), QStringLiteral("总进度：100.00%"));
    }
};

// `QTEST_MAIN` provides the widget application that windows and tables need.
QTEST_MAIN(tst_replace_source)
#include "tst_replace_source.moc"
