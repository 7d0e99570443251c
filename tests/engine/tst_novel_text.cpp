/*
 * Exercises chapter-text extraction end to end: each row builds a content column from
 * backtick-quoted JSON, serves a fixture page from a local server, and runs VZNetWork's chapter
 * request against it. It then checks the text and error of the single callback and the HTTP method
 * the server saw. The fetch helper turns the asynchronous callback into a returned Answer, and the
 * one server instance is shared by every slot of the class. A separate table pins how
 * VZNovelText::collapseLineFeeds shortens runs of line feeds.
 */
#include "FixtureServer.h"
#include "engine/VZNetWork.h"
#include "engine/VZNovelText.h"
#include "records/VZChapterModel.h"
#include "records/VZConfig.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// Backticks stand for double quotes, so column JSON can be written inside C++ literals without
// escaping; real double quotes already in the text, as in the XPath strings below, pass through
// unchanged. A column that does not parse to a JSON object aborts the whole run through qFatal
// instead of failing one row.
std::shared_ptr<VZConfig> source(const QString& contentColumn)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QString(contentColumn).replace('`', '"').toUtf8());
    if (!doc.isObject())
        qFatal("bad column JSON: %s", qPrintable(contentColumn));
    // The parsed column is handed to VZConfigFromJson as the value of the vzcontent_Colum key of
    // an otherwise empty source object.
    return VZConfigFromJson(QJsonObject { { "vzcontent_Colum", doc.object() } });
}

// Everything the callback delivered: how many times it ran, and the text and error of its last
// run.
struct Answer {
    int calls = 0;
    QString text;
    VZNetErrorPtr error;
};

Answer fetch(const QString& url, const std::shared_ptr<VZConfig>& config)
{
    auto chapter = std::make_shared<VZChapterModel>();
    chapter->vzchapter_Url = url;
    // Held by shared pointer and captured by value, so a callback arriving after the 15-second
    // wait has given up still writes into live memory rather than into a finished stack frame.
    auto answer = std::make_shared<Answer>();
    VZNetWork::VZ_Class_DefaultNetWork()->VZ_Method_getChpteContentrModel(
        chapter, config, [answer](const QString& text, const VZNetErrorPtr& error) {
            answer->calls += 1;
            answer->text = text;
            answer->error = error;
        });
    // Waits up to 15000 ms; a timeout only warns, leaving calls at 0 so the caller's own checks
    // report the failure.
    if (!QTest::qWaitFor([answer] { return answer->calls > 0; }, 15000))
        qWarning("no answer");
    // The extra 20 ms gives a second, unwanted callback a chance to land, so that checks of calls
    // == 1 catch a double report.
    QTest::qWait(20);
    return *answer;
}

}

class tst_novel_text : public QObject {
    Q_OBJECT

    fixture::Server server;

private slots:
    void initTestCase()
    {
        QVERIFY(server.isListening());
        // Registered once for the whole class; only addressIsSentAsWrittenWithOwnHeaders requests
        // it.
        server.addEchoRoute("/echo");
    }

    // Run lengths against the line feeds left between a and b: runs of two, four and five each
    // collapse to one, while a run of eleven leaves two.
    void lineFeedRuns_data()
    {
        QTest::addColumn<int>("run");
        QTest::addColumn<int>("left");
        QTest::newRow("two") << 2 << 1;
        QTest::newRow("four") << 4 << 1;
        QTest::newRow("five") << 5 << 1;
        QTest::newRow("eleven") << 11 << 2;
    }
    void lineFeedRuns()
    {
        QFETCH(int, run);
        QFETCH(int, left);
        const QString collapsed = VZNovelText::collapseLineFeeds("a" + QString(run, '\n') + "b");
        QCOMPARE(collapsed, "a" + QString(left, '\n') + "b");
    }

    void text_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("expected");
        // Shared opening of the HTML columns, left open so rows can append keys; the rows close it
        // with two braces, one for vzparser and one for the column.
        const QString content
            = "`vzresponHtml_Yes`: true, `vzparser`: {`vzContent`: \"//div[@id='content']\"";
        QTest::newRow("line-break tags") << "/content/novel/tags.html"
                                         << "{" + content + "}}"
                                         << "Line one\nLine two\nLine three\nLine four\nLine five";
        QTest::newRow("raw line feeds kept, runs shortened") << "/content/novel/feeds.html"
                                                             << "{" + content + "}}"
                                                             << "Para one\nPara two\nPara three";
        QTest::newRow("cut marks") << "/content/novel/cut.html"
                                   << "{`vzresponHtml_Yes`: true, `vzparser`: {`vzContent`: `//body`, "
                                      "`vzdataCut_Begin`: `<!--start-->`, "
                                      "`vzdataCut_End`: `<!--end-->`}}"
                                   << "kept & text";
        QTest::newRow("rule that matches nothing")
            << "/content/novel/tags.html"
            << "{`vzresponHtml_Yes`: true, `vzparser`: {`vzContent`: `//article`}}"
            << "";
        // Here vznoRequest_Yes is set and the cut mark sits outside vzparser; the expected text
        // keeps what lies before and after the marks, and the trailing spaces and line feed,
        // untouched.
        QTest::newRow("whole page without a request rule")
            << "/content/novel/cut.html"
            << "{`vznoRequest_Yes`: true, " + content + ", `vzdataCut_Begin`: `<!--start-->`}}"
            << "beforekept & textafter   \n";
        // The value at data.content is read from the JSON answer and, with vzparserType 1, decoded
        // from Base64; the decoded text keeps markup such as <b> as plain characters.
        QTest::newRow("Base64 JSON text")
            << "/content/novel/chapter.json"
            << "{`vzresponNodeUrlArr`: [`data`, `content`], `vzparser`: {`vzparserType`: 1}}"
            << "第一行\n第二行 <b>";
        QTest::newRow("plain JSON text") << "/content/novel/chapter.json"
                                         << "{`vzresponNodeUrlArr`: [`data`, `plain`]}"
                                         << "ab\nc";
        // A number at the node path is not turned into digits; the expected text is empty.
        QTest::newRow("JSON number gives the empty text") << "/content/novel/chapter.json"
                                                          << "{`vzresponNodeUrlArr`: [`data`, `number`]}"
                                                          << "";
        // vzresponPost_Yes is set, yet the final check in text() still expects the server to have
        // seen a GET.
        QTest::newRow("answer of any type, by GET whatever the column says")
            << "/content/novel/chapter.xml"
            << "{`vzresponPost_Yes`: true, `vzresponHtml_Yes`: true, `vznoRequest_Yes`: true}"
            << "xml line  \n";
    }
    void text()
    {
        QFETCH(QString, page);
        QFETCH(QString, column);
        QFETCH(QString, expected);
        // Cleared first so that requests().first() is this row's request rather than one left from
        // earlier rows.
        server.clearRequests();
        const Answer got = fetch(server.url(page), source(column));
        QCOMPARE(got.calls, 1);
        QVERIFY(!got.error);
        QCOMPARE(got.text, expected);
        QCOMPARE(server.requests().first().method, QStringLiteral("GET"));
    }

    // Rows where the answer yields no text at all, told apart from an empty text by
    // QString::isNull.
    void noTextIsNotEmptyText_data()
    {
        QTest::addColumn<QString>("column");
        QTest::newRow("invalid Base64")
            << "{`vzresponNodeUrlArr`: [`data`, `bad`], `vzparser`: {`vzparserType`: 1}}";
        QTest::newRow("missing value") << "{`vzresponNodeUrlArr`: [`data`, `nothing`]}";
        QTest::newRow("not JSON")
            << "{`vzresponNodeUrlArr`: [`data`], `vzparser`: {`vzdataCut_Begin`: `zzz`}}";
    }
    void noTextIsNotEmptyText()
    {
        QFETCH(QString, column);
        // The zzz row needs an HTML page, on which JSON reading fails; the other rows read keys
        // from the JSON chapter fixture.
        const QString page
            = column.contains("zzz") ? "/content/novel/tags.html" : "/content/novel/chapter.json";
        const Answer got = fetch(server.url(page), source(column));
        QVERIFY(!got.error);
        QVERIFY(got.text.isNull());
    }

    void addressIsSentAsWrittenWithOwnHeaders()
    {
        // Cleared so that size() == 1 below counts only this fetch.
        server.clearRequests();
        fetch(server.url("/echo?q=a%20b"),
            source("{`urlOriginalIsYes`: true, `vzreqHeader`: {`X-Book`: `1`}, `vzresponNodeUrlArr`: "
                   "[`path`]}"));
        const auto requests = server.requests();
        QCOMPARE(requests.size(), 1);
        // With urlOriginalIsYes, the request target must arrive with %20 exactly as written, and
        // the column's vzreqHeader entry must reach the server as a header.
        QCOMPARE(requests.first().target, QByteArray("/echo?q=a%20b"));
        QCOMPARE(requests.first().header("X-Book"), QByteArray("1"));
    }

    // A missing page reports an error with an empty text, while a null chapter URL reports no
    // error and an empty text; both call back exactly once.
    void failures()
    {
        const Answer missing
            = fetch(server.url("/content/novel/none.html"), source("{`vzresponHtml_Yes`: true}"));
        QCOMPARE(missing.calls, 1);
        QVERIFY(missing.error);
        QCOMPARE(missing.text, QStringLiteral(""));
        const Answer noAddress = fetch(QString(), source("{}"));
        QCOMPARE(noAddress.calls, 1);
        QVERIFY(!noAddress.error);
        QVERIFY(noAddress.text.isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_novel_text)
#include "tst_novel_text.moc"
