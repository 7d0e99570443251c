/*
 * Checks VZNetWork's detail fetch, which reads a book page or API answer into a chapter list (a
 * single list or one per route) and a detail record, against the fixture server's "comic", "api"
 * and "novel" sites. Each test loads a fresh source with loadSource, adjusts its detail column in
 * place, calls the engine through detail(), and inspects the DetailResult the callback filled:
 * chapters, detail record, error flag, call count and whether it ran on the main thread. The
 * server's request log shows what was sent, such as headers, POST bodies and encoded query text.
 */
#include "EngineSites.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace enginetest;

class tst_detail_fetch : public QObject {
    Q_OBJECT

    fixture::Server server;
    // The default network object, taken in initTestCase and shared by all tests.
    VZNetWork* engine = nullptr;

    // Starts a fetch whose callback fills a new DetailResult and blocks in waitFor until it is
    // done.
    std::shared_ptr<DetailResult> detail(const QString& url, const VZConfigPtr& config)
    {
        auto r = std::make_shared<DetailResult>();
        engine->VZ_Class_GetDetailChapterListUrl(url, config, detailInto(r));
        waitFor(r);
        return r;
    }

    // The API source reading its chapters by POST from /api/chapters.json.
    VZConfigPtr postSource()
    {
        const VZConfigPtr api = loadSource(server, "api");
        auto& column = *api->vzdetailChapter_Colum;
        // In the POST body "###" becomes the chapter-list address built from
        // vzdetailChapterReplace_Url, so the id lands inside it; "k" is sent as given.
        column.vzparam_Dic = { { "bid", "###" }, { "ts", "&$" }, { "k", "v" } };
        column.vzchapter_NodeArray = { "result" };
        column.vzinNode_Arr = { "list" };
        column.vzchapterSort_YES = true;
        // Chapter addresses fill "@" from field "a" and "#" from field "j", as "/api/read/a1/j1"
        // in jsonPostRoad shows.
        column.vzdetailPreUrl = server.url("/api/read/@/#");
        column.vzparser->vzchapter_Name = "chapter_name";
        column.vzparser->vzupdatea = "a";
        column.vzparser->vzupdateJ = "j";
        column.vzparser->vzchapter_Name1 = "chapter_name1";
        column.vzparser->vzchapter_Url1 = "u1";
        // The "#" takes the id from the detail address; for "/api/book/C#88" the body carries
        // "id=C#88" encoded.
        column.vzparser->vzdetailChapterReplace_Url = server.url("/api/chapters.json?id=#");
        return api;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.isListening());
        engine = VZNetWork::VZ_Class_DefaultNetWork();
        QVERIFY(addJsonpDetailRoute(server));
    }

    void missingAddressOrSourceAnswersAtOnce()
    {
        // Two cases: a source with no address, and an address with no source. Both answer inside
        // the call with no chapters, a default detail record and no error.
        for (const bool withSource : { true, false }) {
            const VZConfigPtr comic = withSource ? loadSource(server, "comic") : nullptr;
            auto r = std::make_shared<DetailResult>();
            engine->VZ_Class_GetDetailChapterListUrl(
                withSource ? QString() : server.url("/comic/book/101/"), comic, detailInto(r));
            QVERIFY(r->done); // before the call returned
            QVERIFY(r->chapters.isEmpty() && r->detail && !r->error);
            QCOMPARE(*r->detail, VZDetailModel());
        }
    }

    void htmlOneList()
    {
        const QString address = server.url("/comic/book/101/");
        const auto r = detail(address, loadSource(server, "comic"));
        QVERIFY(r->done && r->onMainThread && !r->error);
        // The callback runs exactly once.
        QCOMPARE(r->calls, 1);
        // With no route rule the page gives a single list.
        QVERIFY(!r->chapters.isRoutes);
        // "(null)" and missing addresses, "更多章节" and the app advert are dropped; "C#" stays in the
        // address.
        QCOMPARE(names(r->chapters.chapters), (QStringList { "第1话", "第2话", "第3话" }));
        QCOMPARE(urls(r->chapters.chapters),
            (QStringList { server.url("/comic/read/101/1.html"), server.url("/comic/read/101/2.html"),
                server.url("/comic/read/101/C#3.html") }));
        QCOMPARE(r->detail->vzcomic_Author, QString("星野"));
        QCOMPARE(r->detail->vzcomic_Update, QString("2024-01-02"));
        // The node text has "&lt;星&gt;" decoded already, so the plain-text step reads it as a tag.
        QCOMPARE(r->detail->vzcomic_Intro, QString("一个关于的故事。第二段"));
        // Name and cover are not taken from the detail page, so they stay null.
        QVERIFY(r->detail->vzcomic_Name.isNull() && r->detail->vzcomic_Img.isNull());
        QCOMPARE(r->detail->vzcomic_Recommend.size(), 2);
        const VZListModel& rec = *r->detail->vzcomic_Recommend.first();
        QCOMPARE(rec.vzcomic_Name, QString("推荐一"));
        QCOMPARE(rec.vzcomic_Intro, QString("简介一"));
        QCOMPARE(rec.vzcomic_Detail_Url, server.url("/comic/book/201/"));
        QCOMPARE(rec.vzcomic_Img, server.url("/covers/book/201/201.jpg"));
        QCOMPARE(rec.vzclassId, 9101);
    }

    void recommendedCovers_data()
    {
        QTest::addColumn<qint64>("imgType");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QStringList>("covers");
        // vzimgType 1 derives the cover from each item's detail address: /comic/book/201/ gives
        // /covers/book/201/201.jpg.
        QTest::newRow("from address") << qint64(
            1) << QString() << QStringList { "/covers/book/201/201.jpg", "/covers/book/abc_9/abc_9.jpg" };
        // With separator "_" the first item's address has no "_" and gets an empty cover, while
        // "abc_9" becomes the folder abc/9 and the file 9.jpg.
        QTest::newRow("with separator") << qint64(1) << "_" << QStringList { "", "/covers/abc/9/9.jpg" };
        // vzimgType 0 takes the cover from the recommendation's image rule; the expected texts
        // keep the doubled slash and doubled ".jpg" this configuration yields.
        QTest::newRow("by rule") << qint64(0) << QString()
                                 << QStringList { "/covers//img/r1.jpg.jpg", "/covers//img/r2.jpg.jpg" };
    }

    void recommendedCovers()
    {
        QFETCH(qint64, imgType);
        QFETCH(QString, separator);
        QFETCH(QStringList, covers);
        const VZConfigPtr comic = loadSource(server, "comic");
        comic->vzdetailChapter_Colum->vzParserRecommend->vzimgType = imgType;
        comic->vzdetailChapter_Colum->vzParserRecommend->vzimg_UrlSep = separator;
        const auto r = detail(server.url("/comic/book/101/"), comic);
        QStringList made;
        for (const auto& rec : r->detail->vzcomic_Recommend)
            made << QString(rec->vzcomic_Img).remove(server.baseUrl());
        QCOMPARE(made, covers);
    }

    void hashTakesTheDetailAddressInOneListModeOnly_data()
    {
        QTest::addColumn<bool>("routes");
        QTest::newRow("one list") << false;
        QTest::newRow("routes") << true;
    }

    void hashTakesTheDetailAddressInOneListModeOnly()
    {
        QFETCH(bool, routes);
        const VZConfigPtr comic = loadSource(server, "comic");
        auto& column = *comic->vzdetailChapter_Colum;
        // "@" takes the chapter path and "#" the detail address, but only in one-list mode; with
        // routes "#" stays literal.
        column.vzdetailPreUrl = server.url("/read@#");
        column.vzWWWReplaceM = true;
        if (routes) {
            column.vzparser->vzxianlulist_Str = "//ul[@class='chapters']";
            column.vzparser->vzlist_Str = "li";
        }
        // The detail address as passed: not encoded, "www." untouched.
        const QString address = server.url("/comic/book/101/?www.x=中");
        const auto r = detail(address, comic);
        QVERIFY(!r->error);
        const VZChapterModelArr chapters = routes ? r->chapters.routes.value(0) : r->chapters.chapters;
        QCOMPARE(chapters.size(), 3);
        QCOMPARE(chapters.first()->vzchapter_Url,
            server.url("/read/comic/read/101/1.html") + (routes ? "#" : address));
        QCOMPARE(chapters.last()->vzchapter_Url,
            server.url("/read/comic/read/101/C#3.html") + (routes ? "#" : address));
        const auto sent = requestsTo(server, "/comic/book/101/");
        QCOMPARE(sent.last().target, QByteArray("/comic/book/101/?m.x=%E4%B8%AD"));
    }

    void routeLists_data()
    {
        QTest::addColumn<QString>("routeRule");
        QTest::addColumn<bool>("sort");
        QTest::addColumn<QList<QStringList>>("expected"); // one list of names per route
        using L = QList<QStringList>;
        QTest::newRow("routes") << "//div[@class='route']" << false
                                << L { { "第1集", "第2集" }, { "第1集" } };
        // Sorting reverses the order of the routes; chapters inside a route keep their page order.
        QTest::newRow("routes reversed")
            << "//div[@class='route']" << true << L { { "第1集" }, { "第1集", "第2集" } };
        // A route rule of "null", "(null)" or empty means no routes, so vzlist_Str picks up the
        // chapters outside them.
        QTest::newRow("null rule is one list") << "null" << false << L { { "线路外" } };
        QTest::newRow("(null) rule is one list") << "(null)" << false << L { { "线路外" } };
        QTest::newRow("empty rule is one list") << "" << false << L { { "线路外" } };
    }

    void routeLists()
    {
        QFETCH(QString, routeRule);
        QFETCH(bool, sort);
        QFETCH(QList<QStringList>, expected);
        const VZConfigPtr comic = loadSource(server, "comic");
        auto& column = *comic->vzdetailChapter_Colum;
        column.vzchapterSort_YES = sort;
        column.vzparser->vzxianlulist_Str = routeRule;
        // Relative to the route in route mode; in one-list mode it finds the list outside the routes.
        column.vzparser->vzlist_Str = routeRule.startsWith("//") ? "./ul/li" : "//ul[@class='chapters']/li";
        const auto r = detail(server.url("/comic/book/202/"), comic);
        QVERIFY(!r->error);
        QCOMPARE(r->detail->vzcomic_Author, QString("某人"));
        QList<QStringList> made;
        // Recommendations are read only in one-list mode here: none with routes, one without.
        if (r->chapters.isRoutes) {
            for (const auto& route : r->chapters.routes)
                made << names(route);
            QVERIFY(r->detail->vzcomic_Recommend.isEmpty());
        } else {
            made << names(r->chapters.chapters);
            QCOMPARE(r->detail->vzcomic_Recommend.size(), 1);
        }
        QCOMPARE(made, expected);
    }

    void gb18030DetailReversed()
    {
        const auto r = detail(server.url("/novel/book/1.html"), loadSource(server, "novel"));
        QVERIFY(!r->error);
        // The names must come through decoded from the novel page, in order from 第三章 to 第一章.
        QCOMPARE(names(r->chapters.chapters),
            (QStringList { "第三章 客人", "第二章 斗气大陆", "第一章 陨落的天才" }));
        QVERIFY(r->detail->vzcomic_Author.endsWith("天蚕土豆"));
        // The update text keeps its label; nothing strips it.
        QCOMPARE(r->detail->vzcomic_Update, QString("最后更新：2023-09-01"));
    }

    void failedRequests_data()
    {
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("path");
        QTest::newRow("html 404") << "comic"
                                  << "/comic/book/404/";
        // /slow answers after 1500 ms, past the 300 ms transfer time-out set below.
        QTest::newRow("html time-out") << "comic"
                                       << "/slow";
        QTest::newRow("json GET 404") << "api"
                                      << "/api/detail/404.json";
        // A JSON source answered with XML counts as a failure.
        QTest::newRow("json GET xml") << "api"
                                      << "/api/detail/xml";
    }

    void failedRequests()
    {
        QFETCH(QString, site);
        QFETCH(QString, path);
        server.addRoute("/slow", fixture::Response { 200, "text/html", "<p>late</p>", {}, 1500 });
        server.addRoute("/api/detail/xml", fixture::Response { 200, "text/xml", "<x/>", {}, 0 });
        // The time-out is put back right after the fetch, before any check can return early, so
        // later tests run with the default.
        engine->vzsessionManger()->setTransferTimeout(300);
        const auto r = detail(server.url(path), loadSource(server, site));
        engine->vzsessionManger()->setTransferTimeout(VZHTTPSession::kDefaultTransferTimeoutMs);
        QVERIFY(r->done && r->onMainThread);
        QVERIFY(r->error);
        QVERIFY(r->chapters.isEmpty());
        // A failed fetch hands back neither chapters nor a detail record.
        QVERIFY(!r->detail);
    }

    void jsonGetRoad()
    {
        const VZConfigPtr api = loadSource(server, "api");
        server.clearRequests();
        const auto r = detail(server.url("/api/detail/55.json"), api);
        QVERIFY(r->done && r->onMainThread && !r->error);
        // Groups are flattened in group order; names lose spaces, tabs and line feeds.
        QCOMPARE(names(r->chapters.chapters), (QStringList { "第1话", "第2话", "番外篇" }));
        QCOMPARE(urls(r->chapters.chapters),
            (QStringList {
                server.url("/api/read/1"), server.url("/api/read/2"), server.url("/api/read/3") }));
        const VZChapterModel& first = *r->chapters.chapters.first();
        // Per-chapter fields come from each JSON item; a missing domain stays null and a missing
        // number reads as 0.
        QCOMPARE(first.vzchapter_Domain, QString("img.example"));
        QCOMPARE(first.vzconfigUrl, QString("/p/1"));
        QCOMPARE(first.vzrule, QString("r"));
        QCOMPARE(first.vzchapter_Id, QString("c1"));
        QCOMPARE(first.vzstart_Num, 1);
        QCOMPARE(first.vzend_Num, 20);
        QCOMPARE(r->chapters.chapters.at(1)->vzstart_Num, 3);
        QCOMPARE(r->chapters.chapters.at(2)->vzend_Num, 0);
        QVERIFY(r->chapters.chapters.at(2)->vzchapter_Domain.isNull());
        QCOMPARE(r->detail->vzcomic_Author, QString("作者甲"));
        QCOMPARE(r->detail->vzcomic_State, QString("完结"));
        QCOMPARE(r->detail->vzcomic_Update, QString("2024-03-04"));
        QCOMPARE(r->detail->vzcomic_Intro, QString("一段 简介 "));
        // The detail column's own headers replace the source's.
        const auto sent = requestsTo(server, "/api/detail/55.json");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().header("X-Detail"), QByteArray("yes"));
        QVERIFY(!sent.first().hasHeader("X-Site"));
    }

    void jsonGetAddresses_data()
    {
        QTest::addColumn<QStringList>("detailPath");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("detail node found") << QStringList { "data", "info" }
                                           << QStringList { "/api/read/1", "/api/read/2", "/api/read/sp/9" };
        // Without the detail node, the third chapter's address keeps "(null)" for its missing
        // field and no author is read.
        QTest::newRow("no detail node") << QStringList { "data",
            "none" } << QStringList { "/api/read/1", "/api/read/2", "/api/read/sp/(null)" };
    }

    void jsonGetAddresses()
    {
        QFETCH(QStringList, detailPath);
        QFETCH(QStringList, expected);
        const VZConfigPtr api = loadSource(server, "api");
        auto& column = *api->vzdetailChapter_Colum;
        column.vzdetail_NodeArray = detailPath;
        column.vzdetailPreUrl = server.url("/api/read/@/#");
        column.vzparser->vzupdatea = "slug";
        column.vzparser->vzupdateJ = "vid";
        column.vzchapterSort_YES = true;
        const auto r = detail(server.url("/api/detail/55.json"), api);
        QStringList made;
        // Prepending undoes the reversal from vzchapterSort_YES, and stripping the base and "/#"
        // leaves plain paths to compare.
        for (const QString& url : urls(r->chapters.chapters))
            made.prepend(QString(url).remove(server.baseUrl()).replace("/#", ""));
        QCOMPARE(made, expected);
        QCOMPARE(r->detail->vzcomic_Author.isNull(), detailPath.last() == "none");
    }

    void jsonGetEmptyDetailNode()
    {
        // vzparse_Yes: the id comes from the detail answer (66.json names 55) and the GET road reads 55.json.
        const VZConfigPtr api = loadSource(server, "api");
        auto& column = *api->vzdetailChapter_Colum;
        column.vzparser->vzparse_Yes = true;
        column.vzdetailChapter_NodeArr = { "data", "book" };
        column.vzparser->vzdetailChapter_Url = "bid";
        column.vzparser->vzdetailChapterReplace_Url = server.url("/api/detail/#.json");
        const auto r = detail(server.url("/api/detail/66.json"), api);
        QVERIFY(!r->error);
        QCOMPARE(r->chapters.count(), 3);

        // A detail path that ends at an empty array sets no detail field; chapters are still read.
        const VZConfigPtr plain = loadSource(server, "api");
        plain->vzdetailChapter_Colum->vzchapter_NodeArray = { "data", "book" };
        plain->vzdetailChapter_Colum->vzinNode_Arr = { "list" };
        plain->vzdetailChapter_Colum->vzparser->vzdetailChapterReplace_Url
            = server.url("/api/detail/66.json?#");
        const auto e = detail("x", plain);
        QVERIFY(!e->error && e->detail);
        QVERIFY(e->detail->vzcomic_Author.isNull());
        QCOMPARE(e->chapters.count(), 0); // 66.json's book holds no list
    }

    void jsonPostRoad_data()
    {
        QTest::addColumn<qint64>("index");
        QTest::addColumn<QStringList>("expected");
        // vzchapter_UrlIndex picks the array element to walk; index 0 and an index past the end
        // both fall back to the first element.
        QTest::newRow("whole array walks its first element") << qint64(0) << QStringList { "甲-1" };
        QTest::newRow("index 2") << qint64(2) << QStringList { "丙-1", "丙-2" };
        QTest::newRow("index out of range") << qint64(3) << QStringList { "甲-1" };
    }

    void jsonPostRoad()
    {
        QFETCH(qint64, index);
        QFETCH(QStringList, expected);
        const VZConfigPtr api = postSource();
        api->vzdetailChapter_Colum->vzparser->vzchapter_UrlIndex = index;
        server.clearRequests();
        const auto r = detail(server.url("/api/book/C#88"), api);
        QVERIFY(r->done && r->onMainThread && !r->error);
        QVERIFY(!r->detail); // the POST road has no detail record and never reverses
        QCOMPARE(names(r->chapters.chapters), expected);
        const VZChapterModel& first = *r->chapters.chapters.first();
        if (index == 0) {
            QCOMPARE(first.vzchapter_Url, server.url("/api/read/a1/j1"));
            QCOMPARE(first.vzchapter_Domain, QString("d1"));
            QCOMPARE(first.vzend_Num, 9);
        }
        const auto sent = requestsTo(server, "/api/chapters.json");
        QCOMPARE(sent.size(), 1);
        // One request, sent as POST to the chapter-list address.
        QCOMPARE(sent.first().method, QString("POST"));
        // "###" takes the chapter-list address built from the id; the "#" of "C#88" was not filled again.
        QVERIFY(sent.first().body.startsWith("bid=http%3A//127.0.0.1%3A"));
        QVERIFY(sent.first().body.contains("/api/chapters.json?id%3DC%2388&k=v&ts="));
        // The detail column's header goes with the POST too.
        QCOMPARE(sent.first().header("X-Detail"), QByteArray("yes"));
    }

    void jsonPostForJsonDetailSource()
    {
        // A JSON-detail source posts to the category column's address and builds "/<id>/<u1>.html".
        const VZConfigPtr api = postSource();
        api->vzdetailIsJson = true;
        api->vzdetailChapter_Colum->vzdetailPreUrl = server.url("/read@");
        server.clearRequests();
        auto r = std::make_shared<DetailResult>();
        engine->VZ_Class_PostJsonDetailChapterListUrl("55", api, detailInto(r));
        QVERIFY(waitFor(r));
        QCOMPARE(names(r->chapters.chapters), QStringList { "一" });
        // The address is built from the id "55" and the u1 field "3" through the "/read@" pattern.
        QCOMPARE(r->chapters.chapters.first()->vzchapter_Url, server.url("/read/55/3.html"));
        QVERIFY(r->chapters.chapters.first()->vzchapter_Domain.isNull());
        // Here "###" takes the id "55" as it is, not an address.
        QVERIFY(requestsTo(server, "/api/chapters.json").first().body.startsWith("bid=55&"));
    }

    void htmlPageWithJsonDetailSource_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        // The id is the second-to-last part of the address: "101" with the trailing slash, "book"
        // without.
        QTest::newRow("trailing slash") << "/comic/book/101/" << QByteArray("id=101");
        QTest::newRow("no trailing slash") << "/comic/book/101" << QByteArray("id=book");
    }

    void htmlPageWithJsonDetailSource()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        // The page's chapters, then the POSTed ones (id: the second-to-last address part), all reversed.
        const VZConfigPtr comic = loadSource(server, "comic");
        comic->vzdetailIsJson = true;
        comic->vzclass_Column->vzdetailPreUrl1 = server.url("/api/chapters.json");
        auto& column = *comic->vzdetailChapter_Colum;
        column.vzchapterSort_YES = true;
        column.vzparam_Dic = { { "id", "###" } };
        column.vzchapter_NodeArray = { "result" };
        column.vzinNode_Arr = { "list" };
        column.vzparser->vzchapter_Name1 = "chapter_name1";
        column.vzparser->vzchapter_Url1 = "u1";
        server.clearRequests();
        const auto r = detail(server.url(path), comic);
        QVERIFY(!r->error);
        QCOMPARE(names(r->chapters.chapters), (QStringList { "一", "第3话", "第2话", "第1话" }));
        // body.mid(3) drops "id=", so the first chapter, the POSTed one, lives under /101 or
        // /book.
        QCOMPARE(r->chapters.chapters.first()->vzchapter_Url, server.url("/" + body.mid(3) + "/3.html"));
        QCOMPARE(r->detail->vzcomic_Author, QString("星野"));
        QCOMPARE(requestsTo(server, "/api/chapters.json").first().body, body);
    }

    void jsonCarriedInHtml()
    {
        const VZConfigPtr api = loadSource(server, "api");
        auto& column = *api->vzdetailChapter_Colum;
        // The answer is an HTML page; the JSON between vzdataCut_Begin and vzdataCut_End is cut
        // out and parsed.
        column.vzresponHtml_Yes = true;
        column.vzHtmlToJson = true;
        column.vzdetailChapter_NodeArr = { "volumes" };
        column.vzchapter_NodeArray = { "chapters", "ignored" };
        column.vzdetailPreUrl = server.url("/api/read/@-#");
        column.vzparser->vzchapter_Name = "title";
        column.vzparser->vzchapter_Url = "cid";
        column.vzparser->vzchapter_Url1 = "sub";
        column.vzparser->vzdataCut_Begin = "var BOOK = ";
        column.vzparser->vzdataCut_End = ";</script>";
        const auto r = detail(server.url("/api/book/77.html"), api);
        QVERIFY(!r->error);
        QCOMPARE(names(r->chapters.chapters), (QStringList { "序", "第一章", "第二章" }));
        // The third chapter lacks "sub", so its address holds "(null)".
        QCOMPARE(urls(r->chapters.chapters),
            (QStringList { server.url("/api/read/1-a"), server.url("/api/read/2-b"),
                server.url("/api/read/3-(null)") }));
        // No detail field is set, so the record equals a default one.
        QCOMPARE(*r->detail, VZDetailModel());
    }

    void jsonCutByMarkers()
    {
        const VZConfigPtr api = loadSource(server, "api");
        auto& column = *api->vzdetailChapter_Colum;
        column.vzdetail_NodeArray = { "data" };
        // The JSONP wrapper is cut away before parsing.
        column.vzparser->vzdataCut_Begin = "jsonpCallback(";
        column.vzparser->vzdataCut_End = ");";
        column.vzparser->vzchapter_Name = "n";
        column.vzparser->vzauthor_Str = "bid";
        column.vzparser->vzseparate_Str = "";
        column.vzparser->vzdetailChapterReplace_Url = "#";
        const auto r = detail(server.url("/api/detail/77.js"), api);
        QVERIFY(!r->error);
        QCOMPARE(names(r->chapters.chapters), (QStringList { "一", "二", "三" }));
        // The author comes from the "bid" field of the "data" node, giving "77".
        QCOMPARE(r->detail->vzcomic_Author, QString("77"));
    }
};

QTEST_GUILESS_MAIN(tst_detail_fetch)
#include "tst_detail_fetch.moc"
