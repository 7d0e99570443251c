/*
 * Tests the home page fed by the unlinked-site fixture set: initTestCase adds the fixture routes,
 * init selects the set built from the server, and cleanupTestCase restores the shipped empty set.
 * The banner rule, grid cell count and row height are checked on static functions. The other tests
 * show the page, wait for the refresh header to stop and then check the loaded sections and
 * banner. They also check taps that push the search screen, the list behind "查看更多", late answers
 * and the empty set.
 */
#include "TestHome.h"
#include "TestScreens.h"
#include "UnlinkedSites.h"
#include "browse/category/VZImgListCollectionCell.h"
#include "browse/search/VZSearchVC.h"
#include "net/KSImageLoader.h"
#include "net/KSImageView.h"
#include "ui/KSCollectionView.h"
#include "ui/KSDevice.h"
#include "ui/KSNavigationController.h"
#include "ui/KSRefreshHeader.h"
#include "ui/KSTableView.h"
#include "ui/KSWindow.h"
#include "unlinked/home/VZHomeBanner.h"
#include "unlinked/home/VZHomeImgListCollectionCell.h"
#include "unlinked/home/VZHomeInListVC.h"
#include "unlinked/home/VZHomeTableCell.h"
#include "unlinked/home/VZHomeVC.h"

#include <QLabel>
#include <QTest>

#include <memory>

namespace {

// Names are 1-based positions, so a banner's shown names are the record numbers it kept.
QList<VZListModelPtr> titles(const QStringList& covers)
{
    QList<VZListModelPtr> list;
    for (int i = 0; i < covers.size(); ++i) {
        auto t = std::make_shared<VZListModel>();
        t->vzcomic_Name = QString::number(i + 1);
        t->vzcomic_Img = covers.at(i);
        list.append(t);
    }
    return list;
}

QString names(const QList<VZListModelPtr>& list)
{
    QStringList out;
    for (const auto& t : list)
        out << t->vzcomic_Name;
    return out.join(u',');
}

// Scrolls the section's first row to the top and lays out so its cell exists; gives null if there
// is no cell for that row.
HomeCollectionView* gridOf(VZHomeVC* page, int section)
{
    const KSIndexPath row = KSIndexPath::forRow(0, section);
    page->tableView->scrollToRow(row, KSCollectionView::ScrollPosition::Top, false);
    page->tableView->layoutIfNeeded();
    auto* cell = qobject_cast<VZHomeTableCell*>(page->tableView->cellForRow(row));
    return cell ? cell->homeView : nullptr;
}

VZSearchVC* searchOnTop(const ShownScreen& s)
{
    return qobject_cast<VZSearchVC*>(s.nav->topViewController());
}

} // namespace

class tst_home_page : public QObject {
    Q_OBJECT
    TestHome m_home;
    fixture::Server m_server;

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.isListening());
        unlinkedsite::addRoutes(m_server);
    }
    void init()
    {
        KSDevice::setKind(KSDevice::Kind::Phone);
        // Each test gets the fixture set again, since emptySet switches to the empty set.
        unlinkedsite::useBuiltinSet(unlinkedsite::fixtureSet(m_server));
    }
    void cleanupTestCase() { unlinkedsite::useBuiltinSet({}); }

    // The banner reads from the seventh record on, skips unusable covers, takes at most five.
    void bannerRule_data()
    {
        QTest::addColumn<QStringList>("covers");
        QTest::addColumn<QString>("shown");
        const QString c = QStringLiteral("http://c/x.jpg");
        // The banner starts at the seventh record and stops at five, so twelve records give
        // records 7 to 11.
        QTest::newRow("twelve usable") << QStringList(12, c) << "7,8,9,10,11";
        QStringList withNull(12, c);
        withNull[7] = QStringLiteral("null");
        // Record 8 holds "null" and is skipped; records continue to 12 to fill five places.
        QTest::newRow("null skipped, next takes its place") << withNull << "7,9,10,11,12";
        QStringList unusable(10, c);
        unusable[6] = QStringLiteral("(null)");
        unusable[8] = QString();
        // Of ten records, 7 with "(null)" and 9 with no cover are skipped, leaving only 8 and 10.
        QTest::newRow("(null) and empty skipped") << unusable << "8,10";
        QTest::newRow("six records") << QStringList(6, c) << "";
        // Six records give no banner; seven give record 7 alone.
        QTest::newRow("seven records") << QStringList(7, c) << "7";
        QTest::newRow("none") << QStringList() << "";
    }
    void bannerRule()
    {
        QFETCH(QStringList, covers);
        QFETCH(QString, shown);
        QCOMPARE(names(VZHomeVC::bannerTitles(titles(covers))), shown);
    }

    void gridSize_data()
    {
        QTest::addColumn<bool>("pad");
        QTest::addColumn<int>("cells");
        QTest::addColumn<qreal>("rowHeight");
        // phone 390: w = 123.33, h = 222.5; tablet 820: w = 198.75, h = 335.6
        QTest::newRow("phone") << false << 6 << 2 * ((370.0 / 3 + 25) * 1.5) + 10;
        QTest::newRow("tablet") << true << 8 << 2 * ((795.0 / 4 + 25) * 1.5) + 10;
    }
    void gridSize()
    {
        QFETCH(bool, pad);
        QFETCH(int, cells);
        QFETCH(qreal, rowHeight);
        QCOMPARE(VZHomeVC::gridCellCount(pad), cells);
        // The screen width is passed in, 820 for tablet and 390 for phone, so the height follows
        // from width and device kind.
        QCOMPARE(VZHomeVC::rowHeight(pad ? 820 : 390, pad), rowHeight);
    }

    // The fixture set: banner and both sections from the sites; every tap opens the search.
    void loadsAndOpensSearch()
    {
        auto* page = new VZHomeVC;
        ShownScreen s = showInWindow(page);
        QTRY_VERIFY_WITH_TIMEOUT(!page->refreshHeader()->isRefreshing(), 10000);
        // The fixture set gives 8 titles to the first section and 4 to the second.
        QCOMPARE(page->fstSectionArr.size(), 8);
        QCOMPARE(page->secSectionArr.size(), 4);
        // Records 7 to 9, the "null" cover (record 8) left out.
        QCOMPARE(names(page->dataArr), QStringLiteral("横幅7,横幅9"));
        QCOMPARE(page->headView()->imageURLStringsGroup().size(), 2);
        // The page takes its source config from the fixture set.
        QCOMPARE(page->vzconfig->vzconfigId, qint64(3001));

        page->tableView->layoutIfNeeded();
        // The girls' section of four: four covers, two empty places.
        HomeCollectionView* girls = gridOf(page, 1);
        QVERIFY(girls);
        girls->layoutIfNeeded();
        // The grid always has 6 places, so with 4 titles two places hold no model.
        QCOMPARE(girls->numberOfItems(0), 6);
        int filled = 0;
        for (int k = 0; k < 6; ++k) {
            auto* cell = qobject_cast<VZHomeImgListCollectionCell*>(girls->cellForItem({ 0, k }));
            QVERIFY(cell);
            QVERIFY(!cell->lblType->isVisible());
            // Empty places have no model, so counting models counts the filled places.
            filled += cell->vzlist_Model() != nullptr;
        }
        QCOMPARE(filled, 4);

        // A grid cell searches for the name cut at its bracket, a banner cover for the whole name.
        HomeCollectionView* boys = gridOf(page, 0);
        QVERIFY(boys);
        boys->tapItem({ 0, 0 });
        QVERIFY(searchOnTop(s));
        QCOMPARE(searchOnTop(s)->searchText, QStringLiteral("Alpha"));
        s.nav->popViewController(false);
        // Both names get a bracket so the banner tap can be seen to keep the whole name, unlike
        // the grid cut.
        page->fstSectionArr.first()->vzcomic_Name = QStringLiteral("Alpha（完结）");
        page->dataArr.first()->vzcomic_Name = QStringLiteral("Alpha（完结）");
        page->bannerTapped(0);
        QCOMPARE(searchOnTop(s)->searchText, QStringLiteral("Alpha（完结）"));
        s.nav->popViewController(false);
        // Empty places and banner indexes past the covers open nothing.
        gridOf(page, 1)->tapItem({ 0, 5 });
        page->bannerTapped(2);
        QCOMPARE(s.nav->topViewController(), page);

        // "查看更多" of the second section: its four titles, which open the search too.
        page->lookAll(12);
        auto* all = qobject_cast<VZHomeInListVC*>(s.nav->topViewController());
        QVERIFY(all);
        QCOMPARE(all->title(), QStringLiteral("女生最爱"));
        QCOMPARE(all->vzdataArr.size(), 4);
        QCOMPARE(all->collectionView->numberOfItems(0), 4);
        all->collectionView->layoutIfNeeded();
        auto* first = qobject_cast<VZImgListCollectionCell*>(all->collectionView->cellForItem({ 0, 0 }));
        QVERIFY(first && !first->lblType->isVisible());
        all->collectionView->tapItem({ 0, 3 });
        QCOMPARE(searchOnTop(s)->searchText, QStringLiteral("少女4"));
        s.nav->popViewController(false);
        s.nav->popViewController(false);
        page->lookAll(13);
        QCOMPARE(s.nav->topViewController(), page);
    }

    // A late answer of an earlier refresh never lands in the current page.
    void staleAnswerDropped()
    {
        auto* page = new VZHomeVC;
        ShownScreen s = showInWindow(page);
        QTRY_VERIFY_WITH_TIMEOUT(!page->refreshHeader()->isRefreshing(), 10000);
        // With a new refresh running, empty answers delivered with 0 are treated as an earlier
        // refresh's and must not clear the loaded 8 titles and 2 covers.
        page->refreshHeader()->beginRefreshing();
        page->takeSection(0, 0, {});
        page->takeBanner(0, {});
        QCOMPARE(page->fstSectionArr.size(), 8);
        QCOMPARE(page->dataArr.size(), 2);
        // The current refresh must still finish on its own.
        QTRY_VERIFY_WITH_TIMEOUT(!page->refreshHeader()->isRefreshing(), 10000);
    }

    // The shipped empty set: the refresh ends at once with an empty banner and empty grids.
    void emptySet()
    {
        unlinkedsite::useBuiltinSet({});
        auto* page = new VZHomeVC;
        ShownScreen s = showInWindow(page);
        QTRY_VERIFY_WITH_TIMEOUT(!page->refreshHeader()->isRefreshing(), 10000);
        // The empty set has no home config or one without a first-section URL, so no fetch runs.
        QVERIFY(!page->homeConfig || page->homeConfig->vzfst_Url.isEmpty());
        QVERIFY(page->dataArr.isEmpty() && page->fstSectionArr.isEmpty() && page->secSectionArr.isEmpty());
        QTest::qWait(400); // the pull header springs back
        grabScreen(s.window.get(), QStringLiteral("unlinked-home-empty-phone"));
        page->tableView->layoutIfNeeded();
        HomeCollectionView* boys = gridOf(page, 0);
        QVERIFY(boys);
        // The grid keeps its 6 places with no titles, and tapping one pushes nothing.
        QCOMPARE(boys->numberOfItems(0), 6);
        boys->tapItem({ 0, 0 });
        QCOMPARE(s.nav->topViewController(), page);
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
        KSDevice::setKind(tablet ? KSDevice::Kind::Tablet : KSDevice::Kind::Phone);
        const QString device = tablet ? QStringLiteral("tablet") : QStringLiteral("phone");
        auto* page = new VZHomeVC;
        ShownScreen s = showInWindow(page);
        QTRY_VERIFY_WITH_TIMEOUT(!page->refreshHeader()->isRefreshing(), 10000);
        // Waits for the first banner image to load so the screenshot shows it.
        QTRY_COMPARE_WITH_TIMEOUT(page->headView()->imageView(0)->state(), KSImageView::State::Loaded, 10000);
        QTest::qWait(600);
        grabScreen(s.window.get(), QStringLiteral("unlinked-home-") + device);
        page->lookAll(11);
        QTest::qWait(600);
        grabScreen(s.window.get(), QStringLiteral("unlinked-home-all-") + device);
    }
};

QTEST_MAIN(tst_home_page)
#include "tst_home_page.moc"
