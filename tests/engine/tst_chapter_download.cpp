/*
 * Drives VZNetWork's chapter download against a local fixture server and checks what lands on disk
 * under the documents folder. Each test installs one source through install(), builds a chapter
 * with chapter(), starts the download, then waits on a Watcher for the finished callback before
 * reading the stored files, the chapter's vzload_State and the progress notifications. Stored
 * images are named by their position in the image list, and a hidden .missing note in the chapter
 * folder holds how many failed; VZChapterFileDownload::missingImages reads it back. Most tests
 * rely on the routes initTestCase registers before any of them runs.
 */
#include "FixtureServer.h"
#include "SourceFixtures.h"
#include "TestHome.h"
#include "app/KSNotificationCenter.h"
#include "data/VZCommon.h"
#include "data/VZDefaults.h"
#include "data/VZSafePath.h"
#include "engine/VZChapterFileDownload.h"
#include "engine/VZEngineNotifications.h"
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

#include <atomic>
#include <memory>

namespace {

// The download queue's side: the finished chapters and the progress texts, in order.
class Watcher : public QObject, public VZNetworkDownFinishedDelegate {
public:
    Watcher()
    {
        // Each progress notification carries a list: element 0 is the text such as "2/3", element
        // 1 the chapter it belongs to; value() on a missing element yields an empty string or a
        // null pointer instead of failing.
        KSNotificationCenter::defaultCenter().addObserver(
            this, VZNoti_DownProgress, [this](const KSNotification& n) {
                const QVariantList parts = n.object.toList();
                progress << parts.value(0).toString();
                progressChapters << parts.value(1).value<std::shared_ptr<VZChapterModel>>();
            });
        // Registering as the finished delegate is what routes finishedDownChapterModel here; each
        // test builds its Watcher right before starting a download, so the lists hold only that
        // download's events.
        VZNetWork::VZ_Class_DefaultNetWork()->setDownFinishedDelegate(this);
    }
    // Called once per finished chapter, whether or not every image was stored;
    // chapterLandsInItsFolder checks it is not called a second time.
    void finishedDownChapterModel(const std::shared_ptr<VZChapterModel>& model) override
    {
        finished << model;
    }
    // The after-read callback is not recorded; no test here looks at it.
    void finishedDownAfterReadChapterModel(const std::shared_ptr<VZChapterModel>&) override { }

    QStringList progress;
    QList<std::shared_ptr<VZChapterModel>> progressChapters;
    QList<std::shared_ptr<VZChapterModel>> finished;
};

// Reads a whole file for byte comparison; a file that cannot be opened yields an empty array.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QJsonObject json(QString text, const QString& base)
{
    text.replace("{base}", base).replace('`', '"');
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject())
        qFatal("bad JSON: %s", qPrintable(text));
    return doc.object();
}

}

class tst_chapter_download : public QObject {
    Q_OBJECT

    TestHome home;
    // Serves the routes added in initTestCase and by single tests; its request log is read in
    // eachImageCarriesItsOwnReferer.
    fixture::Server server;

    // Installs one source with this content column, as the only installed source.
    void install(qint64 id, const QString& contentColumn, const QString& headers = "{}")
    {
        // The folder is removed first so the new source.json is the only file in it, whatever an
        // earlier test installed.
        const QString folder = KSFolders::documentsPath() + "/UserImportJson";
        QDir(folder).removeRecursively();
        QJsonObject source { { "vzconfigId", id }, { "vzconfigName", "下载源" } };
        source.insert("vzcontent_Colum", json(contentColumn, server.baseUrl()));
        source.insert("vzreqHeader", json(headers, server.baseUrl()));
        QVERIFY(!fixture::writeSourceFile(folder, "source.json", source).isEmpty());
        // The stored VZDefault_GetVzConfigArr value is set to 0 before the lookup; the verify
        // fails the test when VZCommon::VZ_Class_GetOneServer finds no source with this id.
        KSUserDefaults::standard().setInteger(VZDefault_GetVzConfigArr, 0);
        QVERIFY(VZCommon::VZ_Class_GetOneServer(id));
    }

    // Builds a chapter ready to download: a path beginning with '/' is resolved against the
    // fixture server, a full address is kept, and vzload_State starts at 1. After the download the
    // tests read 2 as whole, 1 as an image missing and 0 as no image address found.
    std::shared_ptr<VZChapterModel> chapter(
        qint64 id, const QString& title, const QString& name, const QString& url)
    {
        auto c = std::make_shared<VZChapterModel>();
        c->vzclassId = id;
        c->vz_comicName = title;
        c->vzchapter_Name = name;
        c->vzchapter_Url = url.startsWith('/') ? server.url(url) : url;
        c->vzload_State = 1;
        return c;
    }

    // Absolute path under the documents folder; vz_filedUrl is stored relative to it, such as
    // "Download/12/标题/第1话".
    static QString documents(const QString& relative) { return KSFolders::documentsPath() + '/' + relative; }

    // Installs a source whose chapters list their images in JSON and starts downloading the
    // chapter at listPath.
    std::shared_ptr<VZChapterModel> downloadListed(
        qint64 id, const QString& title, const QString& name, const QString& listPath)
    {
        // The column requests the chapter address and reads the image addresses from the "images"
        // array of the JSON answer, the shape every .json route in this file serves.
        install(id,
            "{`vzrequest_Yes`: true, `vzresponNodeUrlArr`: [`images`], `vzparser`: {`vzparserType`: 15}}");
        auto c = chapter(id, title, name, listPath);
        VZNetWork::VZ_Class_DefaultNetWork()->VZ_Class_DownComicChapterModel(c, false);
        return c;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.isListening());
        // Three images that all exist in the fixture site, so a download stores 0001 to 0003.
        server.addRoute("/images.json", [this](const fixture::Request&) {
            fixture::Response r;
            r.contentType = "application/json";
            r.body = QStringLiteral(
                "{\"images\":[\"%1/content/img/1.jpg\",\"%1/content/img/2.jpg\",\"%1/content/img/3.jpg\"]}")
                         .arg(server.baseUrl())
                         .toUtf8();
            return r;
        });
        // The middle address names an image the site does not hold, so only the first and third
        // can be stored.
        server.addRoute("/broken.json", [this](const fixture::Request&) {
            fixture::Response r;
            r.contentType = "application/json";
            r.body = QStringLiteral("{\"images\":[\"%1/content/img/1.jpg\",\"%1/content/img/none.jpg\",\"%1/"
                                    "content/img/3.jpg\"]}")
                         .arg(server.baseUrl())
                         .toUtf8();
            return r;
        });
        // An empty list: the chapter has no image to fetch.
        server.addRoute(
            "/empty.json", fixture::Response { 200, "application/json", "{\"images\":[]}", {}, 0 });
    }

    void chapterLandsInItsFolder()
    {
        Watcher watcher;
        auto c = downloadListed(12, "标题", "第1话", "/images.json");
        // Waiting up to 15 s for the first finish and then 100 ms more lets a second finished call
        // for the same chapter show up in the count.
        QTRY_COMPARE_WITH_TIMEOUT(watcher.finished.size(), 1, 15000);
        QTest::qWait(100);
        QCOMPARE(watcher.finished.size(), 1);
        QCOMPARE(watcher.finished.first(), c);
        // One progress text per image, counting up to the list's size.
        QCOMPARE(watcher.progress, (QStringList { "1/3", "2/3", "3/3" }));
        QCOMPARE(watcher.progressChapters.first(), c);
        QCOMPARE(c->vzload_State, 2);
        // The folder is Download/<source id>/<title>/<chapter name>, relative to the documents
        // folder.
        QCOMPARE(c->vz_filedUrl, QStringLiteral("Download/12/标题/第1话"));
        const QString images = fixture::Server::sitesDir() + "/content/img/";
        // Image i is stored under the four-digit form of its position, byte for byte as served.
        for (int i = 1; i <= 3; ++i)
            QCOMPARE(fileBytes(documents(c->vz_filedUrl) + QString::asprintf("/%04d", i)),
                fileBytes(images + QString::number(i) + ".jpg"));
        // Hidden files are counted too, so a whole chapter must leave no .missing note behind.
        QCOMPARE(QDir(documents(c->vz_filedUrl)).entryList(QDir::Files | QDir::Hidden).size(), 3);
    }

    void failedImageLeavesTheChapterUnfinished()
    {
        Watcher watcher;
        auto c = downloadListed(13, "标题", "第2话", "/broken.json");
        QTRY_COMPARE_WITH_TIMEOUT(watcher.finished.size(), 1, 15000);
        // A failed image still advances the progress count, so the texts reach 3/3.
        QCOMPARE(watcher.progress.size(), 3);
        QCOMPARE(watcher.progress.last(), QStringLiteral("3/3"));
        // State stays 1, so the chapter is not taken as downloaded.
        QCOMPARE(c->vzload_State, 1);
        const QDir folder(documents(c->vz_filedUrl));
        // Beside the images stored, a note of how many are missing.
        QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden), (QStringList { ".missing", "0001", "0003" }));
        // The note reads back as one missing image; the third image keeps its own number 0003
        // rather than moving up into the gap.
        QCOMPARE(VZChapterFileDownload::missingImages(folder.path()), qint64(1));
    }

    // Downloaded again, a chapter whose image failed the first time ends whole, without the note.
    void chapterWholeOnASecondTryDropsItsNote()
    {
        // The counter lives in a shared atomic so every copy of the handler sees the same count:
        // the first request for /once.jpg gets 403, every later one the bytes of 2.jpg.
        auto asked = std::make_shared<std::atomic<int>>(0);
        server.addRoute("/once.jpg", [asked](const fixture::Request&) {
            if (asked->fetch_add(1) == 0)
                return fixture::Response { 403, "text/plain", "forbidden", {}, 0 };
            return fixture::Response { 200, "image/jpeg",
                fileBytes(fixture::Server::sitesDir() + "/content/img/2.jpg"), {}, 0 };
        });
        server.addRoute("/once.json", [this](const fixture::Request&) {
            const QString body = QStringLiteral("{\"images\":[\"%1/content/img/1.jpg\",\"%1/once.jpg\"]}");
            return fixture::Response { 200, "application/json", body.arg(server.baseUrl()).toUtf8(), {}, 0 };
        });
        // Two downloads of the same chapter into the same folder: the first ends with state 1 and
        // a note of one missing image, the second with state 2, and missingImages then answers -1
        // because the note is gone.
        for (const qint64 state : { 1, 2 }) {
            Watcher watcher;
            auto c = downloadListed(19, "标题", "一次", "/once.json");
            QTRY_COMPARE_WITH_TIMEOUT(watcher.finished.size(), 1, 15000);
            QCOMPARE(c->vzload_State, state);
            QCOMPARE(
                VZChapterFileDownload::missingImages(documents(c->vz_filedUrl)), qint64(state == 1 ? 1 : -1));
        }
        // Only the two images remain: the second run stored 0002 and removed the .missing note.
        QCOMPARE(QDir(documents("Download/19/标题/一次")).entryList(QDir::Files | QDir::Hidden),
            (QStringList { "0001", "0002" }));
    }

    // A note is read only as a number of images.
    void missingNoteIsReadAsANumber_data()
    {
        QTest::addColumn<QByteArray>("note");
        QTest::addColumn<qint64>("missing");
        QTest::newRow("count") << QByteArray("3") << qint64(3);
        // A trailing line end is accepted.
        QTest::newRow("with a line end") << QByteArray("12\n") << qint64(12);
        // Only a positive count is a note; zero, negative, non-numeric, over-long and absent notes
        // all read as -1.
        QTest::newRow("zero") << QByteArray("0") << qint64(-1);
        QTest::newRow("negative") << QByteArray("-4") << qint64(-1);
        QTest::newRow("not a number") << QByteArray("many") << qint64(-1);
        // Sixty-four nines cannot fit in a qint64.
        QTest::newRow("too long") << QByteArray(64, '9') << qint64(-1);
        QTest::newRow("no note") << QByteArray() << qint64(-1);
    }
    void missingNoteIsReadAsANumber()
    {
        QFETCH(QByteArray, note);
        // Each row starts from a freshly made empty folder, so a note written by an earlier row
        // never carries over.
        const QString folder = documents("Download/20/标题/注");
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        // The "no note" row passes a null array, so no note file is written at all.
        if (!note.isNull()) {
            QFile file(folder + '/' + VZChapterFileDownload::missingNoteName());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(note);
        }
        // QTEST compares the answer with the row's "missing" column.
        QTEST(VZChapterFileDownload::missingImages(folder), "missing");
    }

    // A chapter of slow images takes longer than the idle time-out in all, yet each image
    // keeps answering: every one is stored.
    void slowChapterDownloadsWhole()
    {
        constexpr int kImages = 100;
        const QByteArray picture = fileBytes(fixture::Server::sitesDir() + "/content/img/1.jpg");
        QStringList addresses;
        for (int i = 1; i <= kImages; ++i) {
            const QByteArray path = "/slow/" + QByteArray::number(i) + ".jpg";
            // Every image route answers after the Response's delay of 1000 ms, all with the same
            // bytes.
            server.addRoute(path, fixture::Response { 200, "image/jpeg", picture, {}, 1000 });
            // Addresses are quoted here and joined with commas into the JSON array served at
            // /slow.json.
            addresses << '"' + server.url(QString::fromLatin1(path)) + '"';
        }
        server.addRoute("/slow.json",
            fixture::Response {
                200, "application/json", "{\"images\":[" + addresses.join(',').toUtf8() + "]}", {}, 0 });
        Watcher watcher;
        auto c = downloadListed(18, "标题", "慢", "/slow.json");
        // The wait is 180 s to cover all 100 delayed images.
        QTRY_COMPARE_WITH_TIMEOUT(watcher.finished.size(), 1, 180000);
        QCOMPARE(c->vzload_State, 2);
        QCOMPARE(QDir(documents(c->vz_filedUrl)).entryList(QDir::Files).size(), kImages);
    }

    void noImageAddressEndsAtOnce()
    {
        Watcher watcher;
        auto c = downloadListed(14, "标题", "第3话", "/empty.json");
        // QTRY_COMPARE's default time-out is enough here: the finish comes without any image
        // request.
        QTRY_COMPARE(watcher.finished.size(), 1);
        // State 0 sets this case apart from 1, which means an image failed; no progress text is
        // sent either.
        QCOMPARE(c->vzload_State, 0);
        QVERIFY(watcher.progress.isEmpty());
    }

    void hostileNamesStayInsideTheSourceFolder_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        // Titles and names that could climb out of or split the folder path, plus empty ones.
        QTest::newRow("dot dot") << ".."
                                 << "..";
        QTest::newRow("slashes") << "a/b"
                                 << "../../x";
        QTest::newRow("empty") << ""
                               << "";
    }
    void hostileNamesStayInsideTheSourceFolder()
    {
        QFETCH(QString, title);
        QFETCH(QString, name);
        Watcher watcher;
        auto c = downloadListed(15, title, name, "/images.json");
        QTRY_COMPARE_WITH_TIMEOUT(watcher.finished.size(), 1, 15000);
        QCOMPARE(c->vzload_State, 2);
        const QString sourceFolder = documents("Download/15");
        const QString folder = documents(c->vz_filedUrl);
        // Whatever the names, the folder must lie under Download/15.
        QVERIFY2(VZPathIsInside(folder, sourceFolder), qPrintable(folder));
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 3);
        // Exactly three slashes means title and name each became a single path part:
        // Download/15/<title>/<name>.
        QCOMPARE(c->vz_filedUrl.count('/'), 3);
    }

    void modes_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("chapterUrl");
        QTest::addColumn<QStringList>("images");
        // The column fragments below are combined per row to check which mode wins when several
        // mode flags are set together.
        const QString request = "`vzrequest_Yes`: true, `vzresponNodeUrlArr`: [`images`]";
        const QString noRequest = "`vznoRequest_Yes`: true, `vzprefix_Url`: `{base}/content/img/`";
        const QString pageText = "`vzstring_Yes`: true, `vzprefix_Url`: `{base}/content/img`";
        const QString pageTextRules = "`vzimg_Url`: \"//div[@id='list']\", `vzseparate_Str`: `,`";
        const QString walk
            = "`vzstringOne_Yes`: true, `vzprefix_Url`: `{base}`, `vzNextPrefix_Url`: `{base}/content/walk/`";
        const QString walkRules
            = "`vzimg_Url`: \"//img[@id='pic']/@src\", `vzNextchapterUrl`: \"//a[@id='next']/@href\", "
              "`vzseparate_Str`: `_`, `vzstart_Num`: `@@1`";
        // The expected images 1 and 2 match the chapter's vzstart_Num and vzend_Num, not the
        // three-entry JSON list.
        QTest::newRow("without request wins over all")
            << "{" + noRequest + ", " + request + ", `vzstring_Yes`: true, `vzparser`: {`vzparserType`: 15}}"
            << "/images.json" << QStringList { "1", "2" };
        // With the request flag set, all three images come from the JSON list and the page-text
        // rules are not used.
        QTest::newRow("request wins over page text")
            << "{" + request + ", " + pageText + ", `vzparser`: {`vzparserType`: 15, " + pageTextRules + "}}"
            << "/images.json" << QStringList { "1", "2", "3" };
        // The list text has empty entries and a trailing separator: they name no image.
        QTest::newRow("page text wins over one image per page")
            << "{" + pageText + ", `vzstringOne_Yes`: true, `vzparser`: {" + pageTextRules + "}}"
            << "/content/pagetext.html" << QStringList { "1", "2" };
        QTest::newRow("walk ending at a next address without the separator")
            << "{" + walk + ", `vzparser`: {`vzparserType`: 11, " + walkRules + "}}"
            << "/content/walk/1.html" << QStringList { "1", "2", "3" };
        // Here the page count read through vzend_Num gives four images, where the row above stops
        // at three.
        QTest::newRow("walk counted by the page's last number")
            << "{" + walk + ", `vzparser`: {`vzparserType`: 0, `vzend_Num`: \"//span[@id='four']\", "
                + walkRules + "}}"
            << "/content/walk/1.html" << QStringList { "1", "2", "3", "4" };
    }
    void modes()
    {
        QFETCH(QString, column);
        QFETCH(QString, chapterUrl);
        QFETCH(QStringList, images);
        install(16, column);
        Watcher watcher;
        // The chapter name is the row tag, so each row downloads into its own folder.
        auto c = chapter(16, "模式", QTest::currentDataTag(), chapterUrl);
        // Start 1, end 2 and rule "$$.jpg" are set on every row, whichever mode it tests.
        c->vzstart_Num = 1;
        c->vzend_Num = 2;
        c->vzrule = "$$.jpg";
        VZNetWork::VZ_Class_DefaultNetWork()->VZ_Class_DownComicChapterModel(c, false);
        QTRY_COMPARE_WITH_TIMEOUT(watcher.finished.size(), 1, 15000);
        QCOMPARE(c->vzload_State, 2);
        const QString source = fixture::Server::sitesDir() + "/content/img/";
        // Images are compared by position: stored file i+1 against the row's i-th expected image.
        for (int i = 0; i < images.size(); ++i)
            QCOMPARE(fileBytes(documents(c->vz_filedUrl) + QString::asprintf("/%04d", i + 1)),
                fileBytes(source + images.at(i) + ".jpg"));
        QCOMPARE(QDir(documents(c->vz_filedUrl)).entryList(QDir::Files).size(), images.size());
    }

    void eachImageCarriesItsOwnReferer_data()
    {
        QTest::addColumn<int>("referIs");
        QTest::addColumn<QString>("expected");
        // vzreferIsYes picks the Referer: 1 the column's vzrefer, 2 the chapter address, 0 the
        // Referer from the source's own headers.
        QTest::newRow("the column's referer") << 1 << "http://ref.example/";
        QTest::newRow("the chapter address") << 2 << "CHAPTER";
        QTest::newRow("none beyond the source's") << 0 << "http://source.example/";
    }
    void eachImageCarriesItsOwnReferer()
    {
        QFETCH(int, referIs);
        QFETCH(QString, expected);
        install(17,
            QString("{`vzrequest_Yes`: true, `vzresponNodeUrlArr`: [`images`], `vzreferIsYes`: %1, "
                    "`vzrefer`: `http://ref.example/`, `vzparser`: {`vzparserType`: 15}}")
                .arg(referIs),
            "{`Referer`: `http://source.example/`, `X-Source`: `17`}");
        Watcher watcher;
        auto c = chapter(17, "来源", QTest::currentDataTag(), "/images.json");
        // The log is cleared before the download, so only this row's requests are checked.
        server.clearRequests();
        VZNetWork::VZ_Class_DefaultNetWork()->VZ_Class_DownComicChapterModel(c, false);
        QTRY_COMPARE_WITH_TIMEOUT(watcher.finished.size(), 1, 15000);
        int images = 0;
        for (const auto& r : server.requests()) {
            // Only image requests are checked; the list request is skipped.
            if (!r.path.startsWith("/content/img/"))
                continue;
            ++images;
            QCOMPARE(
                QString::fromUtf8(r.header("Referer")), expected == "CHAPTER" ? c->vzchapter_Url : expected);
            // The source header X-Source goes with every image whichever Referer is chosen.
            QCOMPARE(r.header("X-Source"), QByteArray("17"));
        }
        // All three images were requested.
        QCOMPARE(images, 3);
    }

    void numberedFileNames()
    {
        // Names are the position padded to four digits; numbers past 9999 keep all their digits
        // rather than being cut.
        QCOMPARE(VZChapterFileDownload::fileName(1), QStringLiteral("0001"));
        QCOMPARE(VZChapterFileDownload::fileName(9999), QStringLiteral("9999"));
        QCOMPARE(VZChapterFileDownload::fileName(10000), QStringLiteral("10000"));
    }
};

QTEST_GUILESS_MAIN(tst_chapter_download)
#include "tst_chapter_download.moc"
