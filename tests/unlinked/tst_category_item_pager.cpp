#include "BuiltinSet.h"
#include "TestHome.h"
#include "UnlinkedSite.h"
#include "data/VZCommon.h"
#include "unlinked/common/VZCategoryItemPager.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

using Footer = VZCategoryItemPager::FooterState;

// Paging through one category item of a built-in source, as the schedule days and the rankings do.
class tst_category_item_pager : public QObject {
    Q_OBJECT
    TestHome m_home;
    fixture::Server m_server;

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.isListening());
        QVERIFY(!fixture::useBuiltinSet(fixture::builtinSetJson(m_server)).isEmpty());
    }
    void init() { m_server.clearRequests(); }

    void pagesUntilAnEmptyPage()
    {
        VZCategoryItemPager pager;
        pager.vzconfig = VZCommon::VZ_Class_WeekGetOneServer(1000000);
        pager.weekType = 6;
        const QStringList first = unlinkedsite::names("schedule/a", 6, 1);
        const QStringList second = unlinkedsite::names("schedule/a", 6, 2);
        pager.refresh();
        QCOMPARE(pager.pageNum, 1);
        QTRY_VERIFY(!pager.isLoading());
        QCOMPARE(unlinkedsite::namesOf(pager.dataArrs), first);
        QCOMPARE(pager.footerState(), Footer::Idle);

        QVERIFY(pager.loadMore());
        QVERIFY(!pager.loadMore()); // one page at a time
        QTRY_VERIFY(!pager.isLoading());
        QCOMPARE(unlinkedsite::namesOf(pager.dataArrs), first + second);
        // Page 3 is missing: a failed page adds nothing and ends the paging until a refresh.
        QVERIFY(pager.loadMore());
        QTRY_VERIFY(!pager.isLoading());
        QCOMPARE(pager.dataArrs.size(), first.size() + second.size());
        QCOMPARE(pager.footerState(), Footer::NoMoreData);
        QCOMPARE(pager.pageNum, 3);
        QVERIFY(!pager.loadMore());

        // A refresh keeps the rows until its answer replaces them, and pages again.
        pager.refresh();
        QCOMPARE(pager.dataArrs.size(), first.size() + second.size());
        QTRY_VERIFY(!pager.isLoading());
        QCOMPARE(unlinkedsite::namesOf(pager.dataArrs), first);
        QCOMPARE(pager.footerState(), Footer::Idle);
        QCOMPARE(unlinkedsite::requestsTo(m_server, "/builtin/schedule/a/6/"), 4);
    }

    // Without the item there is nothing to ask: an empty list with no more data, at once.
    void missingItem_data()
    {
        QTest::addColumn<qint64>("sourceId");
        QTest::addColumn<qint64>("item");
        QTest::newRow("no such source") << qint64(42) << qint64(0);
        QTest::newRow("past the items") << qint64(1100000) << qint64(6); // it has six
        QTest::newRow("negative index") << qint64(1000000) << qint64(-1);
    }
    void missingItem()
    {
        QFETCH(qint64, sourceId);
        QFETCH(qint64, item);
        VZCategoryItemPager pager;
        pager.vzconfig = VZCommon::VZ_Class_WeekGetOneServer(sourceId);
        pager.weekType = item;
        pager.dataArrs = { std::make_shared<VZListModel>() };
        QSignalSpy header(&pager, &VZCategoryItemPager::headerEnded);
        pager.refresh();
        QVERIFY(pager.dataArrs.isEmpty());
        QCOMPARE(pager.footerState(), Footer::NoMoreData);
        QCOMPARE(pager.pageNum, 0);
        QCOMPARE(header.size(), 1);
        QVERIFY(!pager.isLoading());
        QVERIFY(!pager.loadMore());
        QVERIFY(!pager.titleAt(0));
        QTest::qWait(50);
        QCOMPARE(m_server.requests().size(), 0);
    }

    // An answer for an earlier item or source that comes after a newer first page is dropped.
    void lateAnswerIsDropped_data()
    {
        QTest::addColumn<qint64>("laterSource");
        QTest::addColumn<qint64>("laterItem");
        QTest::addColumn<QString>("laterSite");
        QTest::newRow("another day") << qint64(1000000) << qint64(1) << "schedule/a";
        QTest::newRow("another provider") << qint64(1100000) << qint64(0) << "schedule/b";
    }
    void lateAnswerIsDropped()
    {
        QFETCH(qint64, laterSource);
        QFETCH(qint64, laterItem);
        QFETCH(QString, laterSite);
        QFile slowPage(fixture::Server::sitesDir() + "/builtin/schedule/a/0/1.json");
        QVERIFY(slowPage.open(QIODevice::ReadOnly));
        fixture::Response slow;
        slow.contentType = "application/json";
        slow.body = slowPage.readAll();
        slow.delayMs = 600;
        m_server.addRoute("/builtin/schedule/a/0/1.json", slow);

        VZCategoryItemPager pager;
        pager.vzconfig = VZCommon::VZ_Class_WeekGetOneServer(1000000);
        pager.weekType = 0;
        pager.refresh();
        pager.vzconfig = VZCommon::VZ_Class_WeekGetOneServer(laterSource);
        pager.weekType = laterItem;
        pager.refresh();
        const QStringList expected = unlinkedsite::names(laterSite, laterItem);
        QTRY_COMPARE(unlinkedsite::namesOf(pager.dataArrs), expected);
        QTRY_COMPARE(unlinkedsite::requestsTo(m_server, "/builtin/schedule/a/0/"), 1);
        QTest::qWait(800); // the slow answer has come and gone
        QCOMPARE(unlinkedsite::namesOf(pager.dataArrs), expected);
        m_server.removeRoute("/builtin/schedule/a/0/1.json");
    }

    void cleanupTestCase() { fixture::useShippedBuiltinSet(); }
};

QTEST_MAIN(tst_category_item_pager)
#include "tst_category_item_pager.moc"
