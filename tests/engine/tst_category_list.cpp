/*
 * Tests the category-list path of `VZNetWork`. It covers expanding list addresses and parameters,
 * parsing HTML and JSON list pages from the fixture sites, formatting the update field, building
 * the POST body, encoding addresses, failing requests, and the late empty answer when an address
 * or source is missing. All calls go through the shared default engine. `get` wraps a GET request
 * and waits for it, and the server's recorded requests are cleared before any check that reads
 * them.
 */
#include "EngineSites.h"

#include "data/VZCommon.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

using namespace enginetest;

class tst_category_list : public QObject {
    Q_OBJECT

    fixture::Server server;
    // Set in `initTestCase` from the shared default engine; this class does not create it.
    VZNetWork* engine = nullptr;

    // Returns after the wait even if no answer came, so callers check `done` themselves.
    std::shared_ptr<ListResult> get(const QString& url, qint64 page, const VZConfigPtr& config)
    {
        auto r = std::make_shared<ListResult>();
        engine->VZ_Class_GetListUrl(url, page, config, listInto(r));
        waitFor(r);
        return r;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.isListening());
        // `/echo` is used by `addressEncoding` to read back the exact target that was sent.
        server.addEchoRoute("/echo");
        engine = VZNetWork::VZ_Class_DefaultNetWork();
    }

    void listAddress_data()
    {
        QTest::addColumn<QString>("tmpl");
        QTest::addColumn<qint64>("page");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("paged");
        // `$` in a template stands for today's date in yyyy-MM-dd form.
        const QString today = QDate::currentDate().toString("yyyy-MM-dd");
        QTest::newRow("page") << "http://h/l/@.html" << qint64(2) << "http://h/l/2.html" << true;
        QTest::newRow("page and date")
            << "http://h/l/$/@?a=@" << qint64(3) << "http://h/l/" + today + "/3?a=3" << true;
        QTest::newRow("date only") << "http://h/l/$.html" << qint64(3) << "http://h/l/" + today + ".html"
                                   << false;
        QTest::newRow("no placeholder") << "http://h/top.html" << qint64(7) << "http://h/top.html" << false;
        QTest::newRow("empty") << "" << qint64(1) << "" << false;
    }

    void listAddress()
    {
        QFETCH(QString, tmpl);
        QFETCH(qint64, page);
        QFETCH(QString, address);
        QFETCH(bool, paged);
        // The flag starts out opposite to the expected value, which proves that the call wrote it.
        bool isPaged = !paged;
        QCOMPARE(VZNetWork::VZ_Class_ListAddress(tmpl, page, &isPaged), address);
        QCOMPARE(isPaged, paged);
    }

    void listParameters()
    {
        VZClassItem item;
        // `###` takes the category's `jingStr`, and `!!!` looks for a value this item leaves
        // empty.
        item.jingStr = "J";
        item.qianStr = "";
        const VZStringMap templates { { "a", "###" }, { "b", "&$" }, { "c", "!!!" }, { "d", "x###" },
            { "e", "$$$" }, { "page", "###" } };
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        // Worked example: "a" becomes J, "b" a time in seconds since the epoch no earlier than
        // `before`, "c" is dropped, and "e" becomes an empty string.
        const VZRequestParameters p = VZNetWork::VZ_Class_ListParameters(templates, 4, &item);
        QCOMPARE(p.value("a").toString(), QString("J"));
        QVERIFY(p.value("b").toString().toLongLong() >= before);
        QVERIFY(!p.contains("c")); // the category has no value for "!!!"
        QCOMPARE(p.value("d").toString(), QString("x###")); // only whole values are placeholders
        QVERIFY(p.contains("e") && p.value("e").toString().isEmpty());
        QCOMPARE(p.value("page").typeId(), QMetaType::LongLong); // the page is a number, never compared
        // "page" is 4 here, the page given to the call, and its value stays a number rather than
        // text.
        QCOMPARE(p.value("page").toLongLong(), 4);
    }

    void htmlPages_data()
    {
        QTest::addColumn<qint64>("page");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("1") << qint64(1) << QStringList { "星之海", "风之谷", "雪国" };
        QTest::newRow("2") << qint64(2) << QStringList { "月之森", "花之城", "云之端" };
        QTest::newRow("3") << qint64(3) << QStringList { "最终话" };
        // Page 4 holds no titles, yet the result is still paged and carries no error.
        QTest::newRow("empty page") << qint64(4) << QStringList();
    }

    void htmlPages()
    {
        QFETCH(qint64, page);
        QFETCH(QStringList, titles);
        const VZConfigPtr comic = loadSource(server, "comic");
        QVERIFY(comic);
        // The first address template of the comic source's category column.
        const auto r = get(comic->vzclass_Column->vzurl_Arr.first()->vzurl_Str, page, comic);
        QVERIFY(r->done && r->onMainThread);
        QVERIFY(!r->error);
        QVERIFY(r->paged);
        QCOMPARE(names(r->list), titles);
        for (const auto& title : r->list) {
            // Each parsed title is stamped with the id and name of the source that produced it.
            QCOMPARE(title->vzclassId, 9101);
            QCOMPARE(title->vzconfigName, QString("测试漫画"));
            QVERIFY(title->vzcomic_Detail_Url.startsWith(server.url("/comic/book/")));
        }
    }

    void htmlItemFields()
    {
        const VZConfigPtr comic = loadSource(server, "comic");
        const auto r = get(server.url("/comic/list/@.html"), 1, comic);
        QCOMPARE(r->list.size(), 3);
        const VZListModel& first = *r->list.at(0);
        // Relative links on the page come back as absolute addresses on the fixture server.
        QCOMPARE(first.vzcomic_Detail_Url, server.url("/comic/book/101/"));
        QCOMPARE(first.vzcomic_Img, server.url("/covers/book/101/101.jpg"));
        QCOMPARE(first.vzcomic_Intro, QString("少年 & 星辰")); // escaped twice on the page
        QCOMPARE(r->list.at(1)->vzcomic_Intro, QString("风起时"));
        QCOMPARE(r->list.at(2)->vzcomic_Intro, QString("冬天的故事"));
    }

    void coverKeys_data()
    {
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("key");
        // The key is made of the last two path parts followed by the last part again: A/B/ gives
        // A/B/B.
        QTest::newRow("two parts and slash") << "A/B/" << QString() << "A/B/B";
        QTest::newRow("address") << "http://h/comic/123/"
                                 << "null"
                                 << "comic/123/123";
        // With "_", the last part abc_9 is split into abc and 9, which gives abc/9/9; when the
        // last part has no "_", the result is a null string.
        QTest::newRow("separator") << "http://h/comic/abc_9/"
                                   << "_"
                                   << "abc/9/9";
        QTest::newRow("separator missing") << "http://h/comic/abc/"
                                           << "_" << QString();
        QTest::newRow("one part") << "abc/" << QString() << QString();
    }

    void coverKeys()
    {
        QFETCH(QString, detail);
        QFETCH(QString, separator);
        QFETCH(QString, key);
        const QString made = VZNetWork::VZ_Class_CoverKeyFromDetailUrl(detail, separator);
        QCOMPARE(made, key);
        // A null key and an empty key are told apart, so the null cases really return a null
        // string.
        QCOMPARE(made.isNull(), key.isNull());
    }

    void gb18030Page()
    {
        // The novel fixture's list page is not UTF-8; the titles must still come back decoded
        // correctly.
        const VZConfigPtr novel = loadSource(server, "novel");
        const auto r = get(server.url("/novel/list/@.html"), 1, novel);
        QVERIFY(!r->error);
        QCOMPARE(names(r->list), (QStringList { "斗破苍穹", "凡人修仙传", "诛仙·青云志" }));
        QCOMPARE(r->list.at(1)->vzcomic_Intro, QString("一个普通山村少年"));
        QCOMPARE(r->list.at(1)->vzcomic_Img, server.url("/novel/cover/2.jpg"));
        // Titles from the novel source carry type 2.
        QCOMPARE(r->list.at(1)->type, 2);
    }

    void jsonPages_data()
    {
        QTest::addColumn<bool>("post");
        QTest::newRow("GET") << false;
        QTest::newRow("POST") << true;
    }

    void jsonPages()
    {
        QFETCH(bool, post);
        const VZConfigPtr api = loadSource(server, "api");
        // Only the POST case sets the wide-image separator, so the two methods are expected to
        // produce different `vzcomicWImg` values.
        if (post)
            api->vzclass_Column->vzparser->vzcomicWImgSeparatedStr = "_";
        auto r = std::make_shared<ListResult>();
        if (post)
            engine->VZ_Class_PostListUrl(server.url("/api/list/1.json"), 1, nullptr, api, listInto(r));
        else
            engine->VZ_Class_GetListUrl(server.url("/api/list/@.json"), 1, api, listInto(r));
        QVERIFY(waitFor(r));
        QVERIFY(!r->error);
        // The POST address has no `@`, so only the GET answer is paged.
        QCOMPARE(r->paged, !post);
        QCOMPARE(names(r->list), (QStringList { "海贼 王", "火影", "死神" }));
        const VZListModel& one = *r->list.at(0);
        const VZListModel& two = *r->list.at(1);
        const VZListModel& three = *r->list.at(2);
        QCOMPARE(one.vzcomic_Detail_Url, server.url("/api/detail/11.json"));
        QCOMPARE(two.vzcomic_Detail_Url, server.url("/api/detail/22.json"));
        QCOMPARE(one.vzcomic_Img, server.url("/img/c11.jpg"));
        QCOMPARE(three.vzcomic_Img, server.url("/img/(null)"));
        QCOMPARE(one.vzcomic_Author, QString("尾田"));
        QCOMPARE(two.vzcomic_Author, QString("未知"));
        QCOMPARE(one.vzcomic_Intro, QString("航海&冒险"));
        // The expected values differ by method where a field is missing or carries markup: the
        // intro, the state text and the wide image.
        QCOMPARE(two.vzcomic_Intro, post ? QString("暂无简介") : QString());
        QCOMPARE(one.vzcomic_Update, VZCommon::VZ_Class_ConfigTimeyyMMddHHmm(1700000000));
        // A date given as text is kept; a missing one is no date at all for POST.
        QCOMPARE(two.vzcomic_Update, QString("2024-05-06"));
        if (post)
            QVERIFY(three.vzcomic_Update.isNull());
        QCOMPARE(one.vzcomic_State, post ? QString("<i>连载</i>") : QString("连载"));
        QCOMPARE(one.vzcomicWImg, post ? QString("w11.jpg") : server.url("/img/w11_x"));
    }

    // The update value of a JSON title, in a category list and in a search answer. POST: a time is
    // formatted whatever its JSON type, a text that is no time is kept, nothing is no date. GET: a
    // text is kept as it is, a number is a time, nothing is "未知". Neither shows 1 January 1970.
    void jsonUpdate_data()
    {
        QTest::addColumn<QString>("value"); // JSON of the update field; empty: no such field
        QTest::addColumn<QString>("post");
        QTest::addColumn<QString>("get");
        const QString time = VZCommon::VZ_Class_ConfigTimeyyMMddHHmm(1700000000);
        const QString unknown = QStringLiteral("未知");
        QTest::newRow("seconds") << "1700000000" << time << time;
        QTest::newRow("seconds as text") << "\"1700000000\"" << time << "1700000000";
        QTest::newRow("date text") << "\"2024-05-06\""
                                   << "2024-05-06"
                                   << "2024-05-06";
        QTest::newRow("word") << "\"昨天\""
                              << "昨天"
                              << "昨天";
        QTest::newRow("missing") << "" << QString() << unknown;
        QTest::newRow("JSON null") << "null" << QString() << unknown;
        QTest::newRow("zero") << "0" << QString() << unknown;
        QTest::newRow("negative") << "-5" << QString() << unknown;
        QTest::newRow("null text") << "\"(null)\"" << QString() << "(null)";
        QTest::newRow("empty text") << "\"\"" << QString() << "";
        QTest::newRow("object") << "{}" << QString() << unknown;
    }
    void jsonUpdate()
    {
        QFETCH(QString, value);
        // One JSON item; when the row's value is empty, the update field "t" is left out entirely.
        const QString item = value.isEmpty() ? QString("{\"n\": \"漫画\", \"id\": 1}")
                                             : QString("{\"n\": \"漫画\", \"id\": 1, \"t\": %1}").arg(value);
        const QByteArray page = QString("{\"list\": [%1]}").arg(item).toUtf8();
        // The same column serves as both the category column and the search column, so both
        // parsers read an identical page.
        const QJsonObject column { { "vzresponNodeArray", QJsonArray { "list" } },
            { "vzparser",
                QJsonObject { { "vzname_Str", "n" }, { "vzcomic_Url", "id" }, { "vzupdate_Time", "t" } } } };
        const VZConfigPtr source = VZConfigFromJson(
            QJsonObject { { "vzconfigId", 3 }, { "vzclass_Column", column }, { "vzsearch_Column", column } });
        QFETCH(QString, post);
        QFETCH(QString, get);
        // Each row is checked with both parsers, once as POST and once as GET.
        for (const bool isPost : { true, false }) {
            const QString& expected = isPost ? post : get;
            const VZListModelArr listed = VZNetWork::VZ_Class_ParseListData(page, *source, isPost);
            const VZListModelArr found
                = VZNetWork::VZ_Class_ParseSearchData(page, *source, "漫画", false, true, isPost);
            QCOMPARE(listed.size(), 1);
            QCOMPARE(found.size(), 1);
            QCOMPARE(listed.first()->vzcomic_Update, expected);
            QCOMPARE(listed.first()->vzcomic_Update.isNull(), expected.isNull());
            QCOMPARE(found.first()->vzcomic_Update, expected);
            QCOMPARE(found.first()->vzcomic_Update.isNull(), expected.isNull());
        }
    }

    void postSendsItsParameters()
    {
        const VZConfigPtr api = loadSource(server, "api");
        // `page` is not in the parameter map, yet it appears in the body below.
        api->vzclass_Column->vzparam_Dic
            = { { "cat", "###" }, { "ts", "&$" }, { "tag", "!!!" }, { "size", "20" } };
        auto item = std::make_shared<VZClassItem>();
        // The space and the "#" in the category value must be percent-encoded in the body.
        item->jingStr = "热门 C#";
        server.clearRequests();
        auto r = std::make_shared<ListResult>();
        engine->VZ_Class_PostListUrl(server.url("/api/list/1.json"), 3, item, api, listInto(r));
        QVERIFY(waitFor(r));
        QCOMPARE(r->list.size(), 3);
        const auto sent = requestsTo(server, "/api/list/1.json");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().method, QString("POST"));
        QCOMPARE(sent.first().header("X-Site"), QByteArray("api"));
        const QList<QByteArray> fields = sent.first().body.split('&');
        // Four fields arrive, without "tag", whose `!!!` placeholder found no value; here they
        // come in key order: cat, page, size, ts.
        QCOMPARE(fields.size(), 4);
        QCOMPARE(fields.at(0), QByteArray("cat=%E7%83%AD%E9%97%A8%20C%23"));
        QCOMPARE(fields.at(1), QByteArray("page=3"));
        QCOMPARE(fields.at(2), QByteArray("size=20"));
        QVERIFY(fields.at(3).startsWith("ts="));
    }

    void addressEncoding_data()
    {
        QTest::addColumn<bool>("asWritten");
        QTest::addColumn<bool>("post");
        QTest::addColumn<QByteArray>("target");
        // By default, an address that is already percent-encoded is encoded again, so % becomes
        // %25; `urlOriginalIsYes` sends it exactly as written. POST leaves the `@` unreplaced.
        QTest::newRow("GET encoded") << false << false << QByteArray("/echo?q=%25E4%25B8%25AD&p=2");
        QTest::newRow("GET as written") << true << false << QByteArray("/echo?q=%E4%B8%AD&p=2");
        QTest::newRow("POST encoded") << false << true << QByteArray("/echo?q=%25E4%25B8%25AD&p=@");
        QTest::newRow("POST as written") << true << true << QByteArray("/echo?q=%E4%B8%AD&p=@");
    }

    void addressEncoding()
    {
        QFETCH(bool, asWritten);
        QFETCH(bool, post);
        QFETCH(QByteArray, target);
        const VZConfigPtr comic = loadSource(server, "comic");
        comic->vzclass_Column->urlOriginalIsYes = asWritten;
        server.clearRequests();
        auto r = std::make_shared<ListResult>();
        if (post)
            engine->VZ_Class_PostListUrl(server.url("/echo?q=%E4%B8%AD&p=@"), 2, nullptr, comic, listInto(r));
        else
            engine->VZ_Class_GetListUrl(server.url("/echo?q=%E4%B8%AD&p=@"), 2, comic, listInto(r));
        QVERIFY(waitFor(r));
        QCOMPARE(requestsTo(server, "/echo").value(0).target, target);
        // The Referer sent is the comic source's own /comic/ address.
        QCOMPARE(requestsTo(server, "/echo").value(0).header("Referer"), server.url("/comic/").toUtf8());
    }

    void failures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("isError");
        // Three rows end in an error: a 404, a time-out and an XML answer. JSON that does not
        // parse, and a key path that ends in an object, give an empty list with no error.
        QTest::newRow("404") << "/comic/list/@.missing" << true;
        QTest::newRow("time-out") << "/slow/@" << true;
        QTest::newRow("xml answer") << "/xml/@" << true;
        QTest::newRow("json that does not parse") << "/broken/@" << false;
        QTest::newRow("key path ends in an object") << "/api/list/object.json?@" << false;
    }

    void failures()
    {
        QFETCH(QString, path);
        QFETCH(bool, isError);
        fixture::Response slow;
        slow.contentType = "application/json";
        slow.body = "[]";
        slow.delayMs = 1500;
        // The slow route answers after 1500 ms, well past the 300 ms transfer timeout set just
        // below.
        server.addRoute("/slow/1", slow);
        server.addRoute("/xml/1", fixture::Response { 200, "application/xml", "<list/>", {}, 0 });
        server.addRoute("/broken/1", fixture::Response { 200, "application/json", "{\"data\": [", {}, 0 });
        const VZConfigPtr api = loadSource(server, "api");
        engine->vzsessionManger()->setTransferTimeout(300);
        const auto r = get(server.url(path), 1, api);
        // The timeout is restored before any check runs, so a failing check cannot leave later
        // tests with the short limit.
        engine->vzsessionManger()->setTransferTimeout(VZHTTPSession::kDefaultTransferTimeoutMs);
        QVERIFY(r->done && r->onMainThread);
        QVERIFY(r->list.isEmpty());
        QCOMPARE(bool(r->error), isError);
        QCOMPARE(
            r->paged, !isError); // a failed request is never paged; an empty parse keeps the template's word
    }

    void missingAddressOrSourceAnswersLater_data()
    {
        QTest::addColumn<bool>("post");
        QTest::addColumn<bool>("withSource");
        QTest::newRow("GET no address") << false << true;
        QTest::newRow("GET no source") << false << false;
        QTest::newRow("POST no address") << true << true;
        QTest::newRow("POST no source") << true << false;
    }

    void missingAddressOrSourceAnswersLater()
    {
        QFETCH(bool, post);
        QFETCH(bool, withSource);
        const VZConfigPtr comic = withSource ? loadSource(server, "comic") : nullptr;
        // Exactly one of the two is missing: either the address is empty while the source is
        // given, or the source is null while the address is given.
        const QString url = withSource ? QString() : server.url("/comic/list/@.html");
        auto r = std::make_shared<ListResult>();
        if (post)
            engine->VZ_Class_PostListUrl(url, 1, nullptr, comic, listInto(r));
        else
            engine->VZ_Class_GetListUrl(url, 1, comic, listInto(r));
        // The callback has not run when the call returns; it arrives later through the event loop,
        // empty, unpaged and without an error.
        QVERIFY(!r->done);
        QVERIFY(waitFor(r));
        QVERIFY(r->list.isEmpty() && !r->paged && !r->error && r->onMainThread);
    }
};

// No widgets are needed, so the GUI-less test main is used.
QTEST_GUILESS_MAIN(tst_category_list)
#include "tst_category_list.moc"
