/*
 * Drives VZHiddenWebFetch and the shared VZNetWork engine against a local fixture::Server. The
 * tests check which image addresses a hidden page hands over, which headers its requests carry,
 * and how a refused or silent page ends a chapter. Sources are written as compact JSON text, with
 * backticks turned into double quotes and {base} into the server's base address, and webSource
 * then builds a VZConfig from it. The fetch helper runs one fetcher up to its hand-over. The
 * download and refusal tests go through the default engine, watched by a Watcher.
 */
#include "FixtureServer.h"
#include "SourceFixtures.h"
#include "TestHome.h"
#include "app/KSNotificationCenter.h"
#include "data/VZCommon.h"
#include "data/VZDefaults.h"
#include "engine/VZEngineNotifications.h"
#include "engine/VZHiddenWebFetch.h"
#include "engine/VZNetWork.h"
#include "records/VZChapterModel.h"
#include "records/VZConfig.h"
#include "store/KSFolders.h"
#include "store/KSUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// Any text that is not a JSON object yields an empty QJsonObject, so the default "{}" and a parse
// failure give the same result.
QJsonObject headerObject(const QString& headers)
{
    return QJsonDocument::fromJson(QString(headers).replace('`', '"').toUtf8()).object();
}

// The column is taken by value, so the replacements leave the caller's text alone. For example,
// "{`vzimg_Url`: `{base}/a`}" becomes {"vzimg_Url": "<base address>/a"}. Malformed JSON stops the
// whole run through qFatal rather than failing one row.
std::shared_ptr<VZConfig> webSource(QString column, const QString& base, const QString& headers = "{}")
{
    column.replace("{base}", base).replace('`', '"');
    const QJsonDocument doc = QJsonDocument::fromJson(column.toUtf8());
    if (!doc.isObject())
        qFatal("bad JSON: %s", qPrintable(column));
    QJsonObject source { { "vzconfigId", 31 }, { "vzconfigName", "网页源" },
        { "vzcontent_Colum", doc.object() } };
    // Every source gets a vzreqHeader, which is empty unless headers are given; requestHeaders
    // needs it to differ from the column's own vzreqHeader.
    source.insert("vzreqHeader", headerObject(headers));
    return VZConfigFromJson(source);
}

// The count covers every callback invocation, so a test can insist on exactly one, while images
// and found keep only the last one.
struct HandedOver {
    int calls = 0;
    QStringList images;
    bool found = false;
};

// Counts VZNoti_ReadError notifications and keeps each chapter model the default engine reports as
// finished. Tests that start the engine build a fresh Watcher first, so it becomes the engine's
// delegate.
class Watcher : public QObject, public VZNetworkDownFinishedDelegate {
public:
    Watcher()
    {
        KSNotificationCenter::defaultCenter().addObserver(
            this, VZNoti_ReadError, [this](const KSNotification&) { ++readErrors; });
        VZNetWork::VZ_Class_DefaultNetWork()->setDownFinishedDelegate(this);
    }
    void finishedDownChapterModel(const std::shared_ptr<VZChapterModel>& model) override
    {
        finished << model;
    }
    void finishedDownAfterReadChapterModel(const std::shared_ptr<VZChapterModel>&) override { }
    int readErrors = 0;
    QList<std::shared_ptr<VZChapterModel>> finished;
};

}

class tst_hidden_web : public QObject {
    Q_OBJECT

    TestHome home;
    fixture::Server server;

    // The callback captures the record through a shared pointer and writes to the object whose
    // copy is returned. A timeout only warns, which leaves the caller's check of calls to fail.
    // The extra 300 ms gives a duplicate hand-over time to raise calls to 2.
    HandedOver fetch(const std::shared_ptr<VZConfig>& config, const QString& page, int timeLimitMs = 20000,
        bool asReader = false)
    {
        VZHiddenWebFetch fetcher;
        // Setting any reader-rules callback, even this empty one, makes the fetch act as the
        // reader, which requestHeaders expects to send the content column's headers instead of the
        // source's.
        if (asReader)
            fetcher.setReaderRules([](const QString&) {});
        fetcher.setTimeLimit(timeLimitMs);
        auto out = std::make_shared<HandedOver>();
        fetcher.setHandOver([out](const QStringList& images, const std::shared_ptr<VZChapterModel>&,
                                const std::shared_ptr<VZConfig>&, bool found) {
            out->calls += 1;
            out->images = images;
            out->found = found;
        });
        fetcher.setSource(config, std::make_shared<VZChapterModel>());
        fetcher.VZ_Class_getWebData(server.url(page));
        if (!QTest::qWaitFor([out] { return out->calls > 0; }, 30000))
            qWarning("nothing handed over");
        QTest::qWait(300); // a second hand-over would show here
        return *out;
    }

private slots:
    void initTestCase() { QVERIFY(server.isListening()); }

    void extraction_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QStringList>("expected");
        const QString allow = "`vzfifter_Arr`: [`127.0.0.1`], ";
        // Run in the page as a readiness check: it stays null until the page's script defines
        // chapterImages, and null up to the time limit means nothing was found.
        const QString ready = "`vzlist_Str`: `chapterImages ? 'ready' : null`, ";
        const QString img = "{base}/content/img/";
        QTest::newRow("list built by the page's script")
            << "{`vzparser`: {" + allow + ready + "`vzimg_Url`: `chapterImages`}}"
            << QStringList { img + "1.jpg", img + "2.jpg", img + "3.jpg" };
        // '' and null are dropped, so only chapterImages[2], the third image, remains.
        QTest::newRow("list with an empty element")
            << "{`vzparser`: {" + allow + ready + "`vzimg_Url`: `['', null, chapterImages[2]]`}}"
            << QStringList { img + "3.jpg" };
        QTest::newRow("text split and joined with an address prefix")
            << "{`vzprefix_Url`: `" + img + "`, `vzparser`: {" + allow + ready
                + "`vzimg_Url`: `'1.jpg,2.jpg'`, `vzseparate_Str`: `,`}}"
            << QStringList { img + "1.jpg", img + "2.jpg" };
        // The prefix is evaluated in the page, so location.origin gives the server's http address.
        // imgUrlReplaceDic then rewrites http: to https: in each result, which is why the expected
        // list uses {secure}.
        QTest::newRow("prefix from a script; replacement map")
            << "{`vzprefix_Url`: `location.origin + '/content/'`, `vzparser`: {" + allow + ready
                + "`vzimg_Url`: `'img/1.jpg|img/2.jpg'`, `vzseparate_Str`: `|`, `imgUrlReplaceDic`: "
                  "{`http:`: `https:`}}}"
            << QStringList { "{secure}/content/img/1.jpg", "{secure}/content/img/2.jpg" };
        // Type 10 treats the readiness script's result, here the innerHTML of #pics, as HTML.
        // vzlist_Str1 selects each img in it, and vzimg_Url reads data-src from each one.
        QTest::newRow("page HTML read by XPath rules")
            << "{`vzparser`: {" + allow
                + "`vzparserType`: 10, `vzlist_Str`: `chapterImages ? "
                  "document.getElementById('pics').innerHTML : null`, "
                  "`vzlist_Str1`: `//img`, `vzimg_Url`: `./@data-src`}}"
            << QStringList { img + "1.jpg", img + "2.jpg", img + "3.jpg" };
    }
    void extraction()
    {
        QFETCH(QString, column);
        QFETCH(QStringList, expected);
        for (QString& e : expected)
            e.replace("{base}", server.baseUrl())
                .replace("{secure}", QString(server.baseUrl()).replace("http:", "https:"));
        const HandedOver out = fetch(webSource(column, server.baseUrl()), "/content/web/scripted.html");
        QCOMPARE(out.calls, 1);
        QVERIFY(out.found);
        QCOMPARE(out.images, expected);
    }

    // A download sends the source's headers, the reader the content column's; an empty Referer
    // is the page's address.
    void requestHeaders_data()
    {
        QTest::addColumn<bool>("asReader");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("download") << false << QByteArray("source");
        QTest::newRow("reader") << true << QByteArray("column");
    }
    void requestHeaders()
    {
        QFETCH(bool, asReader);
        QFETCH(QByteArray, expected);
        server.addEchoRoute("/echo");
        server.clearRequests();
        // Both header sets leave Referer empty and differ only in X-Web, so the echoed X-Web shows
        // which set was sent. With vzlist_Str null the page never becomes ready, and the 3000 ms
        // limit ends the fetch with found false.
        const auto config = webSource("{`vzreqHeader`: {`Referer`: ``, `X-Web`: `column`}, "
                                      "`vzparser`: {`vzfifter_Arr`: [`/echo`], `vzlist_Str`: `null`}}",
            server.baseUrl(), "{`Referer`: ``, `X-Web`: `source`}");
        // The query ends with the expected X-Web value, which lets the filter below tell this
        // row's request from the other row's.
        const QString page = QStringLiteral("/echo?chapter=") + QString::fromLatin1(expected);
        const HandedOver out = fetch(config, page, 3000, asReader);
        QVERIFY(!out.found);
        // Pages of earlier cases may still be fetching their images: look at this case's page.
        QList<fixture::Request> echoed;
        for (const auto& r : server.requests())
            if (r.path.startsWith("/echo") && r.target.endsWith(expected))
                echoed << r;
        QVERIFY(!echoed.isEmpty());
        QCOMPARE(echoed.first().header("Referer"), server.url(page).toUtf8());
        QCOMPARE(echoed.first().header("X-Web"), expected);
    }

    void downloadThroughTheHiddenPage()
    {
        // The engine is expected to pick up the source from this file; its vzconfigId 31 matches
        // the chapter's vzclassId below.
        const QString folder = KSFolders::documentsPath() + "/UserImportJson";
        QJsonObject source { { "vzconfigId", 31 }, { "vzconfigName", "网页源" } };
        source.insert("vzcontent_Colum",
            QJsonDocument::fromJson(
                R"({"vzparser": {"vzfifter_Arr": ["127.0.0.1"], "vzlist_Str": "chapterImages ? 'ready' : null", "vzimg_Url": "chapterImages"}})")
                .object());
        QVERIFY(!fixture::writeSourceFile(folder, "web.json", source).isEmpty());
        KSUserDefaults::standard().setInteger(VZDefault_GetVzConfigArr, 0);

        Watcher watcher;
        auto c = std::make_shared<VZChapterModel>();
        c->vzclassId = 31;
        c->vz_comicName = "网页";
        c->vzchapter_Name = "第1话";
        c->vzchapter_Url = server.url("/content/web/scripted.html");
        VZNetWork::VZ_Class_DefaultNetWork()->VZ_Class_DownComicChapterModel(c, false);
        QTRY_COMPARE_WITH_TIMEOUT(watcher.finished.size(), 1, 30000);
        QCOMPARE(c->vzload_State, 2);
        const QString images = fixture::Server::sitesDir() + "/content/img/";
        for (int i = 1; i <= 3; ++i) {
            // Stored images are named by a four-digit index under vz_filedUrl, so i = 2 reads
            // <documents>/<vz_filedUrl>/0002 and compares it byte for byte with 2.jpg.
            QFile stored(KSFolders::documentsPath() + '/' + c->vz_filedUrl + QString::asprintf("/%04d", i));
            QFile original(images + QString::number(i) + ".jpg");
            QVERIFY(stored.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
            QCOMPARE(stored.readAll(), original.readAll());
        }
    }

    void refusedPageEndsTheChapter_data()
    {
        QTest::addColumn<QString>("allow");
        QTest::addColumn<int>("readErrors");
        // An empty vzfifter_Arr gets the page refused, which ends the chapter and posts one read
        // error. Allowing the server while vzlist_Str stays null ends the chapter at the time
        // limit with no read error.
        QTest::newRow("no allow-list: the page itself is refused") << "" << 1;
        QTest::newRow("nothing found in time") << "`127.0.0.1`" << 0;
    }
    void refusedPageEndsTheChapter()
    {
        QFETCH(QString, allow);
        QFETCH(int, readErrors);
        Watcher watcher;
        VZNetWork* engine = VZNetWork::VZ_Class_DefaultNetWork();
        // The engine's fetcher is shared with later tests, so this short limit is put back to
        // kDefaultTimeLimitMs at the end.
        engine->vz_web()->setTimeLimit(1500);
        auto c = std::make_shared<VZChapterModel>();
        c->vzload_State = 1;
        engine->vz_web()->setSource(
            webSource(
                "{`vzparser`: {`vzfifter_Arr`: [" + allow + "], `vzlist_Str`: `null`}}", server.baseUrl()),
            c);
        engine->VZ_Class_getWebData(server.url("/content/web/scripted.html"));
        QTRY_COMPARE_WITH_TIMEOUT(watcher.finished.size(), 1, 15000);
        QCOMPARE(c->vzload_State, 1);
        QCOMPARE(watcher.readErrors, readErrors);
        engine->vz_web()->setTimeLimit(VZHiddenWebFetch::kDefaultTimeLimitMs);
    }

    void advertisingNavigationIsRefused()
    {
        // leave.html is expected to navigate away to an address whose query holds x=127. The rule
        // hands over location.href, so the single image equals leave.html's own address only if
        // the page stayed put.
        const auto config = webSource("{`vzparser`: {`vzfifter_Arr`: [`127.0.0.1`], "
                                      "`vzlist_Str`: `document.getElementById('here') ? 'x' : null`, "
                                      "`vzimg_Url`: `[location.href]`}}",
            server.baseUrl());
        server.clearRequests();
        const HandedOver out = fetch(config, "/content/web/leave.html");
        QVERIFY(out.found);
        QCOMPARE(out.images, QStringList { server.url("/content/web/leave.html") });
        // Gives a late navigation request time to reach the server before the request log is
        // checked.
        QTest::qWait(300);
        for (const auto& r : server.requests())
            QVERIFY(!r.target.contains("x=127"));
    }
};

QTEST_MAIN(tst_hidden_web)
#include "tst_hidden_web.moc"
