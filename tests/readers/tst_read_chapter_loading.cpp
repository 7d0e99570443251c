/*
 * Drives VZReadChapterLoader from start to answer against a local fixture HTTP server and against
 * files under the test home. It covers downloaded chapter folders, local zip titles, paged walks,
 * JSON engine lists and site failures. Each test builds a Request with request(), starts it on a
 * Harness, and waits until the Harness's callbacks record a done or failed answer in its shared
 * Answer. Routes added in initTestCase serve every test, and walkCancelled adds and removes one
 * handler of its own. The generation in each request token lets a test tell which of several
 * starts the loader answered.
 */
#include "FixtureServer.h"
#include "SourceFixtures.h"
#include "TestHome.h"
#include "app/KSNotificationCenter.h"
#include "data/VZDataBase.h"
#include "engine/VZChapterPageWalk.h"
#include "engine/VZEngineNotifications.h"
#include "engine/VZHiddenWebFetch.h"
#include "readers/comic/VZReadChapterLoader.h"
#include "records/VZConfig.h"
#include "records/VZRecordJson.h"
#include "store/KSFolders.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QTest>

#include <atomic>

namespace {

// Folder of the fixture pictures that copyImage copies into download folders; the path is joined
// at compile time from KESTRELLE_FIXTURES_DIR.
const QString kImages = QStringLiteral(KESTRELLE_FIXTURES_DIR "/sites/reader/img");

// Everything the loader reported to one Harness. done and failed count the calls; token, entries,
// heights and reason keep the last call's values; progress collects every text in order.
struct Answer {
    int done = 0;
    int failed = 0;
    QString reason;
    VZReadLoadToken token;
    QStringList entries;
    QList<double> heights;
    QStringList progress;
};

// A loader whose answers land in an Answer.
struct Harness {
    VZReadChapterLoader loader;
    // The Answer is held by shared_ptr and captured by value in each callback, so it stays alive
    // as long as the loader keeps the callbacks.
    std::shared_ptr<Answer> answer = std::make_shared<Answer>();
    Harness()
    {
        auto a = answer;
        loader.setDone([a](const VZReadLoadToken& t, const QStringList& e, const QList<double>& h) {
            ++a->done;
            a->token = t;
            a->entries = e;
            a->heights = h;
        });
        loader.setFailed([a](const VZReadLoadToken& t, const QString& reason) {
            ++a->failed;
            a->token = t;
            a->reason = reason;
        });
        loader.setProgress(
            [a](const VZReadLoadToken&, const QString& text, const QString&) { a->progress << text; });
    }
    // Spins the event loop until a done or a failed answer has arrived, or ms has passed; it
    // returns false on timeout, so callers wrap it in QVERIFY.
    bool wait(int ms = 15000)
    {
        auto a = answer;
        return QTest::qWaitFor([a] { return a->done + a->failed > 0; }, ms);
    }
};

// Builds a load for chapter with token {1, generation}, and tests read the generation back from
// the answer. A null title becomes an empty VZListModel. Width 390 and placeholder 794 fix the
// numbers the tests expect: a 400 x 600 picture comes back 600 * 390 / 400 = 585 tall, and an
// unmeasured one comes back 794.
VZReadChapterLoader::Request request(quint64 generation, const std::shared_ptr<VZConfig>& config,
    const VZChapterModelPtr& chapter, const VZListModelPtr& title = nullptr)
{
    VZReadChapterLoader::Request r;
    r.load.token = { 1, generation };
    r.config = config;
    r.chapter = chapter;
    r.title = title ? title : std::make_shared<VZListModel>();
    r.screenWidth = 390;
    r.placeholderHeight = 794;
    return r;
}

std::shared_ptr<VZConfig> jsonSource(bool noEncoding = false)
{
    QJsonObject column { { "vzrequest_Yes", true }, { "vzLoadUrlNoEncoding_Yes", noEncoding },
        { "vzresponNodeUrlArr", QJsonArray { "images" } },
        { "vzparser", QJsonObject { { "vzparserType", 15 } } } };
    return VZConfigFromJson(QJsonObject { { "vzcontent_Colum", column } });
}

// A chapter with the given address, named 第1话; all other fields keep their defaults.
VZChapterModelPtr chapter(const QString& url)
{
    auto c = std::make_shared<VZChapterModel>();
    c->vzchapter_Url = url;
    c->vzchapter_Name = QStringLiteral("第1话");
    return c;
}

// A chapter read one page at a time: pages <name>, <name>_2, <name>_3, ... each give one picture,
// the last page number and a link to the next page; the last page links to an address without
// the separator.
fixture::Response walkPage(const QString& name, int page, int pages)
{
    // walkPage("w", 2, 3) links to "w_3", and page 3 of 3 links to "stop", which has no "_"
    // separator.
    const QString next
        = page < pages ? QStringLiteral("%1_%2").arg(name).arg(page + 1) : QStringLiteral("stop");
    fixture::Response r;
    r.body
        = QStringLiteral("<html><body><span id=\"last\">%1</span><img id=\"pic\" src=\"/reader/img/p%2.jpg\">"
                         "<a id=\"next\" href=\"%3\">下一页</a></body></html>")
              .arg(pages)
              .arg(page)
              .arg(next)
              .toUtf8();
    return r;
}

// A walking source over the walk pages. The count comes from span#last, each picture from img#pic
// and the next link from a#next, with "_" as the separator. Type 10 reads the picture relative to
// each listed node ("./@src"); the other types use the whole-page path. Next links are prefixed
// with base + "/reader/walk/".
std::shared_ptr<VZConfig> walkSource(const QString& base, int type)
{
    QJsonObject parser { { "vzparserType", type }, { "vzstart_Num", "@@1" },
        { "vzend_Num", "//span[@id='last']" }, { "vzlist_Str", "//img[@id='pic']" },
        { "vzimg_Url", type == 10 ? "./@src" : "//img[@id='pic']/@src" },
        { "vzNextchapterUrl", "//a[@id='next']/@href" }, { "vzseparate_Str", "_" } };
    QJsonObject column { { "vzstringOne_Yes", true }, { "vzprefix_Url", base },
        { "vzNextPrefix_Url", base + "/reader/walk/" }, { "vzparser", parser } };
    return VZConfigFromJson(QJsonObject { { "vzcontent_Colum", column } });
}

// A source of the reader fixture site (tests/fixtures/sites/reader/sources).
std::shared_ptr<VZConfig> readerSource(const fixture::Server& server, const QString& name)
{
    // siteSourceJson is given this run's base URL, so the addresses in the source point at the
    // server's current port.
    return VZConfigFromJson(fixture::siteSourceJson("reader/sources/" + name + ".json", server.baseUrl()));
}

// QFile::copy fails when the target exists, so any earlier copy is removed first; a failed copy
// fails the calling test through QVERIFY.
void copyImage(const QString& name, const QString& to)
{
    QFile::remove(to);
    QVERIFY(QFile::copy(kImages + QLatin1Char('/') + name, to));
}

}

class tst_read_chapter_loading : public QObject {
    Q_OBJECT
    TestHome m_home;
    // One server for the whole test case. Its routes outlive each test, and server.requests()
    // keeps collecting paths until clearRequests is called.
    fixture::Server server;

private slots:
    void initTestCase()
    {
        QVERIFY(server.isListening());
        // Serves three picture addresses. "a b.jpg" holds a raw space and "x%20y.jpg" holds an
        // escape, which engineList uses to compare the two encoding settings.
        server.addRoute("/reader/chapter.json", [this](const fixture::Request&) {
            fixture::Response r;
            r.contentType = "application/json";
            const QJsonArray images { server.url("/reader/img/p1.jpg"), server.url("/reader/img/a b.jpg"),
                server.url("/reader/img/x%20y.jpg") };
            r.body = QJsonDocument(QJsonObject { { "images", images } }).toJson();
            return r;
        });
        server.addRoute("/reader/slow.json", [this](const fixture::Request&) {
            fixture::Response r;
            r.contentType = "application/json";
            // The 600 ms delay keeps this answer in flight while a later start or a cancel
            // happens; newStartDropsEarlierAnswer waits 900 ms to get past it.
            r.delayMs = 600;
            r.body = QJsonDocument(QJsonObject { { "images", QJsonArray { server.url("/slow") } } }).toJson();
            return r;
        });
        // Walk w has three pages (w, w_2, w_3) and walk g has five (g up to g_5). The first page
        // carries no suffix, matching how the walk builds later addresses with "_".
        for (int page = 1; page <= 5; ++page) {
            const QString suffix = page == 1 ? QString() : QStringLiteral("_%1").arg(page);
            if (page <= 3)
                server.addRoute(("/reader/walk/w" + suffix).toUtf8(), walkPage("w", page, 3));
            server.addRoute(("/reader/walk/g" + suffix).toUtf8(), walkPage("g", page, 5));
        }
    }

    // Only a path of exactly three parts below Download is expected to be accepted; each rejected
    // row breaks one of those rules.
    void downloadedFolder_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("source, title, chapter") << "Download/3/漫画/第1话" << true;
        QTest::newRow("title folder only") << "Download/3/漫画" << false;
        QTest::newRow("one level too deep") << "Download/3/漫画/第1话/x" << false;
        QTest::newRow("outside Download") << "Upload/3/漫画/第1话" << false;
        QTest::newRow("climbs out") << "Download/../../etc/x" << false;
        QTest::newRow("dot part") << "Download/3/./第1话" << false;
        QTest::newRow("absolute") << "/etc/passwd/x/y" << false;
        QTest::newRow("empty part") << "Download/3//第1话" << false;
    }
    void downloadedFolder()
    {
        QFETCH(QString, relative);
        QFETCH(bool, accepted);
        const QString documents = KSFolders::documentsPath();
        const QString folder = VZReadChapterLoader::downloadedFolder(documents, relative);
        // An accepted path gives a non-null folder; a rejected one gives a null QString.
        QCOMPARE(!folder.isNull(), accepted);
    }

    // The link sits where a chapter folder would be but points outside documents, so its name
    // alone would pass; the test expects a null result.
    void downloadedFolderThroughLink()
    {
        const QString documents = KSFolders::documentsPath();
        QVERIFY(QDir().mkpath(documents + "/Download/3/漫画"));
        QTemporaryDir outside;
        QVERIFY(QFile::link(outside.path(), documents + "/Download/3/漫画/link"));
        QVERIFY(VZReadChapterLoader::downloadedFolder(documents, "Download/3/漫画/link").isNull());
    }

    // Of these entries only the four-digit plain files are expected back, 0002 before 0010. The
    // .tmp file, the letters, the five- and three-digit names, the folder 0003 and the link 0004
    // are all left out.
    void downloadedFiles()
    {
        QTemporaryDir dir;
        for (const char* name : { "0010", "0002", "0001.tmp", "abc", "00011", "123" }) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QVERIFY(QDir(dir.path()).mkdir("0003"));
        QVERIFY(QFile::link(dir.filePath("0010"), dir.filePath("0004")));
        const QStringList files = VZReadChapterLoader::downloadedFiles(dir.path());
        QCOMPARE(files, (QStringList { dir.filePath("0002"), dir.filePath("0010") }));
    }

    // A finished download is read from its files, without the network.
    void downloadedChapter()
    {
        const QString relative = QStringLiteral("Download/7/读者/第2话");
        const QString folder = KSFolders::documentsPath() + QLatin1Char('/') + relative;
        QVERIFY(QDir().mkpath(folder));
        copyImage("p1.jpg", folder + "/0010"); // 400 x 600
        copyImage("tall.jpg", folder + "/0002"); // 400 x 6000
        auto c = chapter(QStringLiteral("http://127.0.0.1:1/never"));
        // State 2 with vz_filedUrl relative to documents makes the loader read the folder; the
        // address on port 1 is never asked for.
        c->vzload_State = 2;
        c->vz_filedUrl = relative;
        QVERIFY(VZDataBase::VZ_Class_UpdateDownChapter(*c));

        Harness h;
        h.loader.start(request(4, jsonSource(), c));
        QVERIFY(h.wait());
        QCOMPARE(h.answer->done, 1);
        QCOMPARE(h.answer->token.generation, 4);
        // Entries come back sorted by name, so 0002 leads although it was copied second. Heights
        // are measured at width 390: 6000 * 390 / 400 = 5850 and 600 * 390 / 400 = 585.
        QCOMPARE(h.answer->entries, (QStringList { folder + "/0002", folder + "/0010" }));
        QCOMPARE(h.answer->heights, (QList<double> { 5850, 585 }));
    }

    // A local title that cannot be read says why, not that the network failed.
    void localTitle_data()
    {
        // The reasons are built from name, which equals the vzcomic_Name that localTitle sets. The
        // first row expects 2.jpg before 10.jpg, an uppercase extension accepted, no failure and
        // an empty reason.
        const QString name = QStringLiteral("本地漫画");
        QTest::addColumn<QString>("zip");
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<QString>("reason");
        QTest::newRow("natural order, pictures only")
            << "local-title.zip" << QStringList { "2.jpg", "10.jpg", "a.PNG", "b.jpg" } << QString();
        QTest::newRow("hostile archive")
            << "dotdot.zip" << QStringList() << VZReadChapterLoader::localTitleUnreadable(name);
        QTest::newRow("not an archive")
            << "not-a-zip.zip" << QStringList() << VZReadChapterLoader::localTitleUnreadable(name);
        QTest::newRow("archive deleted")
            << "deleted.zip" << QStringList() << VZReadChapterLoader::localTitleGone(name);
        QTest::newRow("pictures in a folder of another name")
            << "empty-folder.zip" << QStringList() << VZReadChapterLoader::localTitleWithoutPictures(name);
    }
    void localTitle()
    {
        QFETCH(QString, zip);
        QFETCH(QStringList, pages);
        QFETCH(QString, reason);
        auto title = std::make_shared<VZListModel>();
        title->vzcomic_Name = QStringLiteral("本地漫画");
        // The zip's path is given as the title's detail URL and no chapter is passed, so the
        // loader reads the title itself.
        title->vzcomic_Detail_Url = QStringLiteral(KESTRELLE_FIXTURES_DIR "/zips/") + zip;
        QStringList unpackedTo;
        {
            // The Harness, and the loader with it, ends with this block; the loop after the block
            // checks that the unpacked folders under the caches path are gone too.
            Harness h;
            h.loader.start(request(1, jsonSource(), nullptr, title));
            QVERIFY(h.wait());
            QCOMPARE(h.answer->failed, pages.isEmpty() ? 1 : 0);
            QCOMPARE(h.answer->reason, reason);
            QStringList names;
            for (const QString& entry : h.answer->entries) {
                names << QFileInfo(entry).fileName();
                QVERIFY(entry.startsWith(KSFolders::cachesPath() + "/uploadUnZip-"));
                unpackedTo << QFileInfo(entry).absolutePath();
            }
            QCOMPARE(names, pages);
            // A first-page height of 585 shows the page was measured, not given the 794
            // placeholder.
            if (!pages.isEmpty())
                QCOMPARE(h.answer->heights.first(), 585.0);
        }
        // The unpacked pages go with the reader.
        for (const QString& folder : unpackedTo)
            QVERIFY(!QFileInfo::exists(folder));
    }

    // Addresses from the engine are percent-encoded unless the source says not to.
    // The walk reads page after page before the chapter shows; the overlay counts the pages.
    void walkProgress_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("texts");
        // The first page brings no progress text; pages 2 and 3 each add one. Only the types that
        // read the last page number show the total "/3".
        QTest::newRow("numbered pages") << 10 << QStringList { "已加载  2/3", "已加载  3/3" };
        QTest::newRow("until no next page") << 11 << QStringList { "已加载  2", "已加载  3" };
        QTest::newRow("counted from the first number") << 0 << QStringList { "已加载  2/3", "已加载  3/3" };
    }
    void walkProgress()
    {
        QFETCH(int, type);
        QFETCH(QStringList, texts);
        Harness h;
        // The request log is cleared first, so it holds only this walk's pages.
        server.clearRequests();
        h.loader.start(request(1, walkSource(server.baseUrl(), type), chapter(server.url("/reader/walk/w"))));
        QVERIFY(h.wait());
        QCOMPARE(h.answer->done, 1);
        QCOMPARE(h.answer->progress, texts);
        QCOMPARE(h.answer->entries.size(), 3);
        QVERIFY(h.answer->entries.at(2).endsWith("/reader/img/p3.jpg"));
        QStringList pages;
        for (const auto& r : server.requests())
            pages << QString::fromUtf8(r.path);
        // Exactly three pages are asked for; the "stop" link on the last page is never followed.
        QCOMPARE(pages, (QStringList { "/reader/walk/w", "/reader/walk/w_2", "/reader/walk/w_3" }));
    }

    // Cancelled while a page is on its way, or from the walk's own progress report: no further
    // page is asked for and nothing more is reported.
    void walkCancelled_data()
    {
        QTest::addColumn<bool>("fromProgress");
        QTest::newRow("between two pages") << false;
        QTest::newRow("inside the progress report") << true;
    }
    void walkCancelled()
    {
        QFETCH(bool, fromProgress);
        // The gate holds the g_3 answer, for up to 20 s, until it is released, so the cancel lands
        // while that page is on its way. answered records that the server has sent it.
        auto gate = std::make_shared<QSemaphore>();
        auto answered = std::make_shared<std::atomic<bool>>(false);
        server.addRoute("/reader/walk/g_3", [gate, answered](const fixture::Request&) {
            gate->tryAcquire(1, 20000);
            fixture::Response r = walkPage("g", 3, 5);
            *answered = true;
            return r;
        });
        // True once the server's log holds a request for path.
        auto asked = [this](const QByteArray& path) {
            for (const auto& r : server.requests())
                if (r.path == path)
                    return true;
            return false;
        };
        Harness h;
        if (fromProgress) {
            auto a = h.answer;
            // Cancels from inside the first progress report, which comes after page g_2. h is
            // captured by reference and stays in scope for the rest of the test.
            h.loader.setProgress([a, &h](const VZReadLoadToken&, const QString& text, const QString&) {
                a->progress << text;
                h.loader.cancel();
            });
        }
        server.clearRequests();
        h.loader.start(request(1, walkSource(server.baseUrl(), 11), chapter(server.url("/reader/walk/g"))));
        // In both rows the first report, "已加载  2", must come before anything else is checked.
        QTRY_COMPARE_WITH_TIMEOUT(h.answer->progress, QStringList { "已加载  2" }, 15000);
        if (!fromProgress) {
            QTRY_VERIFY_WITH_TIMEOUT(asked("/reader/walk/g_3"), 15000);
            h.loader.cancel();
        }
        // Lets the held g_3 answer go. In the progress row g_3 was never asked for, so the release
        // only leaves a spare permit.
        gate->release();
        if (!fromProgress)
            QTRY_VERIFY_WITH_TIMEOUT(answered->load(), 15000);
        // A later load through the same loader runs to its end meanwhile.
        h.loader.start(request(2, jsonSource(), chapter(server.url("/reader/chapter.json"))));
        QVERIFY(h.wait());
        QCOMPARE(h.answer->token.generation, 2);
        QCOMPARE(h.answer->done, 1);
        // Only the single report from the cancelled walk remains: the JSON load adds no progress
        // text and the cancelled walk adds none after the cancel.
        QCOMPARE(h.answer->progress, QStringList { "已加载  2" });
        // Cancelled from the report, the walk never reached g_3; cancelled between pages, it never
        // went on to g_4.
        QVERIFY(!asked(fromProgress ? "/reader/walk/g_3" : "/reader/walk/g_4"));
        // Drops the gated handler this test added for g_3.
        server.removeRoute("/reader/walk/g_3");
    }

    // A page that lists links to the chapter's pages by their numbers: the next page is the link
    // marked with the step's number; none marked so ends the walk.
    void pageLinks_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("reader");
        QTest::addColumn<int>("pageNum");
        QTest::addColumn<QString>("next");
        QTest::addColumn<bool>("end");
        QTest::newRow("p = 2: the second link") << 11 << true << 2 << "c_2.html" << false;
        QTest::newRow("p = 3: the third link") << 11 << true << 3 << "c_3.html" << false;
        QTest::newRow("p = 4: no link, no next page") << 11 << true << 4 << "" << true;
        QTest::newRow("numbered type follows the links too") << 10 << true << 3 << "c_3.html" << false;
        QTest::newRow("the download keeps its numbered pages") << 10 << false << 3 << "c.html_3" << false;
    }
    // Parses c.html directly with parseStep, with no network; pageNum selects which numbered link
    // counts as the next page.
    void pageLinks()
    {
        QFETCH(int, type);
        QFETCH(bool, reader);
        QFETCH(int, pageNum);
        QFETCH(QString, next);
        QFETCH(bool, end);
        const auto config = readerSource(server, "links");
        QVERIFY(config);
        // The fixture source's parser type is overwritten for each row; for type 10 the list path
        // is also set to img#pic.
        config->vzcontent_Colum->vzparser->vzparserType = type;
        if (type == 10)
            config->vzcontent_Colum->vzparser->vzlist_Str = "//img[@id='pic']";
        QFile file(fixture::Server::sitesDir() + "/reader/links/c.html");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const auto walk = VZChapterPageWalk::forPages(chapter("c.html"), config,
            reader ? VZChapterPageWalk::Rules::Reader : VZChapterPageWalk::Rules::Download);
        walk->parseStep(QString::fromUtf8(file.readAll()), pageNum);
        // Under Download rules a type 10 source builds the next address from the chapter address
        // and the number ("c.html_3"), with no server prefix. Every other row expects the link
        // joined to /reader/links/.
        const QString prefix = type == 10 && !reader ? QString() : server.url("/reader/links/");
        QCOMPARE(walk->vzOneNextChapterUrl, next.isEmpty() ? next : prefix + next);
        QCOMPARE(walk->vzOneisEnd, end);
        QCOMPARE(walk->images(), QStringList { server.url("/reader/img/p1.jpg") });
    }

    // Sources of the reader site that build a chapter by the reader's own rules, each one
    // showing its own pictures in order.
    void readerRules_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("images");
        QTest::newRow("page links, walked until none is marked with the next number")
            << "links"
            << "/reader/links/c.html" << QStringList { "p1.jpg", "p2.png", "p3.webp" };
        QTest::newRow("web view giving the address of the chapter's list")
            << "web-address"
            << "/reader/web/address.html" << QStringList { "p2.png", "p1.jpg" };
        QTest::newRow("web view prefix from a script's array read by a rule")
            << "web-prefix"
            << "/reader/web/prefix.html" << QStringList { "p1.jpg", "p3.webp" };
    }
    void readerRules()
    {
        QFETCH(QString, source);
        QFETCH(QString, page);
        QFETCH(QStringList, images);
        Harness h;
        // The web rows go through the loader's hidden web fetch, so its time limit is raised to 20
        // s and the wait to 30 s.
        h.loader.webFetch()->setTimeLimit(20000);
        server.clearRequests();
        h.loader.start(request(1, readerSource(server, source), chapter(server.url(page))));
        QVERIFY(h.wait(30000));
        QCOMPARE(h.answer->failed, 0);
        QStringList expected;
        for (const QString& name : images)
            expected << server.url("/reader/img/" + name);
        QCOMPARE(h.answer->entries, expected);
        if (source == "links") {
            // Each page once, and nothing after the last.
            QStringList pages;
            for (const auto& r : server.requests())
                pages << QString::fromUtf8(r.path);
            QCOMPARE(pages,
                (QStringList { "/reader/links/c.html", "/reader/links/c_2.html", "/reader/links/c_3.html" }));
        }
    }

    void engineList_data()
    {
        QTest::addColumn<bool>("noEncoding");
        QTest::addColumn<QString>("third");
        // With encoding, the % of "x%20y.jpg" is itself escaped to %25, which gives "x%2520y.jpg";
        // with noEncoding the address comes back as served.
        QTest::newRow("encoded, escapes escaped again") << false << "x%2520y.jpg";
        QTest::newRow("as given") << true << "x%20y.jpg";
    }
    void engineList()
    {
        QFETCH(bool, noEncoding);
        QFETCH(QString, third);
        Harness h;
        h.loader.start(request(2, jsonSource(noEncoding), chapter(server.url("/reader/chapter.json"))));
        QVERIFY(h.wait());
        QCOMPARE(h.answer->entries.size(), 3);
        QVERIFY(h.answer->entries.at(2).endsWith(third));
        // Nothing is measured in this request, so every height is the request's 794 placeholder.
        QCOMPARE(h.answer->heights, (QList<double> { 794, 794, 794 }));
    }

    // A chapter the site does not give fails the load: the site's answer is named, the network
    // is left to the reader's own hints; an answer with no pictures is still a chapter.
    void engineFailure_data()
    {
        QTest::addColumn<int>("status"); // 0: a stopped site
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("failed");
        QTest::newRow("404") << 404 << QStringLiteral("网站出错了（HTTP 404）\n请稍后重试，或更换其他源")
                             << 1;
        QTest::newRow("403") << 403 << QStringLiteral("网站拒绝了访问（HTTP 403）\n请稍后重试，或更换其他源")
                             << 1;
        QTest::newRow("stopped site") << 0 << QString() << 1;
        QTest::newRow("no pictures") << 200 << QString() << 0;
    }
    void engineFailure()
    {
        QFETCH(int, status);
        QFETCH(QString, reason);
        QFETCH(int, failed);
        QString address;
        // Status 0: a second server is created in this block and destroyed when the block ends, so
        // its address no longer answers; the expected reason is empty.
        if (status == 0) {
            const fixture::Server stopped;
            address = stopped.url("/reader/gone.json");
        } else {
            fixture::Response r;
            r.status = status;
            r.contentType = "application/json";
            // Status 200 answers an empty images list, which still counts as a chapter; the error
            // statuses answer an empty object.
            r.body = status == 200 ? "{\"images\": []}" : "{}";
            server.addRoute("/reader/failing.json", r);
            address = server.url("/reader/failing.json");
        }
        Harness h;
        h.loader.start(request(2, jsonSource(), chapter(address)));
        QVERIFY(h.wait());
        QCOMPARE(h.answer->failed, failed);
        QCOMPARE(h.answer->reason, reason);
        // A failure carries the request's own token as well, here generation 2.
        QCOMPARE(h.answer->token.generation, quint64(2));
    }

    // Vertical reading with fast loading off measures every picture first, with a progress text.
    void measuredFirst()
    {
        Harness h;
        auto r = request(2, jsonSource(), chapter(server.url("/reader/chapter.json")));
        r.fastLoad = false;
        // With cut 1 the last progress text counts to 6 for the chapter's three pictures.
        r.cut = 1;
        h.loader.start(r);
        QVERIFY(h.wait());
        // p1.jpg is 400 x 600, so measured at width 390 it is 585 tall.
        QCOMPARE(h.answer->heights.first(), 585.0);
        QCOMPARE(h.answer->heights.at(1), 794.0); // 404: not measured
        QCOMPARE(h.answer->progress.last(), "正在计算图片宽高  3/6");
    }

    // A new start makes the earlier load's answer harmless.
    void newStartDropsEarlierAnswer()
    {
        Harness h;
        h.loader.start(request(1, jsonSource(), chapter(server.url("/reader/slow.json"))));
        // Started right away, before the slow answer for generation 1 arrives at 600 ms.
        h.loader.start(request(2, jsonSource(), chapter(server.url("/reader/chapter.json"))));
        QVERIFY(h.wait());
        // Waits past the slow reply, so a late done from generation 1 would show in the count.
        QTest::qWait(900);
        QCOMPARE(h.answer->done, 1);
        QCOMPARE(h.answer->token.generation, 2);
        h.loader.start(request(3, jsonSource(), chapter(server.url("/reader/slow.json"))));
        // Cancelled right after its start: even after the slow reply has come, generation 3 gives
        // no answer.
        h.loader.cancel();
        QTest::qWait(900);
        QCOMPARE(h.answer->done, 1);
    }
};

QTEST_MAIN(tst_read_chapter_loading)
#include "tst_read_chapter_loading.moc"
