/*
 * Checks that each of four engine owners can be dropped while its request is held open by the
 * local fixture server: a bare session, a hidden-page fetch, a page walk and a chapter download.
 * The late answer must then cause no callback, no download-progress notification and no file on
 * disk. The /held route blocks a server thread on the current Gate's semaphore and counts requests
 * as they arrive and as they are answered. A witness request on a separate session shows when the
 * held answers have been delivered. Each row gets a fresh Gate from init.
 */
#include "FixtureServer.h"
#include "TestHome.h"
#include "app/KSNotificationCenter.h"
#include "engine/VZChapterFileDownload.h"
#include "engine/VZChapterPageWalk.h"
#include "engine/VZEngineNotifications.h"
#include "engine/VZHTTPSession.h"
#include "engine/VZHiddenWebFetch.h"
#include "records/VZChapterModel.h"
#include "records/VZConfig.h"
#include "store/KSFolders.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QTest>

#include <atomic>

// Screens come and go while answers are in flight: an engine object destroyed with a request on
// the wire must neither crash nor call back when the answer arrives afterwards.

namespace {

// A route whose answers wait until the test opens the gate.
struct Gate {
    // Released by the test; each held answer takes one permit.
    QSemaphore open;
    // seen counts requests that reached the route and answered counts replies built, both written
    // from server threads, hence atomic.
    std::atomic<int> seen { 0 };
    std::atomic<int> answered { 0 };
};

// Backticks are turned into double quotes so the JSON can be written inside C++ literals without
// escaping; the id 41 matches the chapter's class id.
std::shared_ptr<VZConfig> source(const QString& contentColumn)
{
    QString text = contentColumn;
    text.replace('`', '"');
    QJsonObject object { { "vzconfigId", 41 }, { "vzconfigName", "生命源" } };
    object.insert("vzcontent_Colum", QJsonDocument::fromJson(text.toUtf8()).object());
    return VZConfigFromJson(object);
}

// The comic and chapter names, together with the class id, form the download folder checked at the
// end of the test.
std::shared_ptr<VZChapterModel> chapter(const QString& url)
{
    auto c = std::make_shared<VZChapterModel>();
    c->vzclassId = 41;
    c->vz_comicName = QStringLiteral("标题");
    c->vzchapter_Name = QStringLiteral("第1话");
    c->vzchapter_Url = url;
    return c;
}

}

class tst_lifetimes : public QObject {
    Q_OBJECT

    TestHome home;
    fixture::Server server;
    std::shared_ptr<Gate> gate;

private slots:
    void initTestCase()
    {
        QVERIFY(server.isListening());
        server.addRoute("/held", [this](const fixture::Request&) {
            // A local copy keeps this row's Gate alive while the answer waits, even if init has
            // since replaced the member.
            const std::shared_ptr<Gate> g = gate;
            ++g->seen;
            // The wait is bounded at 20 s, so a gate that is never opened cannot block the server
            // thread forever.
            g->open.tryAcquire(1, 20000);
            fixture::Response r;
            // The page has both an image and a next link, so any owner that survived would find
            // something to act on.
            r.body = "<html><body><img class='p' src='/content/img/1.jpg'><a class='next' "
                     "href='/held?2'>next</a></body></html>";
            ++g->answered;
            return r;
        });
    }

    // Each row gets a fresh Gate, so permits and counts from earlier rows cannot leak into it.
    void init() { gate = std::make_shared<Gate>(); }

    void destroyedWithRequestInFlight_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::newRow("session") << "session";
        QTest::newRow("hidden-page fetch") << "hidden";
        QTest::newRow("page walk") << "walk";
        QTest::newRow("chapter download") << "download";
    }

    void destroyedWithRequestInFlight()
    {
        QFETCH(QString, owner);
        const QString url = server.url("/held");
        // Held by shared_ptr so that callbacks outliving this function write to live memory.
        auto called = std::make_shared<int>(0);
        int progressPosts = 0;
        QObject observer;
        // Counts download-progress posts; a destroyed owner must post none.
        KSNotificationCenter::defaultCenter().addObserver(
            &observer, VZNoti_DownProgress, [&progressPosts](const KSNotification&) { ++progressPosts; });

        // shared_ptr<void> can hold whichever owner type the row builds, so a single reset
        // destroys it.
        std::shared_ptr<void> holder;
        if (owner == "session") {
            auto session = std::make_shared<VZHTTPSession>(QStringList());
            session->GET(
                QUrl(url), {}, {}, [called](const QByteArray&) { ++*called; },
                [called](const VZNetErrorPtr&) { ++*called; });
            holder = session;
        } else if (owner == "hidden") {
            auto fetch = std::make_shared<VZHiddenWebFetch>();
            // The scripts find something only in the held page, never in the blank one before it.
            fetch->setSource(source("{`vzparser`: {`vzfifter_Arr`: [`127.0.0.1`], `vzlist_Str`: "
                                    "`document.querySelector('img.p') ? 'ready' : null`, `vzimg_Url`: "
                                    "`[document.querySelector('img.p').src]`}}"),
                chapter(url));
            fetch->setHandOver([called](auto&&...) { ++*called; });
            fetch->VZ_Class_getWebData(url);
            holder = fetch;
        } else if (owner == "walk") {
            holder = VZChapterPageWalk::walkOneImagePerPage(chapter(url),
                source("{`vzstringOne_Yes`: true, `vzparser`: {`vzparserType`: 11, `vzimg_Url`: "
                       "`//img[@class='p']/@src`, `vzNextchapterUrl`: `//a[@class='next']/@href`, "
                       "`vzseparate_Str`: `?`}}"),
                [called](const QStringList&) { ++*called; });
        } else {
            holder = VZChapterFileDownload::start(
                { url }, chapter(url), source("{`vzparser`: {}}"), [called](const auto&) { ++*called; });
        }

        // A second request on its own session is released with the first: once its answer has
        // been handled, the first one's has arrived too.
        VZHTTPSession witnessSession(QStringList {});
        bool witnessed = false;
        // Waits until the owner's request is held before sending the witness, so the witness is
        // always the later of the two.
        QVERIFY(QTest::qWaitFor([&] { return gate->seen.load() >= 1; }, 30000));
        witnessSession.GET(
            QUrl(url), {}, {}, [&](const QByteArray&) { witnessed = true; },
            [&](const VZNetErrorPtr&) { witnessed = true; });
        // Both requests are now held at the server.
        QVERIFY(QTest::qWaitFor([&] { return gate->seen.load() >= 2; }, 10000));

        // The owner is destroyed while its request is still blocked on the server.
        holder.reset();
        // Two permits release both held answers at once.
        gate->open.release(2);
        QVERIFY(QTest::qWaitFor([&] { return witnessed && gate->answered.load() >= 2; }, 10000));
        // One more event pass lets any queued callback from the owner's answer run before the
        // counts are read.
        QCoreApplication::processEvents();

        QCOMPARE(*called, 0);
        QCOMPARE(progressPosts, 0);
        // No first-page file may exist in the folder built from the source id and the chapter's
        // names.
        QVERIFY(!QDir(KSFolders::documentsPath() + "/Download/41").exists("标题/第1话/0001"));
    }
};

QTEST_MAIN(tst_lifetimes)
#include "tst_lifetimes.moc"
