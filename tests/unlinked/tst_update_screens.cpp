/*
 * Drives the real update screen in a window against a fixture server. Each case installs a
 * built-in set whose schedule and ranking sources point at that server, shows the screen with
 * showUpdateScreen, and uses QTRY macros to wait for the lists to settle before comparing their
 * titles with the fixture's names. init resets the device kind, the stored provider and the
 * server's request log before every case, so request counts see only the current case. Drawing is
 * checked by grabbing widgets and scanning them for the selected colour. The screens case saves
 * phone and tablet shots, and cleanupTestCase puts the shipped set back.
 */
#include "BuiltinSet.h"
#include "TestHome.h"
#include "TestScreens.h"
#include "UnlinkedSite.h"
#include "browse/search/VZSearchVC.h"
#include "data/VZCommon.h"
#include "data/VZDefaults.h"
#include "net/KSImageLoader.h"
#include "net/KSImageView.h"
#include "screenbase/VZNavController.h"
#include "store/KSUserDefaults.h"
#include "ui/KSAlertController.h"
#include "ui/KSDevice.h"
#include "ui/KSLoadMoreFooter.h"
#include "ui/KSRefreshHeader.h"
#include "ui/KSScrollView.h"
#include "ui/KSTableView.h"
#include "ui/KSWindow.h"
#include "unlinked/ranking/VZRankDataSource.h"
#include "unlinked/ranking/VZRankTitleTableCell.h"
#include "unlinked/ranking/VZRankingVC.h"
#include "unlinked/update/VZSelectBar.h"
#include "unlinked/update/VZSelectContainerView.h"
#include "unlinked/update/VZUpdateChildDataSource.h"
#include "unlinked/update/VZUpdateChildTableCell.h"
#include "unlinked/update/VZUpdateMainVC.h"
#include "unlinked/update/VZWeekDayDataSource.h"
#include "unlinked/update/VZWeekVC.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// Returned by showUpdateScreen. The window is held by a unique_ptr, so it is destroyed when the
// Shown leaves scope at the end of a case. nav and screen are plain pointers into what that window
// shows.
struct Shown {
    std::unique_ptr<KSWindow> window;
    KSNavigationController* nav = nullptr;
    VZUpdateMainVC* screen = nullptr;
};

Shown showUpdateScreen()
{
    Shown s;
    // The screen is wrapped in the navigation controller, and that controller becomes the window's
    // root. The cases expect pages the screen opens, such as the search page, to appear on s.nav's
    // stack.
    s.screen = new VZUpdateMainVC;
    s.window = std::make_unique<KSWindow>();
    s.nav = new VZNavController(s.screen);
    s.window->setRootViewController(s.nav);
    s.window->makeKeyAndVisible();
    // A short run of the event loop lets the show and the first layout happen before the caller
    // reads geometry or waits on loads.
    QTest::qWait(20);
    return s;
}

// A list counts as settled only when its pager has no load in flight and its pull header has
// stopped refreshing. Both change asynchronously, so callers poll this with QTRY_VERIFY.
bool settled(VZTitleListDriver* list)
{
    return !list->pager().isLoading() && !list->refreshHeader()->isRefreshing();
}

// Whether the widget, as drawn, shows the colour somewhere in rect.
bool showsColour(QWidget* widget, const QRect& rect, const QColor& colour)
{
    // grab() renders the widget as it is painted, so this checks drawn pixels, not a colour
    // property.
    const QImage image = widget->grab().toImage();
    // Both bounds are inclusive, matching QRect's right() and bottom(). Pixels outside the image
    // are skipped by valid(). The first exact match ends the scan, so blended edge pixels never
    // count, and a rect with no match returns false.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.valid(x, y) && QColor(image.pixel(x, y)) == colour)
                return true;
    return false;
}

bool coversLoaded(KSTableView* table)
{
    // Counts the visible day cells whose background image has reached Loaded. Other cell types
    // fail the qobject_cast and are skipped. One loaded cover is enough to return true.
    int loaded = 0;
    for (KSCollectionViewCell* cell : table->visibleCells()) {
        if (auto* day = qobject_cast<VZUpdateChildTableCell*>(cell))
            loaded += day->backImg->state() == KSImageView::State::Loaded;
    }
    return loaded > 0;
}

} // namespace

// The update screen with its schedule and rankings, on the fixture built-in set and on the
// shipped empty one.
class tst_update_screens : public QObject {
    Q_OBJECT
    TestHome m_home;
    fixture::Server m_server;

    // Counts requests to both list sources of the fixture set. The static overload lets a case
    // count requests on a server other than m_server.
    int listRequests() const { return listRequests(m_server); }
    static int listRequests(const fixture::Server& server)
    {
        return unlinkedsite::requestsTo(server, "/builtin/schedule/")
            + unlinkedsite::requestsTo(server, "/builtin/ranking/");
    }

private slots:
    // Every case needs the fixture server listening, so a failure here stops the run before any
    // screen is shown.
    void initTestCase() { QVERIFY(m_server.isListening()); }
    void init()
    {
        KSDevice::setKind(KSDevice::Kind::Phone);
        // Provider 1 is stored before each case, so every screen starts on the first provider's
        // sources, ids 1000000 and 1000001.
        KSUserDefaults::standard().setInteger(VZDefault_ChooseRankType, 1);
        // An empty result from useBuiltinSet fails the case before anything is shown.
        QVERIFY(!fixture::useBuiltinSet(fixture::builtinSetJson(m_server)).isEmpty());
        // The log is cleared after the set is installed, so each case counts requests from zero.
        m_server.clearRequests();
    }
    void cleanupTestCase() { fixture::useShippedBuiltinSet(); }

    // Every day tab lists its item of the schedule source; a title opens the search for it.
    void scheduleListsEveryDay()
    {
        // Today's page comes slowly, so its header can be seen refreshing.
        QFile todayPage(fixture::Server::sitesDir() + "/builtin/schedule/a/6/1.json");
        // The body is copied from the file the server would serve anyway, so only the delay
        // differs from the normal answer.
        QVERIFY(todayPage.open(QIODevice::ReadOnly));
        fixture::Response slow;
        slow.contentType = "application/json";
        slow.body = todayPage.readAll();
        slow.delayMs = 400;
        // This route replaces the one path until removeRoute below; the other six tabs are
        // answered at normal speed.
        m_server.addRoute("/builtin/schedule/a/6/1.json", slow);
        Shown s = showUpdateScreen();
        VZUpdateChildDataSource* days = s.screen->update()->dataSource();
        QCOMPARE(days->vzconfig->vzconfigId, 1000000);
        // The button is expected to carry provider 1's name even though it is hidden at this
        // point.
        QCOMPARE(s.screen->leftBtn()->text(), VZUpdateMainVC::providerName(1));
        QVERIFY(s.screen->leftBtn()->isHidden());
        // Today's list shows its header while the first page loads; the others load quietly.
        QVERIFY(days->dataSourceAt(0)->refreshHeader()->isRefreshing());
        for (int tab = 1; tab < 7; ++tab)
            QVERIFY(!days->dataSourceAt(tab)->refreshHeader()->isRefreshing());
        for (int tab = 0; tab < 7; ++tab) {
            VZWeekDayDataSource* list = days->dataSourceAt(tab);
            // Each tab is awaited on its own. item is that tab's schedule item (tab 0 maps to 6,
            // tab 2 to 0), and the list must match the fixture names for that item with one table
            // row per title.
            QTRY_VERIFY(settled(list));
            const qint64 item = VZWeekDayDataSource::dayOfTab(tab).weekType;
            QCOMPARE(unlinkedsite::namesOf(list->dataArrs()), unlinkedsite::names("schedule/a", item));
            QCOMPARE(days->tableAt(tab)->numberOfRows(0), list->dataArrs().size());
        }
        // Seven tabs make exactly seven requests under the schedule path, so no tab loaded twice.
        QCOMPARE(unlinkedsite::requestsTo(m_server, "/builtin/schedule/a/"), 7);
        m_server.removeRoute("/builtin/schedule/a/6/1.json");

        // Tab 2 shows item 0, whose first title carries a bracketed season.
        VZWeekDayDataSource* tab2 = days->dataSourceAt(2);
        QCOMPARE(tab2->dataArrs().first()->vzcomic_Name, QStringLiteral("星之海（第二季）"));
        // An index equal to the list size is one past the end. It must push nothing, leaving only
        // the update screen on the stack.
        tab2->didSelectRow(tab2->dataArrs().size()); // past the list: nothing
        QCOMPARE(s.nav->viewControllers().size(), 1);
        tab2->didSelectRow(0);
        auto* search = qobject_cast<VZSearchVC*>(s.nav->topViewController());
        QVERIFY(search);
        // The search text is the title without its bracketed season, and no source config goes to
        // the search page.
        QCOMPARE(search->searchText, QStringLiteral("星之海"));
        QVERIFY(!search->searchSConfig);
    }

    // Today's list pages on; a page that brings nothing stops the paging until a refresh.
    void dayListPaging()
    {
        Shown s = showUpdateScreen();
        VZWeekDayDataSource* today = s.screen->update()->dataSource()->dataSourceAt(0);
        QTRY_VERIFY(settled(today));
        // A second loadData asks for the next page, so the list then holds page 1 followed by page
        // 2 of item 6.
        today->loadData();
        QTRY_VERIFY(settled(today));
        QCOMPARE(unlinkedsite::namesOf(today->dataArrs()),
            unlinkedsite::names("schedule/a", 6, 1) + unlinkedsite::names("schedule/a", 6, 2));
        QCOMPARE(today->loadMoreFooter()->state(), KSPullState::Idle);
        today->loadData();
        // A third load brings nothing. The footer moves to NoMoreData and the five titles of the
        // first two pages remain.
        QTRY_COMPARE(today->loadMoreFooter()->state(), KSPullState::NoMoreData);
        QCOMPARE(today->dataArrs().size(), 5);
        // reloadData starts again from the first page. The list drops back to page 1's three
        // titles and the footer returns to Idle, so paging can go on.
        today->reloadData();
        QTRY_VERIFY(settled(today));
        QCOMPARE(today->dataArrs().size(), 3);
        QCOMPARE(today->loadMoreFooter()->state(), KSPullState::Idle);
    }

    // A tapped tab scrolls to its page; the mark follows and the title turns blue.
    void dayTabs()
    {
        Shown s = showUpdateScreen();
        VZSelectContainerView* container = s.screen->update()->containerView();
        VZSelectBar* bar = container->selectBar();
        // There are seven tab cells, titled as getDateWeek gives them, and tab 0 starts drawn in
        // selectedColour.
        QCOMPARE(bar->itemContainers().size(), 7);
        QCOMPARE(bar->titleLabel(0)->text(), QStringLiteral("今天"));
        QCOMPARE(bar->titleLabel(1)->text(), QStringLiteral("昨天"));
        QVERIFY(showsColour(bar, bar->itemContainers().at(0)->geometry(), VZSelectBar::selectedColour));
        // The tap sets selectIndex at once. The page scroll is animated, so QTRY_COMPARE waits
        // until the offset reaches three page widths.
        bar->clickTap(bar->itemContainers().at(3));
        QCOMPARE(bar->selectIndex(), 3);
        KSScrollView* pages = container->containerView();
        QTRY_COMPARE(pages->contentOffset().x(), 3.0 * pages->boundsSize().width());
        QCOMPARE(container->pageNum(), 3);
        // Title and mark of tab 3 are blue now; tab 0 has neither.
        QVERIFY(showsColour(bar, bar->itemContainers().at(3)->geometry(), VZSelectBar::selectedColour));
        QVERIFY(!showsColour(bar, bar->itemContainers().at(0)->geometry(), VZSelectBar::selectedColour));
        const QRect mark = bar->markView()->geometry();
        const QRect cell = bar->itemContainers().at(3)->geometry();
        // The mark's centre lies within one pixel of the tapped tab's centre, and its bottom is
        // the bar's last pixel row.
        QVERIFY(qAbs(mark.center().x() - cell.center().x()) <= 1);
        QCOMPARE(mark.bottom(), bar->height() - 1);
        // Page 3 of the container is the same table the data source keeps for tab 3, so tabs and
        // pages line up by index.
        QCOMPARE(container->pages().at(3).data(), s.screen->update()->dataSource()->tableAt(3));
    }

    // A swipe moves the mark and the colour with the page but not the strip's selection: a later
    // layout of the strip puts the mark back under the tab last tapped.
    void swipeLeavesSelection()
    {
        Shown s = showUpdateScreen();
        VZSelectContainerView* container = s.screen->update()->containerView();
        VZSelectBar* bar = container->selectBar();
        KSScrollView* pages = container->containerView();
        const auto cell = [bar](int tab) { return bar->itemContainers().at(tab)->geometry(); };
        // The offset is moved directly, as a swipe would move it, with no tap. Page 2 comes into
        // view while the strip's selectIndex stays 0.
        pages->setContentOffset(QPointF(2 * pages->boundsSize().width(), 0));
        QCOMPARE(container->pageNum(), 2);
        QCOMPARE(bar->selectIndex(), 0);
        // The mark and the blue colour follow the page in view, not selectIndex.
        QVERIFY(qAbs(bar->markView()->geometry().center().x() - cell(2).center().x()) <= 1);
        QVERIFY(showsColour(bar, cell(2), VZSelectBar::selectedColour));
        QVERIFY(!showsColour(bar, cell(0), VZSelectBar::selectedColour));

        // Narrowing the bar by 7 forces a new layout of the strip. That layout places the mark and
        // the colour again from selectIndex, so both go back to tab 0.
        bar->resize(bar->width() - 7, bar->height());
        QVERIFY(qAbs(bar->markView()->geometry().center().x() - cell(0).center().x()) <= 1);
        QVERIFY(showsColour(bar, cell(0), VZSelectBar::selectedColour));
    }

    // The ranking names of the ranking source on the left, the selected ranking's titles on the right.
    void rankings()
    {
        Shown s = showUpdateScreen();
        VZRankingVC* rank = s.screen->rank();
        // The ranking page reads source 1000001 of provider 1, and its three ranking titles come
        // from that source.
        QCOMPARE(rank->vzconfig->vzconfigId, 1000001);
        QCOMPARE(rank->titleArr, QStringList({ "人气榜", "新作榜", "完结榜" }));
        VZRankDataSource* list = rank->rankSource();
        QTRY_VERIFY(settled(list));
        QCOMPARE(unlinkedsite::namesOf(list->dataArrs()), unlinkedsite::names("ranking/a", 0));
        // loadData on the first ranking asks for its next page, which brings the list to six
        // titles.
        list->loadData();
        QTRY_VERIFY(settled(list));
        QCOMPARE(list->dataArrs().size(), 6);

        // Index 3 is past the three rankings, so the selection stays at 0.
        rank->didSelectRanking(3); // no such ranking
        QCOMPARE(rank->selectIndex, 0);
        rank->didSelectRanking(2);
        QCOMPARE(rank->selectIndex, 2);
        // The new ranking starts refreshing at once but keeps the six old rows until its answer
        // arrives. After that it shows ranking 2's titles.
        QVERIFY(list->refreshHeader()->isRefreshing());
        QCOMPARE(list->dataArrs().size(), 6); // until the answer
        QTRY_VERIFY(settled(list));
        QCOMPARE(unlinkedsite::namesOf(list->dataArrs()), unlinkedsite::names("ranking/a", 2));
        auto* selected
            = qobject_cast<VZRankTitleTableCell*>(rank->tableView()->cellForRow(KSIndexPath(0, 2)));
        auto* other = qobject_cast<VZRankTitleTableCell*>(rank->tableView()->cellForRow(KSIndexPath(0, 0)));
        QVERIFY(selected && other);
        // Only the selected ranking's cell shows its background view.
        QVERIFY(selected->backView->isVisibleTo(selected));
        QVERIFY(!other->backView->isVisibleTo(other));

        // rightClick scrolls the outer pager one screen width across to the ranking page. After
        // that the right label is bold and the left one is not.
        s.screen->rightClick();
        QTRY_COMPARE(s.screen->scrollView()->contentOffset().x(), qreal(s.screen->width()));
        QVERIFY(s.screen->rightLab()->font().bold());
        QVERIFY(!s.screen->leftLab()->font().bold());

        list->didSelectRow(0);
        auto* search = qobject_cast<VZSearchVC*>(s.nav->topViewController());
        QVERIFY(search);
        // The expected search text is the first title's name passed through VZCommon::filterStr.
        QCOMPARE(search->searchText, VZCommon::filterStr(list->dataArrs().first()->vzcomic_Name));
    }

    // The chooser changes the provider of both pages; the selections stay where they were.
    void providerChange()
    {
        Shown s = showUpdateScreen();
        VZUpdateChildDataSource* days = s.screen->update()->dataSource();
        VZRankingVC* rank = s.screen->rank();
        // Ranking 1 is selected before the provider change, so the case can check that this
        // selection survives it.
        rank->didSelectRanking(1);
        QTRY_VERIFY(settled(rank->rankSource()));
        for (int tab = 0; tab < 7; ++tab)
            QTRY_VERIFY(settled(days->dataSourceAt(tab)));
        // Kept to check that the tab titles do not change with the provider.
        const QStringList tabTitles = days->titles;

        // The one stored already: no list reloads.
        m_server.clearRequests();
        // Choosing the provider already stored should reload nothing: after 100 ms no request has
        // reached either list source.
        s.screen->chooseProvider(1);
        QTest::qWait(100);
        QCOMPARE(listRequests(), 0);

        s.screen->leftBtnClick();
        auto* chooser = qobject_cast<KSAlertController*>(s.screen->presentedViewController());
        QVERIFY(chooser);
        QCOMPARE(chooser->title(), QStringLiteral("请选择追漫榜单"));
        // The chooser lists provider 2 before provider 1, and the action for the current provider
        // has the Destructive style.
        QCOMPARE(chooser->actionTitles(),
            QStringList({ VZUpdateMainVC::providerName(2), VZUpdateMainVC::providerName(1) }));
        QCOMPARE(chooser->actionStyle(VZUpdateMainVC::providerName(1)),
            KSAlertController::ActionStyle::Destructive);
        QCOMPARE(
            chooser->actionStyle(VZUpdateMainVC::providerName(2)), KSAlertController::ActionStyle::Default);
        // Triggering provider 2 is expected to store 2 under VZDefault_ChooseRankType and rename
        // the button.
        QVERIFY(chooser->triggerAction(VZUpdateMainVC::providerName(2)));
        QCOMPARE(KSUserDefaults::standard().integerForKey(VZDefault_ChooseRankType), 2);
        QCOMPARE(s.screen->leftBtn()->text(), VZUpdateMainVC::providerName(2));

        QCOMPARE(days->vzconfig->vzconfigId, 1100000);
        QCOMPARE(days->titles, tabTitles);
        // Tab 0 is checked separately below, because its item 6 is missing from the second
        // provider's schedule.
        for (int tab = 1; tab < 7; ++tab) {
            VZWeekDayDataSource* list = days->dataSourceAt(tab);
            QTRY_VERIFY(settled(list));
            const qint64 item = VZWeekDayDataSource::dayOfTab(tab).weekType;
            QCOMPARE(unlinkedsite::namesOf(list->dataArrs()), unlinkedsite::names("schedule/b", item));
        }
        // The second provider's schedule has six items: today's list (item 6) is empty for good.
        VZWeekDayDataSource* today = days->dataSourceAt(0);
        QVERIFY(today->dataArrs().isEmpty());
        QCOMPARE(today->loadMoreFooter()->state(), KSPullState::NoMoreData);

        QCOMPARE(rank->vzconfig->vzconfigId, 1100001);
        QCOMPARE(rank->titleArr, QStringList({ "热度榜", "收藏榜" }));
        // selectIndex 1 is kept, and ranking 1 of the new source loads. Provider 2 has two
        // rankings, so index 1 still exists.
        QCOMPARE(rank->selectIndex, 1);
        QTRY_VERIFY(settled(rank->rankSource()));
        QCOMPARE(unlinkedsite::namesOf(rank->rankSource()->dataArrs()), unlinkedsite::names("ranking/b", 1));
    }

    // A position the new provider's rankings do not have shows an empty list, not someone else's.
    void providerChangeBeyondRankings()
    {
        Shown s = showUpdateScreen();
        VZRankingVC* rank = s.screen->rank();
        // Ranking 2 exists for provider 1, which has three rankings, but not for provider 2, which
        // has two.
        rank->didSelectRanking(2);
        QTRY_VERIFY(settled(rank->rankSource()));
        QVERIFY(!rank->rankSource()->dataArrs().isEmpty());
        s.screen->chooseProvider(2);
        // This is checked with no wait, so chooseProvider itself must clear the old titles and set
        // the footer to NoMoreData.
        QVERIFY(rank->rankSource()->dataArrs().isEmpty());
        QCOMPARE(rank->rankSource()->loadMoreFooter()->state(), KSPullState::NoMoreData);
        // With the list empty, row 0 must not open a search.
        rank->rankSource()->didSelectRow(0);
        QCOMPARE(s.nav->viewControllers().size(), 1);
        // Choosing a ranking that exists loads ranking 0 of the second provider.
        rank->didSelectRanking(0);
        QTRY_VERIFY(settled(rank->rankSource()));
        QCOMPARE(unlinkedsite::namesOf(rank->rankSource()->dataArrs()), unlinkedsite::names("ranking/b", 0));
    }

    // With the shipped set there are no schedule or ranking sources: every list is empty.
    void shippedSetShowsEmptyLists()
    {
        // The set read just before names a site of this case alone: a list the screen asked of
        // it would come from a set kept too long, while lists that earlier cases asked for late
        // still reach m_server and are not counted.
        fixture::Server own;
        QVERIFY(own.isListening());
        QVERIFY(!fixture::useBuiltinSet(fixture::builtinSetJson(own)).isEmpty());
        fixture::useShippedBuiltinSet();
        Shown s = showUpdateScreen();
        VZUpdateChildDataSource* days = s.screen->update()->dataSource();
        // With no schedule source the data source has no config. The strip still has seven tabs,
        // and every list starts empty, not refreshing and at NoMoreData.
        QVERIFY(!days->vzconfig);
        QCOMPARE(s.screen->update()->containerView()->selectBar()->itemContainers().size(), 7);
        for (int tab = 0; tab < 7; ++tab) {
            VZWeekDayDataSource* list = days->dataSourceAt(tab);
            QVERIFY(list->dataArrs().isEmpty());
            QVERIFY(!list->refreshHeader()->isRefreshing());
            QCOMPARE(list->loadMoreFooter()->state(), KSPullState::NoMoreData);
        }
        VZRankingVC* rank = s.screen->rank();
        QVERIFY(rank->titleArr.isEmpty());
        QCOMPARE(rank->tableView()->numberOfRows(0), 0);
        QVERIFY(rank->rankSource()->dataArrs().isEmpty());
        // Selecting a ranking when there are no titles must send no request; the 50 ms wait gives
        // any such request time to reach own.
        rank->didSelectRanking(0);
        QTest::qWait(50);
        QCOMPARE(listRequests(own), 0);
        // The screenshot waits until the first table's offset is back at 0.
        QTRY_COMPARE(days->tableAt(0)->contentOffset().y(), 0.0);
        grabScreen(s.window.get(), QStringLiteral("update-schedule-empty-phone"));
    }

    void screens_data()
    {
        QTest::addColumn<bool>("tablet");
        QTest::newRow("phone") << false;
        QTest::newRow("tablet") << true;
    }
    void screens()
    {
        QFETCH(bool, tablet);
        // The device kind is set before showing, so the layout is built for it.
        KSDevice::setKind(tablet ? KSDevice::Kind::Tablet : KSDevice::Kind::Phone);
        const QString device = tablet ? QStringLiteral("tablet") : QStringLiteral("phone");
        Shown s = showUpdateScreen();
        VZUpdateChildDataSource* days = s.screen->update()->dataSource();
        // The timeouts are long because covers are real image loads from the fixture server;
        // coversLoaded needs just one visible cover.
        QTRY_VERIFY_WITH_TIMEOUT(settled(days->dataSourceAt(0)), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(coversLoaded(days->tableAt(0)), 10000);
        // The pull header springs back.
        QTRY_COMPARE_WITH_TIMEOUT(days->tableAt(0)->contentOffset().y(), 0.0, 5000);
        grabScreen(s.window.get(), QStringLiteral("update-schedule-") + device);

        // The ranking is chosen before scrolling to it, so the grab shows ranking 1's list.
        s.screen->rank()->didSelectRanking(1);
        s.screen->rightClick();
        QTRY_VERIFY_WITH_TIMEOUT(settled(s.screen->rank()->rankSource()), 10000);
        // A fixed pause, since no condition here marks the end of the scroll to the ranking page.
        QTest::qWait(600);
        grabScreen(s.window.get(), QStringLiteral("update-rankings-") + device);
    }
};

QTEST_MAIN(tst_update_screens)
#include "tst_update_screens.moc"
