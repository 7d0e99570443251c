/*
 * Tests VZClassListPager on its own, with no screen. The pager is pointed at a fixture source,
 * asked for a category with VZ_Class_getData and paged with getNextData. Its behaviour is read
 * from vzcomic_Arr, footerState, isLoading and its signals. The shared server's request log is
 * cleared before each test so counts belong to one test, while postFillsToTwenty starts its own
 * server with a given page size and page count. The last test checks the Referer headers
 * VZImageRequest builds for covers.
 */
#include "BrowseSites.h"
#include "TestHome.h"
#include "browse/category/VZClassListPager.h"
#include "engine/VZImageRequest.h"

#include <QSignalSpy>
#include <QTest>

using Footer = VZClassListPager::FooterState;

class tst_category_paging : public QObject {
    Q_OBJECT
    TestHome m_home;
    fixture::Server m_server;

    // Waits until no page is on its way (a POST category may ask several times).
    static bool settle(VZClassListPager& pager)
    {
        // Polls isLoading for up to 10 s and returns false on timeout, which the callers' QVERIFY
        // turns into a failure.
        return QTest::qWaitFor([&] { return !pager.isLoading(); }, 10000);
    }

    // Counts logged requests whose path matches exactly, byte for byte.
    int requestsTo(const QByteArray& path)
    {
        int n = 0;
        for (const auto& r : m_server.requests())
            n += r.path == path;
        return n;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.isListening());
        browsesite::addRoutes(m_server);
    }
    void init() { m_server.clearRequests(); }

    // Pulling up pages a GET category only while its address has "@" and pages bring titles.
    void getCategory_data()
    {
        QTest::addColumn<int>("category");
        QTest::addColumn<QList<int>>("countsAfterEachPull");
        QTest::addColumn<QList<bool>>("noMoreAfterEachPull");
        // Category 0 gives 12 titles, then 9 more; the third pull brings nothing and sets
        // NoMoreData. Category 1 has no "@" and stops after 5.
        QTest::newRow("paged with @") << 0 << QList<int> { 12, 21, 21 } << QList<bool> { false, false, true };
        QTest::newRow("no @: one page only") << 1 << QList<int> { 5 } << QList<bool> { true };
    }
    void getCategory()
    {
        QFETCH(int, category);
        QFETCH(QList<int>, countsAfterEachPull);
        QFETCH(QList<bool>, noMoreAfterEachPull);
        VZClassListPager pager;
        pager.vzSconfig = browsesite::source(m_server, "comic");
        pager.tmpClickNum = category;
        // The first load is step 0; each later step pulls the next page before it checks.
        QVERIFY(pager.VZ_Class_getData(category));
        for (int step = 0; step < countsAfterEachPull.size(); ++step) {
            if (step > 0)
                QVERIFY(pager.getNextData());
            QVERIFY(settle(pager));
            QCOMPARE(pager.vzcomic_Arr.size(), countsAfterEachPull.at(step));
            QCOMPARE(pager.footerState() == Footer::NoMoreData, noMoreAfterEachPull.at(step));
        }
        QCOMPARE(pager.vzcomic_Arr.first()->vzcomic_Name,
            category == 0 ? QStringLiteral("星海旅人") : QStringLiteral("长安十二时辰"));
    }

    // A POST category asks page after page until it shows 20 titles or a page is empty.
    void postFillsToTwenty_data()
    {
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("titles");
        QTest::addColumn<bool>("noMore");
        // 8 a page reaches 24 after 3 requests, with the footer not exhausted. 20 a page fills in
        // one request. 5 a page over 2 pages gives 10, and the third, empty request ends paging.
        QTest::newRow("8 a page: 3 pages") << 8 << 3 << 3 << 24 << false;
        QTest::newRow("20 a page: 1 page") << 20 << 3 << 1 << 20 << false;
        QTest::newRow("runs dry at 10") << 5 << 2 << 3 << 10 << true;
    }
    void postFillsToTwenty()
    {
        QFETCH(int, pageSize);
        QFETCH(int, pages);
        QFETCH(int, requests);
        QFETCH(int, titles);
        QFETCH(bool, noMore);
        fixture::Server server;
        browsesite::addRoutes(server, { pageSize, pages });
        VZClassListPager pager;
        pager.vzSconfig = browsesite::source(server, "post");
        QSignalSpy reloads(&pager, &VZClassListPager::listChanged);
        QVERIFY(pager.VZ_Class_getData(0));
        // listChanged has to fire at least requests + 1 times with no load in flight. The 50 ms
        // wait lets an extra request show up in the log.
        QVERIFY(QTest::qWaitFor([&] { return !pager.isLoading() && reloads.size() >= requests + 1; }, 10000));
        QTest::qWait(50);
        QCOMPARE(pager.vzcomic_Arr.size(), titles);
        QCOMPARE(pager.footerState() == Footer::NoMoreData, noMore);
        int posted = 0;
        for (const auto& r : server.requests())
            posted += r.method == "POST";
        QCOMPARE(posted, requests);
        // The page number is 1 + requests while the footer is not exhausted (8 a page: 4) and 1 +
        // pages when the server ran dry (runs dry: 3).
        QCOMPARE(pager.tmpvzpageNum, qint64(1 + (noMore ? pages : requests)));
    }

    void pullDownReloadsTheSelectedCategoryFromItsFirstPage()
    {
        VZClassListPager pager;
        pager.vzSconfig = browsesite::source(m_server, "comic");
        pager.tmpClickNum = 0;
        pager.VZ_Class_getData(0);
        QVERIFY(settle(pager));
        pager.getNextData();
        QVERIFY(settle(pager));
        QCOMPARE(pager.vzcomic_Arr.size(), 21);
        // Reloading the selected category empties the list at once and refills it with the first
        // page's 12. The first page's address has then been asked for twice.
        pager.VZ_Class_getData(pager.tmpClickNum);
        QCOMPARE(pager.vzcomic_Arr.size(), 0);
        QVERIFY(settle(pager));
        QCOMPARE(pager.vzcomic_Arr.size(), 12);
        QCOMPARE(requestsTo("/shelf/list/hot/1.html"), 2);
    }

    // An answer of a load that was replaced never lands in the list.
    void staleAnswersDropped()
    {
        VZClassListPager pager;
        pager.vzSconfig = browsesite::source(m_server, "comic");
        auto old = std::make_shared<VZListModel>();
        old->vzcomic_Name = QStringLiteral("旧");
        pager.VZ_Class_getData(0);
        // The generation marks the first load. The answer takeGetAnswer hands in under that
        // generation after the second load must be dropped, leaving only category 1's 5 titles.
        const quint64 first = pager.generation();
        pager.tmpClickNum = 1;
        pager.VZ_Class_getData(1);
        pager.takeGetAnswer(first, { old }, true);
        QVERIFY(settle(pager));
        QCOMPARE(pager.vzcomic_Arr.size(), 5);
        for (const auto& t : pager.vzcomic_Arr)
            QVERIFY(t->vzcomic_Name != QStringLiteral("旧"));
    }

    void nothingToAsk_data()
    {
        QTest::addColumn<bool>("hasSource");
        QTest::addColumn<int>("index");
        QTest::newRow("no source") << false << 0;
        QTest::newRow("index past the categories") << true << 2;
    }
    void nothingToAsk()
    {
        QFETCH(bool, hasSource);
        QFETCH(int, index);
        VZClassListPager pager;
        if (hasSource)
            pager.vzSconfig = browsesite::source(m_server, "comic");
        QSignalSpy ended(&pager, &VZClassListPager::headerEnded);
        // With no source, or with index 2 past the comic source's two categories, getData returns
        // false. headerEnded fires once before it returns, and no request reaches the server
        // within 50 ms.
        QVERIFY(!pager.VZ_Class_getData(index));
        QCOMPARE(ended.size(), 1);
        QVERIFY(pager.vzcomic_Arr.isEmpty());
        QTest::qWait(50);
        QVERIFY(m_server.requests().isEmpty());
    }

    // A cover goes with its source's fixed Referer; it has no chapter address to send.
    void referer_data()
    {
        QTest::addColumn<int>("referIsYes");
        QTest::addColumn<QString>("value");
        QTest::newRow("fixed value") << 1 << "http://r/";
        QTest::newRow("chapter address: none for a cover") << 2 << "";
        QTest::newRow("none") << 0 << "";
    }
    void referer()
    {
        QFETCH(int, referIsYes);
        QFETCH(QString, value);
        VZConfig config;
        // 1 sends the fixed vzrefer. 2 would use a chapter address, but a cover passes none
        // (nullptr), so nothing is sent. 0 sends nothing.
        config.vzcontent_Colum->vzreferIsYes = referIsYes;
        config.vzcontent_Colum->vzrefer = QStringLiteral("http://r/");
        const VZRequestHeaders headers = VZImageRequest::imageHeaders(config, nullptr);
        QCOMPARE(headers.isEmpty(), value.isEmpty());
        if (!value.isEmpty())
            QCOMPARE(headers, (VZRequestHeaders { { "Referer", value.toUtf8() } }));
    }
};

QTEST_MAIN(tst_category_paging)
#include "tst_category_paging.moc"
