/*
 * Tests counting the chapters of a detail page through VZ_Class_GetDetailChapterCountUrl, which
 * reports a count, a detail record and an error into a CountResult. The count helper starts a
 * count and waits for it, and each slot checks the count, the thread of the answer and whether a
 * detail record came back. initTestCase must run first: it sets the engine and registers the JSONP
 * detail route. The slots cover video or missing sources that answer at once, HTML and JSON sites,
 * JSON counts that follow an id to a second request, cut markers, and failed requests.
 */
#include "EngineSites.h"
#include "engine/VZHTTPSession.h"

using namespace enginetest;

class tst_chapter_count : public QObject {
    Q_OBJECT

    fixture::Server server;
    // Stays null until initTestCase sets it.
    VZNetWork* engine = nullptr;

    // Starts a count and blocks in waitFor until the result is filled.
    std::shared_ptr<CountResult> count(const QString& url, const VZConfigPtr& config)
    {
        auto r = std::make_shared<CountResult>();
        engine->VZ_Class_GetDetailChapterCountUrl(url, config, countInto(r));
        waitFor(r);
        return r;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.isListening());
        engine = VZNetWork::VZ_Class_DefaultNetWork();
        QVERIFY(addJsonpDetailRoute(server));
    }

    void videoOrNoSourceAnswersAtOnce_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("withSource");
        QTest::newRow("m3u8") << "/v/index.m3u8" << true;
        QTest::newRow("mp4") << "/v/film.mp4" << true;
        QTest::newRow("no source") << "/comic/book/101/" << false;
    }

    void videoOrNoSourceAnswersAtOnce()
    {
        QFETCH(QString, url);
        QFETCH(bool, withSource);
        server.clearRequests();
        auto r = std::make_shared<CountResult>();
        engine->VZ_Class_GetDetailChapterCountUrl(
            server.url(url), withSource ? loadSource(server, "comic") : nullptr, countInto(r));
        // No wait happens before this check, so these addresses must be answered inside the call
        // itself, with a zero count, an empty detail and no error.
        QVERIFY(r->done);
        QCOMPARE(r->count, 0);
        QVERIFY(r->detail && !r->error);
        // A request sent now reaches the server after any the count had sent.
        server.addEchoRoute();
        bool back = false;
        // Both the success and the failure handler set back, so the wait ends either way.
        engine->vzsessionManger()->GET(
            QUrl(server.url("/echo")), {}, {}, [&](const QByteArray&) { back = true; },
            [&](const VZNetErrorPtr&) { back = true; });
        QTRY_VERIFY(back);
        // Only the echo request arrived, so the count itself sent nothing.
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().first().path, QByteArray("/echo"));
    }

    void counts_data()
    {
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("expected");
        // Every node of the chapter rule counts, also those the detail fetch would drop.
        QTest::newRow("html") << "comic"
                              << "/comic/book/101/" << qint64(7);
        QTest::newRow("gb18030 html") << "novel"
                                      << "/novel/book/1.html" << qint64(3);
        QTest::newRow("html without chapters") << "comic"
                                               << "/comic/list/1.html" << qint64(0);
        // The id is the last part after "/"; the count is the first group's chapters.
        QTest::newRow("json by address id") << "api"
                                            << "/api/detail/55.json" << qint64(2);
    }

    void counts()
    {
        QFETCH(QString, site);
        QFETCH(QString, path);
        QFETCH(qint64, expected);
        const auto r = count(server.url(path), loadSource(server, site));
        QVERIFY(r->done && r->onMainThread && !r->error);
        QCOMPARE(r->count, expected);
        QVERIFY(r->detail);
        // The count passes a default-constructed detail record, not the parsed page.
        QCOMPARE(*r->detail, VZDetailModel());
    }

    void jsonCounts_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("chapterPath");
        QTest::addColumn<QStringList>("innerPath");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("id from the detail answer")
            << "/api/detail/66.json" << QStringList { "data", "groups" } << QStringList { "chapters" }
            << qint64(2);
        QTest::newRow("path ends in an object")
            << "/api/detail/66.json" << QStringList { "data", "info" } << QStringList() << qint64(0);
    }

    void jsonCounts()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, chapterPath);
        QFETCH(QStringList, innerPath);
        QFETCH(qint64, expected);
        const VZConfigPtr api = loadSource(server, "api");
        // A reference, so these edits change the loaded source used by the count.
        auto& column = *api->vzdetailChapter_Colum;
        column.vzparser->vzparse_Yes = true;
        // The id is read as "bid" under data/book in the first answer and put into the "#" of the
        // replace address. The assertion below shows that 66.json leads to one request for
        // 55.json.
        column.vzdetailChapter_NodeArr = { "data", "book" };
        column.vzparser->vzdetailChapter_Url = "bid";
        column.vzparser->vzdetailChapterReplace_Url = server.url("/api/detail/#.json");
        column.vzchapter_NodeArray = chapterPath;
        column.vzinNode_Arr = innerPath;
        // Cleared so that the request tally below counts only this test's requests.
        server.clearRequests();
        const auto r = count(server.url(path), api);
        QVERIFY(!r->error);
        QCOMPARE(r->count, expected);
        QCOMPARE(requestsTo(server, "/api/detail/55.json").size(), 1);
        // Counts use the source's headers, not the detail column's.
        QCOMPARE(requestsTo(server, "/api/detail/55.json").first().header("X-Site"), QByteArray("api"));
    }

    void jsonCutByMarkers()
    {
        const VZConfigPtr api = loadSource(server, "api");
        auto& column = *api->vzdetailChapter_Colum;
        column.vzparser->vzseparate_Str = QString();
        column.vzparser->vzdetailChapterReplace_Url = "#";
        // The markers strip the JSONP wrapper from the 77.js answer before the JSON is read, and
        // three chapters must remain.
        column.vzparser->vzdataCut_Begin = "jsonpCallback(";
        column.vzparser->vzdataCut_End = ");";
        const auto r = count(server.url("/api/detail/77.js"), api);
        QVERIFY(!r->error);
        QCOMPARE(r->count, 3);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("site");
        QTest::addColumn<bool>("detailRecord");
        // A failed first request passes no detail record, a failed second one an empty record.
        QTest::newRow("first request") << "comic" << false;
        QTest::newRow("second request") << "api" << true;
    }

    void failures()
    {
        QFETCH(QString, site);
        QFETCH(bool, detailRecord);
        // The same missing path fails the first request for "comic" and the second one for "api".
        const auto r = count(server.url("/gone/404.json"), loadSource(server, site));
        QVERIFY(r->done && r->onMainThread);
        QVERIFY(r->error);
        QCOMPARE(r->count, 0);
        // The detail record is present only when the failure came on the second request.
        QCOMPARE(bool(r->detail), detailRecord);
    }
};

QTEST_GUILESS_MAIN(tst_chapter_count)
#include "tst_chapter_count.moc"
