/*
 * Exercises the hidden web page in two ways: pure checks of the allow-list test and the referer
 * cut, which need no page, and live loads against a local fixture server. Each live test sets the
 * allow-list, loads an address, waits on the finished signal through a QSignalSpy and then reads
 * the document back with the run helper. The finished signal carries a success flag as its first
 * argument. The tests count its emissions to check how many times a load ended.
 */
#include "FixtureServer.h"
#include "web/KSHiddenWebPage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

class tst_hidden_web_page : public QObject {
    Q_OBJECT
private:
    // Turns the callback form of runJavaScript into a blocking call. It spins the event loop with
    // qWaitFor for up to 10 s, until the callback has stored its value. A timeout returns the
    // string "no answer". That differs from the invalid QVariant the script-error check expects,
    // so that check cannot pass by timing out.
    static QVariant run(KSHiddenWebPage& page, const QString& script)
    {
        QVariant result;
        bool done = false;
        page.runJavaScript(script, [&](const QVariant& v) {
            result = v;
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, 10000))
            return QStringLiteral("no answer");
        return result;
    }

private slots:
    // The rows show the rule. An entry matches when it occurs in the host or the path of an http
    // or https address, but not when it appears only in the query or the fragment. File, data and
    // javascript addresses are refused even when they contain the entry.
    void allowList_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<bool>("allowed");
        const QStringList site { QStringLiteral("comic.example") };
        QTest::newRow("host part") << "https://www.comic.example/ch/1.html" << site << true;
        QTest::newRow("second entry")
            << "http://cdn.example/x" << QStringList { "nope", "cdn.example" } << true;
        QTest::newRow("other host") << "https://ads.example/" << site << false;
        QTest::newRow("part only in query") << "https://other.example/?x=comic.example" << site << false;
        QTest::newRow("part only in fragment") << "https://other.example/#comic.example" << site << false;
        // With no entries nothing is allowed, so an empty list refuses every navigation;
        // refusedOrSlowLoadFails relies on this too.
        QTest::newRow("empty list") << "https://www.comic.example/" << QStringList() << false;
        // An empty entry would be found inside any string, so this row checks that it matches
        // nothing instead of everything.
        QTest::newRow("empty entry") << "https://www.comic.example/" << QStringList { QString() } << false;
        QTest::newRow("file scheme") << "file:///etc/comic.example" << site << false;
        QTest::newRow("data scheme") << "data:text/html,comic.example" << site << false;
        QTest::newRow("javascript scheme") << "javascript:comic.example" << site << false;
        // The percent-encoded path is compared in decoded form, so it matches an entry written as
        // the plain character.
        QTest::newRow("decoded path") << "https://h.example/%E6%BC%AB/1" << QStringList { "漫" } << true;
    }
    void allowList()
    {
        QFETCH(QString, url);
        QFETCH(QStringList, parts);
        QFETCH(bool, allowed);
        QCOMPARE(KSHiddenWebPage::isNavigationAllowed(QUrl(url), parts), allowed);
    }

    void refererCut_data()
    {
        QTest::addColumn<QByteArray>("referer");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("same origin keeps path")
            << QByteArray("http://a.example/p/1.html?q=1") << "http://a.example/c/2"
            << QByteArray("http://a.example/p/1.html?q=1");
        QTest::newRow("other host cut") << QByteArray("https://b.example/p/1.html") << "https://a.example/c"
                                        << QByteArray("https://b.example/");
        QTest::newRow("other port cut") << QByteArray("http://a.example:81/p") << "http://a.example/c"
                                        << QByteArray("http://a.example:81/");
        QTest::newRow("other scheme cut")
            << QByteArray("http://a.example/p") << "https://a.example/c" << QByteArray("http://a.example/");
        QTest::newRow("not an address") << QByteArray("nothing") << "https://a.example/c" << QByteArray();
    }
    void refererCut()
    {
        QFETCH(QByteArray, referer);
        QFETCH(QString, request);
        QFETCH(QByteArray, sent);
        // refererFor is a static function of the interceptor, so the rule is checked without
        // creating a page.
        QCOMPARE(KSWebRequestInterceptor::refererFor(referer, QUrl(request)), sent);
    }

    // The scripted fixture fills its image list and img elements by script. The test expects both
    // to be readable once finished has fired, and exactly one committed signal for the single
    // load.
    void scriptSeesImagesBuiltAfterLoad()
    {
        fixture::Server server;
        KSHiddenWebPage page;
        page.setAllowList({ QStringLiteral("127.0.0.1") });
        QSignalSpy finished(&page, &KSHiddenWebPage::finished);
        QSignalSpy committed(&page, &KSHiddenWebPage::committed);
        page.load(QUrl(server.url("/content/web/scripted.html")), {});
        QVERIFY(finished.wait(20000));
        // The first argument of the first emission is the success flag.
        QCOMPARE(finished.first().first().toBool(), true);
        QCOMPARE(committed.count(), 1);
        const QVariantList images = run(page, QStringLiteral("chapterImages")).toList();
        QCOMPARE(images.size(), 3);
        // The third image resolves to an absolute address on the fixture server.
        QCOMPARE(images.at(2).toString(), server.url("/content/img/3.jpg"));
        QCOMPARE(run(page, QStringLiteral("document.querySelectorAll('#pics img').length")).toInt(), 3);
        // A script error gives no result rather than a stale one.
        QVERIFY(!run(page, QStringLiteral("no.such.thing")).isValid());
    }

    void headersGoOnThePageLoad_data()
    {
        QTest::addColumn<QString>("refererPath");
        QTest::addColumn<bool>("sameOrigin");
        QTest::newRow("same origin with path") << "/from/page.html" << true;
        QTest::newRow("other origin with path") << "/from/page.html" << false;
    }
    // Headers passed to load are sent on the page request itself. The echo route answers with the
    // request headers as JSON, so the page's own body text shows what arrived. The referer goes
    // through the same cut as in refererCut: kept whole for the same origin, cut to origin plus
    // slash otherwise.
    void headersGoOnThePageLoad()
    {
        QFETCH(QString, refererPath);
        QFETCH(bool, sameOrigin);
        fixture::Server server;
        server.addEchoRoute("/echo");
        // For the other-origin row the host becomes localhost with the server's port; the test
        // counts on this differing from the host in the server's base URL.
        const QString origin
            = sameOrigin ? server.baseUrl() : QStringLiteral("http://localhost:%1").arg(server.port());
        KSHiddenWebPage page;
        // The allow-list entry is a path, so it matches the loaded address through its path rather
        // than its host.
        page.setAllowList({ QStringLiteral("/echo") });
        QSignalSpy finished(&page, &KSHiddenWebPage::finished);
        page.load(QUrl(server.url("/echo")),
            { { "Referer", (origin + refererPath).toUtf8() }, { "X-Source", "twelve" },
                { "User-Agent", "KestrelleTest" } });
        QVERIFY(finished.wait(20000));
        QVERIFY(finished.first().first().toBool());
        const QString text = run(page, QStringLiteral("document.body.innerText")).toString();
        // The echo body is parsed as JSON. Each header under "headers" is keyed in lower case and
        // holds an array, and the first value of that array is compared.
        const QJsonObject headers
            = QJsonDocument::fromJson(text.toUtf8()).object().value("headers").toObject();
        QCOMPARE(headers.value("x-source").toArray().first().toString(), QStringLiteral("twelve"));
        QCOMPARE(headers.value("user-agent").toArray().first().toString(), QStringLiteral("KestrelleTest"));
        const QString referer = headers.value("referer").toArray().first().toString();
        QCOMPARE(referer, sameOrigin ? origin + refererPath : origin + "/");
    }

    void navigationOutsideAllowListIsRefused()
    {
        fixture::Server server;
        KSHiddenWebPage page;
        page.setAllowList({ QStringLiteral("127.0.0.1") });
        QSignalSpy finished(&page, &KSHiddenWebPage::finished);
        QSignalSpy refused(&page, &KSHiddenWebPage::navigationRefused);
        page.load(QUrl(server.url("/content/web/leave.html")), {});
        QVERIFY(finished.wait(20000));
        // The spy may already have caught the refusal while the test waited for finished, so a
        // count above zero also passes.
        QVERIFY(refused.wait(10000) || refused.count() > 0);
        QCOMPARE(refused.first().first().toUrl().host(), QStringLiteral("localhost"));
        // A short pause gives a navigation that wrongly went through time to replace the document
        // before it is read.
        QTest::qWait(200);
        QCOMPARE(run(page, QStringLiteral("document.getElementById('here').textContent")).toString(),
            QStringLiteral("still here"));
        // The refused navigation left the page as it was: no second end, and no failure.
        QCOMPARE(finished.count(), 1);
        for (const auto& r : server.requests())
            QVERIFY(!r.target.contains("x=127"));
    }

    // A page that moves on by script after loading ends again, on the new document.
    void pageMovingOnEndsAgain()
    {
        // The inline page replaces itself with scripted.html 100 ms after its load event. Two
        // successful finished emissions are expected, and the second document holds
        // scripted.html's three images.
        fixture::Server server;
        server.addRoute("/moves",
            fixture::Response { 200, "text/html",
                "<script>addEventListener('load', () => setTimeout(() => "
                "location.replace('/content/web/scripted.html'), 100));</script>",
                {}, 0 });
        KSHiddenWebPage page;
        page.setAllowList({ QStringLiteral("127.0.0.1") });
        QSignalSpy finished(&page, &KSHiddenWebPage::finished);
        page.load(QUrl(server.url("/moves")), {});
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 20000);
        QVERIFY(finished.at(0).first().toBool());
        QVERIFY(finished.at(1).first().toBool());
        QCOMPARE(run(page, QStringLiteral("chapterImages.length")).toInt(), 3);
    }

    // Let go while the engine still has work for it: a new load started from the end of the one
    // before, and a page gone while it loads and a script waits; nothing of either may crash.
    void pageLetGoWhileBusy()
    {
        fixture::Server server;
        KSHiddenWebPage page;
        page.setAllowList({ QStringLiteral("127.0.0.1") });
        QSignalSpy finished(&page, &KSHiddenWebPage::finished);
        // The spy connected first, so when this lambda runs for the first emission the spy already
        // counts 1. The second load is therefore started from inside the finished handler exactly
        // once.
        connect(&page, &KSHiddenWebPage::finished, &page, [&](bool) {
            if (finished.count() == 1)
                page.load(QUrl(server.url("/content/web/scripted.html?second")), {});
        });
        page.load(QUrl(server.url("/content/web/scripted.html")), {});
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 20000);
        QVERIFY(finished.at(1).first().toBool());
        QCOMPARE(run(page, QStringLiteral("chapterImages.length")).toInt(), 3);

        // Each pass deletes a page 0, 20 and then 40 ms after starting a load and a script call,
        // so the deletion reaches the engine at different points of its work.
        for (int i = 0; i < 3; ++i) {
            auto* busy = new KSHiddenWebPage;
            busy->setAllowList({ QStringLiteral("127.0.0.1") });
            busy->load(QUrl(server.url(QStringLiteral("/content/web/scripted.html?%1").arg(i))), {});
            busy->runJavaScript(QStringLiteral("1"), [](const QVariant&) {});
            QTest::qWait(20 * i);
            delete busy;
        }
        // The pages and profiles let go are deleted from the event loop; the engine goes on.
        QTest::qWait(1000);
        // The first page still answers scripts after the others are gone.
        QCOMPARE(run(page, QStringLiteral("chapterImages.length")).toInt(), 3);
    }

    // Two ways a load must fail. An empty allow-list refuses the first address, and a reply
    // delayed 3000 ms overruns the 500 ms limit given to load. Both must end with exactly one
    // finished(false).
    void refusedOrSlowLoadFails_data()
    {
        QTest::addColumn<QStringList>("allow");
        QTest::addColumn<int>("delayMs");
        QTest::newRow("empty allow-list") << QStringList() << 0;
        QTest::newRow("past the time limit") << QStringList { "127.0.0.1" } << 3000;
    }
    void refusedOrSlowLoadFails()
    {
        QFETCH(QStringList, allow);
        QFETCH(int, delayMs);
        fixture::Server server;
        server.addRoute("/slow", fixture::Response { 200, "text/html", "<p>late</p>", {}, delayMs });
        KSHiddenWebPage page;
        page.setAllowList(allow);
        QSignalSpy finished(&page, &KSHiddenWebPage::finished);
        // The third argument is the time limit in milliseconds; the slow route's delay comes from
        // the row.
        page.load(QUrl(server.url("/slow")), {}, 500);
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toBool(), false);
    }
};

QTEST_MAIN(tst_hidden_web_page)
#include "tst_hidden_web_page.moc"
