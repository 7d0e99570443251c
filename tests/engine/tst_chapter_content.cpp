/*
 * Tests that the engine turns a chapter page and a source's content column into a list of image
 * addresses. The helpers build a source from column JSON written with single quotes, a chapter
 * record holding only an address and id, and a blocking fetch that waits for the completion
 * callback and counts its calls. The recipes slot runs one data row per parser type against pages
 * served by the fixture server. The other slots check the cap on generated counts, address
 * encoding, how POST fills its form, failures that answer once, and the path that builds addresses
 * without any request. initTestCase registers the echo route that the encoding and POST slots rely
 * on.
 */
#include "FixtureServer.h"
#include "engine/VZContentRecipes.h"
#include "engine/VZNetWork.h"
#include "records/VZChapterModel.h"
#include "records/VZConfig.h"
#include "records/VZRecordJson.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUrlQuery>

namespace {

// A source from the JSON of its content column; "{base}" stands for the fixture server.
std::shared_ptr<VZConfig> source(const QString& contentColumn, const QString& base)
{
    // "{base}" is replaced before the quotes are converted, so the server address is inside the
    // text when it is parsed.
    QString text = contentColumn;
    text.replace(QLatin1String("{base}"), base);
    // Single quotes are JSON's quotes, except inside a double-quoted string (an XPath's own).
    bool inDouble = false;
    // A double quote toggles inDouble, and only single quotes outside double quotes become JSON
    // quotes. For example, 'vzcount': "//span[@id='count']" becomes "vzcount":
    // "//span[@id='count']", and the XPath's own quotes stay single.
    for (QChar& c : text) {
        if (c == u'"')
            inDouble = !inDouble;
        else if (c == u'\'' && !inDouble)
            c = u'"';
    }
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    // Text that does not parse to an object stops the whole run through qFatal, so a malformed row
    // cannot quietly yield a default source.
    if (!doc.isObject())
        qFatal("bad column JSON: %s", qPrintable(text));
    // The parsed object is placed under "vzcontent_Colum", so each row's text becomes the source's
    // content column.
    return VZConfigFromJson(QJsonObject { { "vzcontent_Colum", doc.object() } });
}

// The id defaults to a null QString, which the POST test tells apart from a set id such as "77".
std::shared_ptr<VZChapterModel> chapter(const QString& url, const QString& id = QString())
{
    auto c = std::make_shared<VZChapterModel>();
    c->vzchapter_Url = url;
    c->vzchapter_Id = id;
    return c;
}

// Records what the completion callback reported; calls lets a test require that it fired exactly
// once.
struct Answer {
    int calls = 0;
    QStringList images;
    VZNetErrorPtr error;
};

// Starts a GET or POST content fetch with the default engine and blocks until the callback has
// fired.
Answer fetch(const std::shared_ptr<VZChapterModel>& c, const std::shared_ptr<VZConfig>& config, bool post)
{
    // The callback holds its own shared_ptr copy, so a late call after fetch has returned still
    // writes to live memory.
    auto answer = std::make_shared<Answer>();
    auto done = [answer](const QStringList& images, const VZNetErrorPtr& error) {
        answer->calls += 1;
        answer->images = images;
        answer->error = error;
    };
    VZNetWork* engine = VZNetWork::VZ_Class_DefaultNetWork();
    if (post)
        engine->VZ_Class_PostContentChapterModel(c, config, done);
    else
        engine->VZ_Class_GetContentChapterModel(c, config, done);
    // Waits up to 15 seconds while processing events. A timeout only warns, and the returned calls
    // of 0 then fails the caller's check.
    if (!QTest::qWaitFor([answer] { return answer->calls > 0; }, 15000))
        qWarning("no answer");
    QTest::qWait(20); // a second call would show here
    // Returns a copy of the answer as it stands after the short extra wait.
    return *answer;
}

}

// The fixture server member lives as long as the test object, so every slot shares one server and
// its recorded requests.
class tst_chapter_content : public QObject {
    Q_OBJECT

    fixture::Server server;

private slots:
    void initTestCase()
    {
        QVERIFY(server.isListening());
        // The echo route records requests that addressEncoding and the POST test later inspect.
        server.addEchoRoute("/echo");
    }

    void recipes_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("column");
        QTest::addColumn<bool>("post");
        QTest::addColumn<QStringList>("expected");

        // Every HTML row gets these two flags prepended, and the row lambda wraps the whole column
        // in braces.
        const QString html = "'vzresponHtml_Yes': true, 'vzrequest_Yes': true, ";
        const auto row = [&](const char* name, const char* page, const QString& column, bool post,
                             QStringList expected) {
            QTest::newRow(name) << page << "{" + html + column + "}" << post << expected;
        };
        // The XPaths are double-quoted so that their inner single quotes survive the conversion in
        // source().
        const QString first = "'vzparserType': 1, 'vzcount': \"//span[@id='count']\", "
                              "'vzimg_Url': \"//img[@id='first']/@src\"";
        row("1 count is exclusive", "/content/chapter.html", "'vzparser': {" + first + "}", false,
            { "https://img.example/ch1/1.jpg", "https://img.example/ch1/2.jpg",
                "https://img.example/ch1/3.jpg", "https://img.example/ch1/4.jpg" });
        row("1 webp starts at its number", "/content/chapter.html",
            "'vzparser': {'vzparserType': 1, 'vzcount': \"//span[@id='count6']\", "
            "'vzimg_Url': \"//img[@id='firstWebp']/@src\"}",
            true,
            { "https://img.example/ch1/3.webp", "https://img.example/ch1/4.webp",
                "https://img.example/ch1/5.webp" });
        // The prefix rows rebase the same first image: 'Q' yields Qch1/…, and an empty prefix
        // still strips the part up to "com/".
        const QString firstCom = "'vzparserType': 1, 'vzcount': \"//span[@id='count3']\", "
                                 "'vzimg_Url': \"//img[@id='firstCom']/@src\"";
        row("1 prefix rebases after com/", "/content/chapter.html",
            "'vzprefix_Url': 'Q', 'vzparser': {" + firstCom + "}", false, { "Qch1/1.jpg", "Qch1/2.jpg" });
        row("1 empty prefix still rebases", "/content/chapter.html",
            "'vzprefix_Url': '', 'vzparser': {" + firstCom + "}", false, { "ch1/1.jpg", "ch1/2.jpg" });

        const QString tpl = "'vzparserType': 2, 'vzimg_Url': \"//div[@id='tpl']\", 'vzseparate_Str': '{n}', ";
        row("2 numbered template", "/content/chapter.html",
            "'vzprefix_Url': 'http://h.example/', 'vzsuffix_Url': '?s=1', 'vzparser': {" + tpl
                + "'vzstart_Num': \"//span[@id='s']\", 'vzend_Num': \"//span[@id='e']\"}",
            false,
            { "http://h.example/T1.jpg?s=1", "http://h.example/T2.jpg?s=1", "http://h.example/T3.jpg?s=1" });
        // The start is read from the "seven" span and the end from the same "e" span; the expected
        // empty list shows that no addresses result.
        row("2 start after end gives none", "/content/chapter.html",
            "'vzparser': {" + tpl
                + "'vzstart_Num': \"//span[@id='seven']\", 'vzend_Num': \"//span[@id='e']\"}",
            true, {});

        // After "&&", the prefix holds an XPath whose value joins the literal "H". The two rows
        // below show GET writing it as "07" and POST as "7".
        const QString list
            = "'vzprefix_Url': \"H&&//span[@id='seven']\", 'vzparser': {'vzparserType': 3, "
              "'vzimgParserType': 1, 'vzimg_Url': \"//div[@id='list']\", 'vzseparate_Str': ','}";
        // The empty entry after the trailing separator gives no address (not the prefix alone).
        row("3 GET writes the rule value as two digits", "/content/chapter.html", list, false,
            { "H07a.jpg", "H07b.jpg" });
        row("3 POST takes the rule value as it is", "/content/chapter.html", list, true,
            { "H7a.jpg", "H7b.jpg" });
        // The gaps list and its Base64 twin run on both GET and POST, and both methods must drop
        // empty entries the same way.
        const QString gaps = "'vzprefix_Url': 'http://p.example/', 'vzparser': {'vzparserType': 3, "
                             "'vzimg_Url': \"//div[@id='gaps']\", 'vzseparate_Str': ','}";
        row("3 GET drops empty entries", "/content/chapter.html", gaps, false,
            { "http://p.example/a.jpg", "http://p.example/b.jpg" });
        row("3 POST drops empty entries", "/content/chapter.html", gaps, true,
            { "http://p.example/a.jpg", "http://p.example/b.jpg" });
        row("3 JSON-looking list text is cleaned", "/content/chapter.html",
            "'vzparser': {'vzparserType': 3, 'vzimg_Url': \"//div[@id='jsonList']\", 'vzseparate_Str': ','}",
            false, { "http://a.example/1.jpg", "http://a.example/2.jpg" });
        row("4 Base64 list text", "/content/chapter.html",
            "'vzparser': {'vzparserType': 4, 'vzimg_Url': \"//div[@id='b64']\", 'vzseparate_Str': '|'}",
            false, { "u1", "u2" });
        const QString b64gaps = "'vzprefix_Url': 'http://p.example/', 'vzparser': {'vzparserType': 4, "
                                "'vzimg_Url': \"//div[@id='b64gaps']\", 'vzseparate_Str': '|'}";
        row("4 GET drops empty entries", "/content/chapter.html", b64gaps, false,
            { "http://p.example/u1", "http://p.example/u2" });
        row("4 POST drops empty entries", "/content/chapter.html", b64gaps, true,
            { "http://p.example/u1", "http://p.example/u2" });
        // Type 4 over plain comma text that does not decode as Base64 gives an empty list and no
        // error.
        row("4 text that is not Base64 gives none", "/content/chapter.html",
            "'vzparser': {'vzparserType': 4, 'vzimg_Url': \"//div[@id='list']\", 'vzseparate_Str': ','}",
            true, {});
        row("5 percent-encoded list", "/content/chapter.html",
            "'vzparser': {'vzparserType': 5, 'vzimg_Url': \"//div[@id='pct']\"}", false,
            { "http://a.example/1.jpg", "https://b.example/漫.jpg" });
        // Type 6 reads each img matched by vzlist_Str. When the first attribute contains the
        // vzseparate_Str text "loading", vzimg_Url1 is read instead.
        row("6 lazy-load placeholder takes the second rule", "/content/chapter.html",
            "'vzparser': {'vzparserType': 6, 'vzlist_Str': \"//div[@class='pics']/img\", 'vzimg_Url': "
            "'./@data-src', "
            "'vzimg_Url1': './@data-original', 'vzseparate_Str': 'loading'}",
            false, { "https://x.example/1.jpg", "https://x.example/2.jpg" });
        row("11 second element list with prefix", "/content/chapter.html",
            "'vzprefix_Url': 'http://p.example', 'vzparser': {'vzparserType': 11, 'vzlist_Str1': "
            "\"//li[@class='p']\", "
            "'vzimg_Url': './a/@href'}",
            true, { "http://p.example/p/1.jpg", "http://p.example/p/2.jpg" });
        // The text ends at 'vzimgCutIndex': on purpose, so each row appends its index and the
        // closing brace.
        const QString elements
            = "'vzlist_Str': \"//div[@class='imgs']/img\", 'vzimg_Url': './@src', "
              "'imgUrlReplaceDic': {'http:': 'https:'}, 'vzimgCutStr': '?t=1', 'vzimgCutIndex': ";
        // Index 0 removes "?t=1", and the replacement map turns "http:" into "https:".
        row("element list: entity remainder, replacement map and cut", "/content/chapter.html",
            "'vzparser': {'vzparserType': 0, " + elements + "0}", false,
            { "https://y.example/1.jpg", "https://y.example/2.jpg" });
        // Index 5 lies past the pieces, so the first address keeps "?t=1&k=2" whole.
        row("15 on HTML is the element list; cut index past the pieces", "/content/chapter.html",
            "'vzparser': {'vzparserType': 15, " + elements + "5}", true,
            { "https://y.example/1.jpg?t=1&k=2", "https://y.example/2.jpg?t=1" });
        row("unicode escapes decoded on GET", "/content/chapter.html",
            "'vzparser': {'vzparserType': 3, 'vzIsUnicode': true, 'vzimg_Url': \"//div[@id='uni']\"}", false,
            { "a.jpg" });
        // The same column on POST leaves the escape as text, so the expected result is
        // "u0061.jpg".
        row("no unicode decoding on POST", "/content/chapter.html",
            "'vzparser': {'vzparserType': 3, 'vzIsUnicode': true, 'vzimg_Url': \"//div[@id='uni']\"}", true,
            { "u0061.jpg" });
        // When neither cut mark is in the page, the parser reads the whole page and still finds
        // the Base64 div.
        row("cut marks not found: the whole page", "/content/chapter.html",
            "'vzparser': {'vzparserType': 4, 'vzimg_Url': \"//div[@id='b64']\", 'vzseparate_Str': '|', "
            "'vzdataCut_Begin': 'NOT-THERE', 'vzdataCut_End': 'NOR-THIS'}",
            false, { "u1", "u2" });
        // Cut marks that leave no text: no page, no image (not the prefix alone).
        const QString nothingLeft = "'vzdataCut_Begin': '<html', 'vzdataCut_End': '>', ";
        // The prefix is set, yet the expected list is empty, so the prefix never appears alone.
        row("2 cut leaving no text gives none", "/content/chapter.html",
            "'vzprefix_Url': 'http://h.example/', 'vzparser': {" + nothingLeft + tpl
                + "'vzstart_Num': \"//span[@id='s']\", 'vzend_Num': \"//span[@id='e']\"}",
            false, {});
        row("3 cut leaving no text gives none", "/content/chapter.html",
            "'vzprefix_Url': 'http://h.example/', 'vzparser': {" + nothingLeft
                + "'vzparserType': 3, 'vzimg_Url': \"//div[@id='list']\", 'vzseparate_Str': ','}",
            true, {});

        // JSON rows set only vzrequest_Yes and omit vzresponHtml_Yes, so the answer is read as
        // JSON.
        const QString json = "'vzrequest_Yes': true, ";
        const auto jsonRow = [&](const char* name, const char* page, const QString& column, bool post,
                                 QStringList expected) {
            QTest::newRow(name) << page << "{" + json + column + "}" << post << expected;
        };
        // vzresponNodeUrlArr walks the keys data then images down to an array of address strings.
        jsonRow("JSON address texts, GET", "/content/images.json",
            "'vzresponNodeUrlArr': ['data', 'images'], 'vzparser': {'vzparserType': 15}", false,
            { "u1", "u2" });
        jsonRow("JSON address texts, POST", "/content/images.json",
            "'vzresponNodeUrlArr': ['data', 'images'], 'vzparser': {'vzparserType': 15}", true,
            { "u1", "u2" });
        // The array's objects give their "src" field. Only the relative one gets the prefix, and
        // an absolute address is kept as written.
        jsonRow("JSON objects through the first array element", "/content/list.json",
            "'vzprefix_Url': 'http://p.example', 'vzresponNodeUrlArr': ['list'], 'vzparser': {'vzimg_Url': "
            "'src'}",
            false, { "http://p.example/p1.jpg", "http://abs.example/p2.jpg" });
        // A walk that ends on an object yields an empty list and no error.
        jsonRow("JSON walk ending on an object", "/content/object.json",
            "'vzresponNodeUrlArr': ['data', 'images'], 'vzparser': {'vzparserType': 15}", false, {});
        // The cut marks remove the "callback(" wrapper and its closing ");" before the JSON is
        // walked.
        jsonRow("JSON cut out of a script", "/content/wrapped.txt",
            "'vzresponNodeUrlArr': ['data', 'images'], 'vzparser': {'vzparserType': 15, 'vzdataCut_Begin': "
            "'callback(', "
            "'vzdataCut_End': ');'}",
            false, { "w1", "w2" });
    }
    void recipes()
    {
        QFETCH(QString, page);
        QFETCH(QString, column);
        QFETCH(bool, post);
        QFETCH(QStringList, expected);
        const auto config = source(column, server.baseUrl());
        // The page is named absolutely: the column's prefix of these rows is not the site.
        const Answer got = fetch(chapter(server.url(page)), config, post);
        // Requires a single callback with no error and the exact list, order included.
        QCOMPARE(got.calls, 1);
        QVERIFY(!got.error);
        QCOMPARE(got.images, expected);
    }

    // The end number comes from the "huge" span, far past the cap.
    void generatedCountsAreCapped()
    {
        const auto config
            = source("{'vzresponHtml_Yes': true, 'vzparser': {'vzparserType': 2, 'vzseparate_Str': '{n}', "
                     "'vzimg_Url': \"//div[@id='tpl']\", "
                     "'vzstart_Num': \"//span[@id='s']\", 'vzend_Num': \"//span[@id='huge']\"}}",
                server.baseUrl());
        const Answer got = fetch(chapter(server.url("/content/chapter.html")), config, false);
        // Generation stops at kMaxGeneratedImages, and the last address T5000.jpg pins where the
        // numbering stops. The column has no prefix, so the address is bare.
        QCOMPARE(got.images.size(), VZContentRecipes::kMaxGeneratedImages);
        QCOMPARE(got.images.last(), QStringLiteral("T5000.jpg"));
    }

    // With urlOriginalIsYes the percent sign itself is encoded, so "a%20b" reaches the server as
    // "a%2520b".
    void addressEncoding_data()
    {
        QTest::addColumn<bool>("encode");
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("as written") << false << QByteArray("/echo?q=a%20b");
        QTest::newRow("encoded by the column's flag") << true << QByteArray("/echo?q=a%2520b");
    }
    void addressEncoding()
    {
        QFETCH(bool, encode);
        QFETCH(QByteArray, target);
        // Clearing first means the single request checked below is the one from this row.
        server.clearRequests();
        const auto config = source(QString("{'urlOriginalIsYes': %1, 'vzreqHeader': {'X-Content': 'yes'}}")
                                       .arg(encode ? "true" : "false"),
            server.baseUrl());
        fetch(chapter(server.url("/echo?q=a%20b")), config, false);
        const auto requests = server.requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().target, target);
        // The column's vzreqHeader must be sent as a real request header.
        QCOMPARE(requests.first().header("X-Content"), QByteArray("yes"));
    }

    // The chapter address is split at the parser's '|' separator into the path that is posted to
    // and a chapter part.
    void postSplitsTheAddressAndFillsParameters_data()
    {
        QTest::addColumn<QString>("chapterUrl");
        QTest::addColumn<QString>("chapterPart");
        QTest::newRow("with chapter part") << "/echo|123"
                                           << "123";
        QTest::newRow("without separator") << "/echo" << QString();
    }
    void postSplitsTheAddressAndFillsParameters()
    {
        QFETCH(QString, chapterUrl);
        QFETCH(QString, chapterPart);
        server.clearRequests();
        // The expected form shows each placeholder: '###' becomes the chapter part, '$$$' the
        // chapter id, and '&$' the current seconds. 'abc###' is sent unchanged, so only a whole
        // value is replaced.
        const auto config
            = source("{'vzprefix_Url': '{base}', 'vzparam_Dic': {'a': '###', 'b': '$$$', 'c': '&$', "
                     "'d': 'abc###'}, 'vzparser': {'vzseparate_Str': '|'}}",
                server.baseUrl());
        // Taken before the fetch so the sent timestamp can be checked against it within two
        // seconds.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        fetch(chapter(chapterUrl, "77"), config, true);
        const auto requests = server.requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().method, QStringLiteral("POST"));
        QCOMPARE(requests.first().path, QByteArray("/echo"));
        // The POST body is read as a URL-encoded form.
        const QUrlQuery form(QString::fromUtf8(requests.first().body));
        // Without a separator there is no chapter part, and the "a" key is absent from the form
        // rather than sent empty.
        QCOMPARE(form.hasQueryItem("a"), !chapterPart.isNull());
        QCOMPARE(form.queryItemValue("a"), chapterPart.isNull() ? QString() : chapterPart);
        QCOMPARE(form.queryItemValue("b"), QStringLiteral("77"));
        QVERIFY(qAbs(form.queryItemValue("c").toLongLong() - before) <= 2);
        // FullyDecoded is needed because '#' is percent-encoded in the form body.
        QCOMPARE(form.queryItemValue("d", QUrl::FullyDecoded), QStringLiteral("abc###"));
    }

    // Three failure shapes must each answer exactly once with an empty list. A 404 carries an
    // error, while an empty address on POST carries none.
    void failuresAnswerOnceWithEmptyList()
    {
        const auto config = source("{'vzresponHtml_Yes': true}", server.baseUrl());
        const Answer missing = fetch(chapter(server.url("/content/missing.html")), config, false);
        QCOMPARE(missing.calls, 1);
        QVERIFY(missing.images.isEmpty());
        QVERIFY(missing.error);
        const Answer noAddress = fetch(chapter(QString()), config, true);
        QCOMPARE(noAddress.calls, 1);
        QVERIFY(!noAddress.error);
        // A null source still gets its single callback instead of no answer.
        const Answer noSource = fetch(chapter(server.url("/content/chapter.html")), nullptr, false);
        QCOMPARE(noSource.calls, 1);
        QVERIFY(noSource.images.isEmpty());
    }

    // These rows build addresses from the chapter record's numbers alone, with no page fetched.
    void withoutRequest_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("chapterJson");
        QTest::addColumn<QStringList>("expected");
        // '@' in the prefix combines with vzconfigUrl and each number, so 1..3 give C/1.webp
        // through C/3.webp.
        QTest::newRow("numbered webp") << "{'vzprefix_Url': '@.webp'}"
                                       << "{'vzconfigUrl': 'C/', 'vzstart_Num': 1, 'vzend_Num': 3}"
                                       << QStringList { "C/1.webp", "C/2.webp", "C/3.webp" };
        // '$$' in vzrule is replaced by the number without zero padding, so 8..10 give c9/8.jpg
        // through c9/10.jpg under the first prefix.
        QTest::newRow("rule template, no padding")
            << "{'vzprefix_Url': 'P/', 'vzprefix_Url1': 'D/'}"
            << "{'vzrule': 'c9/$$.jpg', 'vzstart_Num': 8, 'vzend_Num': 10}"
            << QStringList { "P/c9/8.jpg", "P/c9/9.jpg", "P/c9/10.jpg" };
        // An empty vzchapter_Domain selects vzprefix_Url1, and the suffix "!w" is appended.
        QTest::newRow("empty domain picks the second prefix")
            << "{'vzprefix_Url': 'P/', 'vzprefix_Url1': 'D/', 'vzsuffix_Url': '!w'}"
            << "{'vzrule': '$$.jpg', 'vzchapter_Domain': '', 'vzstart_Num': 1, 'vzend_Num': 1}"
            << QStringList { "D/1.jpg!w" };
        QTest::newRow("start after end") << "{'vzprefix_Url': 'P/'}"
                                         << "{'vzstart_Num': 5, 'vzend_Num': 4}" << QStringList();
        // An empty rule yields the bare prefix once per number, after the replacement map turns
        // "P" into "Q".
        QTest::newRow("empty rule repeats the prefix")
            << "{'vzprefix_Url': 'P/', 'vzparser': {'imgUrlReplaceDic': {'P': 'Q'}}}"
            << "{'vzstart_Num': 1, 'vzend_Num': 2}" << QStringList { "Q/", "Q/" };
    }
    void withoutRequest()
    {
        QFETCH(QString, column);
        QFETCH(QString, chapterJson);
        QFETCH(QStringList, expected);
        auto c = std::make_shared<VZChapterModel>();
        // A plain quote swap is enough here because the chapter JSON has no quoted XPaths.
        VZRecordJson::readInto(*c, QJsonDocument::fromJson(chapterJson.replace('\'', '"').toUtf8()).object());
        auto answer = std::make_shared<Answer>();
        VZNetWork::VZ_Class_DefaultNetWork()->VZ_Class_GetContentNoRequestChapterModel(c,
            source(column, server.baseUrl()),
            [answer](const QStringList& images, const VZNetErrorPtr& error) {
                answer->calls += 1;
                answer->images = images;
                answer->error = error;
            });
        // QTRY_COMPARE keeps processing events, so an answer given later than the call is still
        // seen.
        QTRY_COMPARE(answer->calls, 1);
        QVERIFY(!answer->error);
        QCOMPARE(answer->images, expected);
    }
};

QTEST_GUILESS_MAIN(tst_chapter_content)
#include "tst_chapter_content.moc"
