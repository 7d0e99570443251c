/*
 * Tests importing a source collection from a web address. The import fetches a repository folder
 * page, picks the archive links from its listing, downloads an archive, unpacks it and installs
 * its sources as the DownJson collection. The pure helpers (link picking, address encoding, page
 * headers, choosing the collection folder) are checked with data rows. The whole flow runs against
 * a local fixture server whose routes each test sets. init gives every test a fresh home and reset
 * defaults, with the repository origin pointed at the server, and runImport waits for the single
 * completion callback.
 */
#include "FixtureServer.h"
#include "HeldRoute.h"
#include "SourceCollection.h"
#include "SourceFixtures.h"
#include "TestHome.h"
#include "TestScreens.h"
#include "TestZip.h"
#include "screenbase/VZPrompts.h"

#include "data/VZCommon.h"
#include "data/VZDefaults.h"
#include "data/VZSourceCollection.h"
#include "data/VZSourceFile.h"
#include "library/VZSetVC.h"
#include "library/sources/VZImportYuan.h"
#include "screenbase/VZRouter.h"
#include "shell/VZAppRouter.h"
#include "shell/VZOpenFileImport.h"
#include "store/KSFolders.h"
#include "store/KSUserDefaults.h"
#include "ui/KSAlertController.h"
#include "ui/KSStatusOverlay.h"
#include "ui/KSWindow.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace {

// Path of the folder page that most tests import from. No test here adds a route for it, so the
// fixture server answers it as it stands.
const QByteArray kFolderPage = "/repo/kestrelle/sources/tree/master/sources.html";
// Raw path of the collection archive. zipLinks turns a file view's "blob" segment into "raw", and
// serveArchive swaps the response at this path between imports.
const QByteArray kArchive = "/repo/kestrelle/sources/raw/master/sources/collection.zip";

// One import's result as its callback reports it. done stays false until the callback runs, so a
// timed-out wait leaves done false and the caller's checks fail.
struct Outcome {
    bool done = false;
    bool success = false;
    QString text;
};

// Everything below a folder with the contents' digests: equal listings mean nothing changed.
QStringList snapshot(const QString& folder)
{
    // Each line is the path relative to the folder, a space, then the SHA-1 hex of the file's
    // bytes, or "dir" for folders and for files that cannot be opened.
    QStringList lines;
    // Hidden and System entries are listed too, so a dot file left behind by a failed import also
    // changes the listing.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        const QByteArray digest = it.fileInfo().isFile() && file.open(QIODevice::ReadOnly)
            ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex()
            : QByteArray("dir");
        lines << QDir(folder).relativeFilePath(path) + QLatin1Char(' ') + QString::fromLatin1(digest);
    }
    // Sorting removes any dependence on iteration order: two snapshots are equal exactly when the
    // tree holds the same paths with the same contents.
    lines.sort();
    return lines;
}

} // namespace

// QTest runs each private slot as a test, with init before it and cleanup after it. The server
// lives for the whole run; the home and the recorded progress last for one test.
class ImportByAddressTest : public QObject {
    Q_OBJECT

private:
    // Created in init and destroyed in cleanup, so no files carry over from one test to the next.
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<fixture::Server> m_server;
    // (index, count) pairs reported while a collection unpacks, cleared in init. Three sources
    // give {1,3}, {2,3}, {3,3}.
    QList<QPair<int, int>> m_progress;
    // Collections install as the application installs them, with the unpacking progress kept.
    VZRouter m_router { [this] {
        VZRoutes routes;
        // The route hands the install to VZOpenFileImport::replaceDownJson and wraps its progress
        // callback, so the pairs can be checked after the import.
        routes.installCollection = [this](const QString& folder, const QString& documents,
                                       const std::function<void(int, int)>& progress, QString* error) {
            return VZOpenFileImport::replaceDownJson(
                folder, documents,
                [this, progress](int index, int count) {
                    // Each pair is recorded before it is forwarded, so the recorded order matches
                    // the order in which the install reported progress.
                    m_progress << qMakePair(index, count);
                    progress(index, count);
                },
                error);
        };
        return routes;
    }() };

    // Folder that holds the installed collection. The failure tests snapshot it before and after
    // to prove it was left unchanged.
    QString downJson() const { return KSFolders::documentsPath() + QStringLiteral("/DownJson"); }

    // isShow controls whether the import drives the status overlay. silentImportShowsNothing
    // passes false and expects the overlay text unchanged.
    Outcome runImport(const QString& url, bool isShow = true)
    {
        Outcome outcome;
        VZImportYuan::shared()->VZ_Class_GetImportYuanUrl(
            url, isShow, [&outcome](bool success, const QString& text) {
                // Inside the lambda a failing QVERIFY records the failure and returns only from
                // the lambda, so a second callback marks the test failed.
                QVERIFY(!outcome.done); // exactly once
                outcome = { true, success, text };
            });
        // On a timeout only a warning is logged. outcome.done stays false, and the caller's checks
        // on done or success then fail.
        if (!QTest::qWaitFor([&] { return outcome.done; }, 20000))
            qWarning("the import did not complete");
        QCoreApplication::processEvents(); // overlay updates posted from workers
        return outcome;
    }

    void serveArchive(const QByteArray& bytes, int status = 200)
    {
        // Any earlier response at the path is removed before the new one is added, so a test can
        // serve a different archive after installGoodCollection.
        m_server->removeRoute(kArchive);
        fixture::Response response;
        // The status lets a row answer with a valid archive body but a 404 or 206 code.
        response.status = status;
        response.contentType = "application/zip";
        response.body = bytes;
        m_server->addRoute(kArchive, response);
    }

    // Installs three sample sources with ids 1 to 3 from the folder "sources". Tests that expect a
    // failing import to leave things alone use this as their baseline.
    void installGoodCollection()
    {
        serveArchive(fixture::zipBytes(
            fixture::collectionEntries(QStringLiteral("sources"), fixture::sampleSources(3, 1))));
        const Outcome outcome = runImport(m_server->url(QString::fromLatin1(kFolderPage)));
        QVERIFY(outcome.success);
    }

private slots:
    void initTestCase()
    {
        // One server serves the whole run. If it is not listening, initTestCase fails and QTest
        // runs no tests.
        m_server = std::make_unique<fixture::Server>();
        QVERIFY(m_server->isListening());
    }

    void cleanupTestCase() { m_server.reset(); }

    void init()
    {
        m_home = std::make_unique<TestHome>();
        // Defaults are reset before the origin key is written, so the origin set below survives
        // the reset.
        KSUserDefaults::resetStandard();
        // Recorded requests are cleared so the tests that count requests see only their own.
        m_server->clearRequests();
        // Pointing the repository origin at the server makes its pages count as the repository
        // site. Per pageHeaders, only such pages get browser-like headers.
        KSUserDefaults::standard().setString(VZImportYuan::RepositoryOriginKey, m_server->baseUrl());
        m_progress.clear();
    }

    void cleanup() { m_home.reset(); }

    void zipLinks_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("links");
        const QString origin = QStringLiteral("https://code.example");
        // Wraps items in a listing marked data-branch='master'. The branch row puts its entries
        // outside such a listing and gets nothing.
        auto entries = [](const QString& items) {
            return QStringLiteral("<html><body><div data-branch='master'>%1</div></body></html>").arg(items);
        };
        // An href of a file view becomes the origin plus the same path with "blob" replaced by
        // "raw".
        QTest::newRow("one archive, blob made raw")
            << entries(QStringLiteral("<div><a href='/u/r/blob/master/s/a.zip'>a</a></div>"))
            << QStringList { origin + QStringLiteral("/u/r/raw/master/s/a.zip") };
        // Folders and non-archive files are skipped, and archives keep the page's order: b before
        // a.
        QTest::newRow("archives after other entries, in page order")
            << entries(QStringLiteral("<div><a href='/u/r/tree/master/s/x'>x</a></div>"
                                      "<div><a href='/u/r/blob/master/s/readme.md'>r</a></div>"
                                      "<div><a href='/u/r/blob/master/s/b.zip'>b</a></div>"
                                      "<div><a href='/u/r/blob/master/s/a.zip'>a</a></div>"))
            << QStringList { origin + QStringLiteral("/u/r/raw/master/s/b.zip"),
                   origin + QStringLiteral("/u/r/raw/master/s/a.zip") };
        // Only an entry's first link is read, so an archive named in a second link is not found.
        QTest::newRow("only the first link of an entry counts")
            << entries(QStringLiteral("<div><a href='/u/r/blob/master/s/readme.md'>r</a>"
                                      "<a href='/u/r/blob/master/s/hidden.zip'>h</a></div>"))
            << QStringList();
        // Only the file view's own "blob" segment, the one after owner and repository, turns into
        // "raw". Other "blob" segments stay as written.
        QTest::newRow("only the file view's blob, not the owner's, repository's or folder's")
            << entries(QStringLiteral("<div><a href='/blob/blobfish/blob/master/blob/a.zip'>a</a></div>"))
            << QStringList { origin + QStringLiteral("/blob/blobfish/raw/master/blob/a.zip") };
        QTest::newRow("entries of another branch are ignored")
            << QStringLiteral("<div data-branch='dev'><div><a href='/u/r/blob/dev/a.zip'>a</a></div></div>")
            << QStringList();
        // The path must end in ".zip"; a query after it rules the link out.
        QTest::newRow("zip not at the end is not an archive")
            << entries(QStringLiteral("<div><a href='/u/r/blob/master/a.zip?x=1'>a</a></div>"))
            << QStringList();
        QTest::newRow("entry without link")
            << entries(QStringLiteral("<div><span>a.zip</span></div>")) << QStringList();
        QTest::newRow("no folder listing")
            << QStringLiteral("<html><body><p>nothing</p></body></html>") << QStringList();
        // Input that is not HTML gives an empty list rather than an error.
        QTest::newRow("not html at all") << QStringLiteral("{\"a\":1}") << QStringList();
    }

    void zipLinks()
    {
        QFETCH(QString, page);
        QFETCH(QStringList, links);
        // The origin is the prefix put in front of each root-relative href.
        QCOMPARE(VZImportYuan::zipLinks(page, QStringLiteral("https://code.example")), links);
    }

    void requestAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QByteArray>("sent");
        // Existing escapes pass through as written, with uppercase hex.
        QTest::newRow("escapes kept") << "http://127.0.0.1/u/%E6%BA%90/tree/master/s"
                                      << QByteArray("http://127.0.0.1/u/%E6%BA%90/tree/master/s");
        // Raw non-ASCII characters and spaces are percent-encoded. The result equals the copied
        // form in the row above.
        QTest::newRow("typed characters encoded")
            << "http://127.0.0.1/u/源/tree/master/s x"
            << QByteArray("http://127.0.0.1/u/%E6%BA%90/tree/master/s%20x");
        // A lowercase escape is kept but its hex is uppercased, and the typed character beside it
        // is encoded after it.
        QTest::newRow("escape beside a typed character")
            << "http://127.0.0.1/%e6源" << QByteArray("http://127.0.0.1/%E6%E6%BA%90");
        // A '%' without two hex digits after it becomes %25: "50%" gives "50%25", "%zz" gives
        // "%25zz" and a trailing "%4" gives "%254".
        QTest::newRow("a percent that starts no escape")
            << "http://127.0.0.1/50%/%zz%4" << QByteArray("http://127.0.0.1/50%25/%25zz%254");
        // The query is sent exactly as typed, escapes included.
        QTest::newRow("query as written")
            << "http://127.0.0.1/p?a=1&b=%20" << QByteArray("http://127.0.0.1/p?a=1&b=%20");
    }

    void requestAddress()
    {
        QFETCH(QString, address);
        QFETCH(QByteArray, sent);
        // toEncoded gives the exact bytes that go on the wire, so the comparison covers letter
        // case and every escape.
        QCOMPARE(VZImportYuan::requestAddress(address).toEncoded(), sent);
    }

    // A repository whose owner holds "blob", at an address with escapes, typed or copied.
    void importsFromAnAddressWithEscapes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("copied from a browser") << "/blobfish/%E6%BA%90/tree/master/sources";
        QTest::newRow("typed") << "/blobfish/源/tree/master/sources";
    }

    void importsFromAnAddressWithEscapes()
    {
        QFETCH(QString, path);
        // Routes match the encoded target. Both rows must therefore reach these escaped paths for
        // the import to succeed.
        const QByteArray page = "/blobfish/%E6%BA%90/tree/master/sources";
        const QByteArray archive = "/blobfish/%E6%BA%90/raw/master/sources/collection.zip";
        fixture::Response folder;
        folder.body = "<html><body><div data-branch='master'><div>"
                      "<a href='/blobfish/%E6%BA%90/blob/master/sources/collection.zip'>collection.zip</a>"
                      "</div></div></body></html>";
        m_server->addRoute(page, folder);
        fixture::Response zip;
        zip.contentType = "application/zip";
        zip.body = fixture::zipBytes(fixture::collectionEntries("sources", fixture::sampleSources(2, 30)));
        m_server->addRoute(archive, zip);

        const Outcome outcome = runImport(m_server->baseUrl() + path);

        // Routes are removed before any check, so a failing check cannot leave them behind for
        // later tests.
        m_server->removeRoute(page);
        m_server->removeRoute(archive);
        QVERIFY(outcome.success);
        const QList<fixture::Request> requests = m_server->requests();
        // Exactly two requests, the page and then the archive, both at the escaped targets: the
        // typed address was encoded to the copied one.
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(0).target, page);
        QCOMPARE(requests.at(1).target, archive);
        // sampleSources(2, 30) numbers its sources from 30, so ids 30 and 31 are installed.
        QCOMPARE(fixture::installedIds(), QList<qint64>({ 30, 31 }));
    }

    void pageHeaders_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("browserLike");
        QTest::newRow("repository site") << QStringLiteral("https://code.example/u/r/tree/master/s") << true;
        QTest::newRow("another site") << QStringLiteral("https://other.example/u/r") << false;
        // The host must equal the origin's host. A host that merely starts with it gets no
        // browser-like headers.
        QTest::newRow("origin only as a prefix of the host")
            << QStringLiteral("https://code.example.evil/u") << false;
    }

    void pageHeaders()
    {
        QFETCH(QString, address);
        QFETCH(bool, browserLike);
        const VZRequestHeaders headers
            = VZImportYuan::pageHeaders(address, QStringLiteral("https://code.example"));
        // A non-empty header list marks a browser-like request. Only rows on the origin's host
        // expect one.
        QCOMPARE(!headers.isEmpty(), browserLike);
        // Whatever the row, no header may be Accept-Encoding in any letter case.
        for (const auto& header : headers)
            QVERIFY(header.first.compare("Accept-Encoding", Qt::CaseInsensitive) != 0);
    }

    void collectionFolder_data()
    {
        QTest::addColumn<QStringList>("paths"); // "x/" makes a folder
        QTest::addColumn<QString>("chosen"); // relative to the root; "." the root; "" none
        // One folder holding all the files is chosen as the collection.
        QTest::newRow("single folder") << QStringList { "rules/a.json", "rules/b.json" } << "rules";
        QTest::newRow("mac resource folder and dot files ignored")
            << QStringList { "__MACOSX/rules/._a.json", ".DS_Store", "rules/a.json" } << "rules";
        // Loose files, a file beside a folder, or several folders all make the root the
        // collection.
        QTest::newRow("files at the top level mean the root") << QStringList { "a.json", "b.json" } << ".";
        QTest::newRow("a file beside a folder means the root")
            << QStringList { "a.json", "rules/b.json" } << ".";
        QTest::newRow("several folders mean the root") << QStringList { "one/a.json", "two/b.json" } << ".";
        // With nothing usable inside, no folder is chosen and an error is set.
        QTest::newRow("empty archive") << QStringList {} << "";
        QTest::newRow("only ignored entries") << QStringList { "__MACOSX/x", ".hidden" } << "";
        // A single folder is chosen even when it is empty; checking for sources is left to the
        // install.
        QTest::newRow("empty single folder") << QStringList { "rules/" } << "rules";
    }

    void collectionFolder()
    {
        QFETCH(QStringList, paths);
        QFETCH(QString, chosen);
        QTemporaryDir root;
        for (const QString& path : paths) {
            const QString full = root.filePath(path);
            // A trailing slash marks a folder row, so the directory is made and no file is
            // written.
            if (path.endsWith(QLatin1Char('/'))) {
                QVERIFY(QDir().mkpath(full));
                continue;
            }
            QVERIFY(QDir().mkpath(QFileInfo(full).path()));
            QFile file(full);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
        QString error;
        const QString folder = VZImportYuan::collectionFolder(root.path(), &error);
        // An empty expected value means failure, which must come with an error text.
        if (chosen.isEmpty()) {
            QVERIFY(folder.isEmpty());
            QVERIFY(!error.isEmpty());
        } else {
            // cleanPath on both sides, so "." joined to the root compares equal to the root
            // itself.
            QCOMPARE(QDir::cleanPath(folder), QDir::cleanPath(root.filePath(chosen)));
        }
    }

    void installsTheFirstArchiveOfTheFolderPage()
    {
        // Something installed before is replaced as a whole.
        fixture::writeSourceFile(
            downJson(), QStringLiteral("old.json"), VZConfigToJson(*fixture::sampleSource(99, "旧")));
        // After success the "had" key holds this value (checked below), so the import records the
        // shown update number.
        KSUserDefaults::standard().setInteger(VZDefault_SaveShowImportYuanUpdate, 4);
        fixture::Response older;
        older.contentType = "application/zip";
        older.body = fixture::zipBytes(fixture::collectionEntries("old", fixture::sampleSources(1, 50)));
        // An older archive is served as well, yet id 50 never shows among the installed ids: only
        // collection.zip is installed.
        m_server->addRoute("/repo/kestrelle/sources/raw/master/sources/older.zip", older);
        serveArchive(fixture::zipBytes(
            fixture::collectionEntries(QStringLiteral("sources"), fixture::sampleSources(3, 1))));
        // Taken before the import, so the recorded success time can be checked against it.
        const qint64 before = QDateTime::currentSecsSinceEpoch();

        const Outcome outcome = runImport(m_server->url(QString::fromLatin1(kFolderPage)));

        QVERIFY(outcome.success);
        // A successful import reports an empty text.
        QCOMPARE(outcome.text, QStringLiteral(""));
        // Entries keep their names percent-encoded as in an address query.
        QCOMPARE(QDir(downJson()).entryList(QDir::Files, QDir::Name),
            QStringList({ "%E6%BA%901.json", "%E6%BA%902.json", "%E6%BA%903.json" }));
        QCOMPARE(fixture::installedIds(), QList<qint64>({ 1, 2, 3 }));
        // One progress pair per installed source, in order, out of a total of three.
        QCOMPARE(m_progress, (QList<QPair<int, int>> { { 1, 3 }, { 2, 3 }, { 3, 3 } }));
        QCOMPARE(KSStatusOverlay::currentText(), VZImportYuan::kSucceeded);
        KSUserDefaults& defaults = KSUserDefaults::standard();
        // The success time is stamped during the import, so it is at least the time taken before
        // it.
        QVERIFY(defaults.integerForKey(VZDefault_SaveImportSuccTime) >= before);
        QCOMPARE(defaults.integerForKey(VZDefault_SaveHadImportYuanUpdate), 4);

        // The archive and its unpacked files are gone; nothing was written under its suggested name.
        QCOMPARE(
            QDir(KSFolders::cachesPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList());
        QVERIFY(!QFileInfo::exists(KSFolders::documentsPath() + QStringLiteral("/DownZip")));
    }

    void headersOnlyOnTheImportsOwnRequests()
    {
        installGoodCollection();
        const QList<fixture::Request> requests = m_server->requests();
        QCOMPARE(requests.size(), 2);
        // The first request is for the page and carries a browser-like User-Agent and
        // Accept-Language.
        const fixture::Request& page = requests.at(0);
        QCOMPARE(page.path, kFolderPage);
        QVERIFY(page.header("User-Agent").contains("Version/15.6 Safari"));
        QCOMPARE(page.header("Accept-Language"), QByteArray("zh-CN,zh-Hans;q=0.9"));
        // The second request is for the archive, without the page's browser-like values.
        const fixture::Request& archive = requests.at(1);
        QCOMPARE(archive.path, kArchive);
        QVERIFY(!archive.header("User-Agent").contains("Safari"));
        QVERIFY(archive.header("Accept-Language") != QByteArray("zh-CN,zh-Hans;q=0.9"));
    }

    void hostileOrBrokenArchiveLeavesTheCollection_data()
    {
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<int>("status");
        const auto good
            = fixture::collectionEntries(QStringLiteral("sources"), fixture::sampleSources(2, 10));
        // KESTRELLE_FIXTURES_DIR is a path macro the build defines for the prepared archives.
        const QString zips = QStringLiteral(KESTRELLE_FIXTURES_DIR "/zips/");
        auto file = [&](const char* name) {
            QFile f(zips + QLatin1String(name));
            // A fixture that cannot be read gives an empty body, which the check on a non-empty
            // archive rejects. A missing file is then never taken for a refused archive.
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        QTest::newRow("traversal") << file("dotdot.zip") << 200;
        QTest::newRow("absolute name") << file("absolute.zip") << 200;
        // Per its row name this entry is a link, placed beside two good sources.
        QTest::newRow("link") << fixture::zipBytes(
            good + QList<fixture::ZipEntry> { { "sources/passwd", "/etc/passwd", true } })
                              << 200;
        // A 20 MiB entry beside two good sources. The whole archive must be refused, not just that
        // entry.
        QTest::newRow("bomb") << fixture::zipBytes(
            good + QList<fixture::ZipEntry> { { "sources/big.json", QByteArray(20 * 1024 * 1024, '0') } })
                              << 200;
        QTest::newRow("not a zip") << file("not-a-zip.zip") << 200;
        // Only an ignored entry, so no collection folder can be chosen.
        QTest::newRow("no folder, nothing inside") << fixture::zipBytes({ { "__MACOSX/", {} } }) << 200;
        QTest::newRow("a folder without sources")
            << fixture::zipBytes({ { "sources/", {} }, { "sources/readme.txt", "hello" } }) << 200;
        // Both status rows carry a valid archive; the 404 and 206 answers alone must make the
        // import fail.
        QTest::newRow("archive answered 404") << fixture::zipBytes(good) << 404;
        QTest::newRow("archive answered 206") << fixture::zipBytes(good) << 206;
    }

    void hostileOrBrokenArchiveLeavesTheCollection()
    {
        QFETCH(QByteArray, archive);
        QFETCH(int, status);
        QVERIFY(!archive.isEmpty());
        installGoodCollection();
        const QStringList before = snapshot(downJson());
        // 7 marks an unchanged time; a successful install would overwrite it with the current
        // time.
        KSUserDefaults::standard().setInteger(VZDefault_SaveImportSuccTime, 7);

        serveArchive(archive, status);
        const Outcome outcome = runImport(m_server->url(QString::fromLatin1(kFolderPage)));

        QVERIFY(outcome.done);
        QVERIFY(!outcome.success);
        QCOMPARE(KSStatusOverlay::currentText(), VZImportYuan::kFailed);
        QCOMPARE(snapshot(downJson()), before);
        QCOMPARE(KSUserDefaults::standard().integerForKey(VZDefault_SaveImportSuccTime), 7);
        // Nothing may be created at this fixed path outside the application's folders.
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/kestrelle-evil")));
        // The caches folder ends empty even when the import fails.
        QCOMPARE(
            QDir(KSFolders::cachesPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList());
    }

    // A collection past the limits of one is refused with its reason, which the user reads in an
    // alert over the import screen; the installed collection stays.
    void collectionPastItsLimitsIsRefusedWithItsReason()
    {
        installGoodCollection();
        const QStringList before = snapshot(downJson());
        // A window stays shown for the whole test, so the alert has a screen to appear over. It
        // closes when shown goes out of scope.
        ShownScreen shown = showInWindow(new KSViewController);
        // One source more than VZSourceCollection::MaximumSources is over the limit on its own.
        serveArchive(fixture::zipBytes(fixture::collectionEntries(
            QStringLiteral("sources"), fixture::sampleSources(int(VZSourceCollection::MaximumSources) + 1))));

        const Outcome outcome = runImport(m_server->url(QString::fromLatin1(kFolderPage)));
        QVERIFY(outcome.done);
        QVERIFY(!outcome.success);
        QCOMPARE(KSStatusOverlay::currentText(), VZPrompts::kCollectionRefused);
        KSAlertController* alert = nullptr;
        // QTRY_VERIFY polls while events run, because the alert appears after the callback has
        // returned.
        QTRY_VERIFY(alert = qobject_cast<KSAlertController*>(VZPrompts::currentTopViewController()));
        QCOMPARE(alert->title(), VZPrompts::kCollectionRefused);
        // The expected message carries the cap of 2000 files.
        QCOMPARE(alert->message(), QStringLiteral("合集的文件多于 2000 个"));
        QCOMPARE(snapshot(downJson()), before);
    }

    // The user's own sources stay beside the new collection: one that fits alone but not beside
    // them is refused with its reason; they all stay in use.
    void collectionBesideTheUsersOwnSourcesIsRefused()
    {
        const QString documents = KSFolders::documentsPath();
        // Five own sources with ids 10000 to 10004. Odd ids go to UserImportJson and even ids to
        // UserCreateJson; a non-empty result from writeNamed marks a write that worked.
        for (const VZConfigPtr& own : fixture::sampleSources(5, 10000))
            QVERIFY(!VZSourceFile::writeNamed(
                *own, documents + (own->vzconfigId % 2 ? "/UserImportJson" : "/UserCreateJson"))
                         .isEmpty());
        ShownScreen shown = showInWindow(new KSViewController);
        // One below the cap fits alone, but with the five own sources it goes past the cap: 1999
        // plus 5 is 2004 against 2000.
        serveArchive(fixture::zipBytes(fixture::collectionEntries(
            QStringLiteral("sources"), fixture::sampleSources(int(VZSourceCollection::MaximumSources) - 1))));

        const Outcome outcome = runImport(m_server->url(QString::fromLatin1(kFolderPage)));
        QVERIFY(outcome.done);
        QVERIFY(!outcome.success);
        KSAlertController* alert = nullptr;
        QTRY_VERIFY(alert = qobject_cast<KSAlertController*>(VZPrompts::currentTopViewController()));
        QCOMPARE(alert->title(), VZPrompts::kCollectionRefused);
        QCOMPARE(alert->message(), QStringLiteral("合集的文件多于 2000 个（连同您自己的 5 个源）"));
        // Only the user's own sources remain in use. installedIds counts them too.
        QCOMPARE(fixture::installedIds(), QList<qint64>({ 10000, 10001, 10002, 10003, 10004 }));
    }

    // Files of an installed collection that are no source, or sources refused one by one, are
    // not installed in silence: the alert says how many were passed over.
    void passedOverFilesAreTold()
    {
        ShownScreen shown = showInWindow(new KSViewController);
        // A source whose name is 201 characters long. With readme.txt it makes up the two files
        // the alert must count as passed over.
        VZConfigPtr longName = fixture::sampleSource(9, QString(201, u'n'));
        serveArchive(
            fixture::zipBytes(fixture::collectionEntries(QStringLiteral("sources"), fixture::sampleSources(3))
                + QList<fixture::ZipEntry> { { "sources/readme.txt", "hello" },
                    { "sources/long.json", VZSourceFile::encode(*longName) } }));

        const Outcome outcome = runImport(m_server->url(QString::fromLatin1(kFolderPage)));
        // The import still succeeds: files that are passed over do not fail the import.
        QVERIFY(outcome.success);
        KSAlertController* alert = nullptr;
        QTRY_VERIFY(alert = qobject_cast<KSAlertController*>(VZPrompts::currentTopViewController()));
        QCOMPARE(alert->title(), VZSourceCollection::kPassedOverTitle);
        QVERIFY2(alert->message().startsWith(QStringLiteral("已导入 3 个源，2 个文件不是可用的源")),
            qPrintable(alert->message()));
        QCOMPARE(fixture::installedIds(), QList<qint64>({ 1, 2, 3 }));
    }

    // An archive that declares more than an archive may be is refused from its header: nothing
    // of it is read, whatever pace it comes at.
    void archiveDeclaredPastTheCapIsRefusedAtOnce()
    {
        installGoodCollection();
        const QStringList before = snapshot(downJson());
        m_server->removeRoute(kArchive);
        fixture::Response response;
        response.contentType = "application/zip";
        // One byte past kMaxArchiveBytes is enough for the archive to be refused from its declared
        // size.
        response.body = QByteArray(VZImportYuan::kMaxArchiveBytes + 1, 'z');
        // One piece, then silence far longer than the test waits.
        response.pieceBytes = 64 * 1024;
        // After the first 64 KiB piece the server waits 30 seconds, longer than runImport's
        // 20-second wait. Only a refusal from the declared size can end the import in time.
        response.pieceDelayMs = 30000;
        m_server->addRoute(kArchive, response);
        // A 120-second transfer timeout rules out the idle timeout as the cause of the failure. It
        // is set back to 15000 afterwards.
        VZImportYuan::shared()->setTransferTimeout(120000);
        const Outcome outcome = runImport(m_server->url(QString::fromLatin1(kFolderPage)));
        VZImportYuan::shared()->setTransferTimeout(15000);
        QVERIFY(outcome.done);
        QVERIFY(!outcome.success);
        QCOMPARE(snapshot(downJson()), before);
    }

    void failedPageRequests_data()
    {
        QTest::addColumn<QString>("address"); // "{}" is the server's origin
        QTest::addColumn<QString>("message");
        QTest::newRow("page not found") << "{}/repo/missing.html" << VZImportYuan::kAddressFailed;
        // Text that is no address fails the same way as a missing page.
        QTest::newRow("placeholder text") << "请输入源网络地址" << VZImportYuan::kAddressFailed;
        // A file address is refused with the same message as a failed page.
        QTest::newRow("not a web address") << "file:///etc/passwd" << VZImportYuan::kAddressFailed;
        // A page that the server answers but that has no archive link gives its own message.
        QTest::newRow("page without archive")
            << "{}/repo/kestrelle/sources/tree/master/empty.html" << VZImportYuan::kNoArchive;
    }

    void failedPageRequests()
    {
        QFETCH(QString, address);
        QFETCH(QString, message);
        // The "{}" marker in a row is replaced with the server's origin before the import starts.
        const Outcome outcome = runImport(address.replace(QStringLiteral("{}"), m_server->baseUrl()));
        QVERIFY(outcome.done);
        QVERIFY(!outcome.success);
        QCOMPARE(KSStatusOverlay::currentText(), message);
    }

    void pageThatTricklesEndsAtThePageDeadline()
    {
        // A byte at a time keeps the idle timer from ever firing; only the whole-page deadline ends it.
        m_server->addStreamRoute("/repo/trickle.html", "application/octet-stream",
            [](const std::function<bool(const QByteArray&)>& write) {
                // Up to 600 single bytes 100 ms apart, about a minute in all. The loop stops early
                // once write reports false.
                for (int i = 0; i < 600 && write("<"); ++i)
                    QThread::msleep(100);
            });
        // A one-second deadline for the whole page, far shorter than the trickle lasts.
        VZImportYuan::shared()->setPageDeadline(1000);
        const Outcome outcome = runImport(m_server->url(QStringLiteral("/repo/trickle.html")));
        // Set back to the session default, so later tests keep the normal deadline.
        VZImportYuan::shared()->setPageDeadline(VZHTTPSession::kDefaultAnswerDeadlineMs);
        QVERIFY(outcome.done);
        QVERIFY(!outcome.success);
        QCOMPARE(KSStatusOverlay::currentText(), VZImportYuan::kAddressFailed);
    }

    void silentImportShowsNothing()
    {
        serveArchive(fixture::zipBytes(
            fixture::collectionEntries(QStringLiteral("sources"), fixture::sampleSources(1, 1))));
        // The overlay is dismissed first, so the text compared afterwards is what the import
        // leaves shown.
        KSStatusOverlay::dismiss();
        const QString shownBefore = KSStatusOverlay::currentText();
        QVERIFY(runImport(m_server->url(QString::fromLatin1(kFolderPage)), false).success);
        QCOMPARE(KSStatusOverlay::currentText(), shownBefore);
        // A silent import still records its success time.
        QVERIFY(KSUserDefaults::standard().integerForKey(VZDefault_SaveImportSuccTime) > 0);
    }

    void oneImportAtATime()
    {
        serveArchive(fixture::zipBytes(
            fixture::collectionEntries(QStringLiteral("sources"), fixture::sampleSources(2, 1))));
        Outcome first, second;
        const QString url = m_server->url(QString::fromLatin1(kFolderPage));
        // Both imports start back to back with no wait between them, so the second arrives while
        // the first is still running.
        VZImportYuan::shared()->VZ_Class_GetImportYuanUrl(url, false, [&](bool ok, const QString& text) {
            first = { true, ok, text };
        });
        VZImportYuan::shared()->VZ_Class_GetImportYuanUrl(url, false, [&](bool ok, const QString& text) {
            second = { true, ok, text };
        });
        // Both callbacks must fire: the first import succeeds and the second is refused.
        QVERIFY(QTest::qWaitFor([&] { return first.done && second.done; }, 20000));
        QVERIFY(first.success);
        QVERIFY(!second.success);
        // The sources are installed once, by the first import.
        QCOMPARE(fixture::installedIds(), QList<qint64>({ 1, 2 }));
    }

    // While an archive downloads: another import says one is running, and clearing the caches
    // keeps the running import's files, so it still installs.
    void aRunningImportKeepsItsFilesAndSaysSo()
    {
        fixture::Response zip;
        zip.contentType = "application/zip";
        zip.body = fixture::zipBytes(
            fixture::collectionEntries(QStringLiteral("sources"), fixture::sampleSources(2, 40)));
        // The archive route holds its answer back until release and reports when the request has
        // arrived.
        fixture::HeldRoute archive(*m_server, kArchive, zip);
        QSignalSpy importing(VZImportYuan::shared(), &VZImportYuan::importingChanged);
        // An empty stray file in the caches folder shows below that clearing the caches ran.
        QFile stray(KSFolders::cachesPath() + QStringLiteral("/stray.jpg"));
        QVERIFY(stray.open(QIODevice::WriteOnly));
        stray.close();

        Outcome first;
        VZImportYuan::shared()->VZ_Class_GetImportYuanUrl(
            m_server->url(QString::fromLatin1(kFolderPage)), true, [&first](bool ok, const QString& text) {
                first = { true, ok, text };
            });
        // Once the archive request has arrived, the first import is certainly in the middle of its
        // download.
        QVERIFY(QTest::qWaitFor([&] { return archive.arrived(); }, 20000));
        // Exactly one importingChanged so far, the one emitted when the import started.
        QCOMPARE(importing.count(), 1);
        QVERIFY(VZImportYuan::shared()->isImporting());

        const Outcome second = runImport(m_server->url(QString::fromLatin1(kFolderPage)));
        QVERIFY(!second.success);
        // The second import is refused with the already-running message on the overlay.
        QCOMPARE(KSStatusOverlay::currentText(), VZImportYuan::kAlreadyRunning);

        VZSetVC settings;
        // Clearing the caches removes the stray file and shows its completion text, yet the
        // running import's work folder stays.
        settings.VZ_ClearFiledCache();
        QVERIFY(QTest::qWaitFor([&] { return !stray.exists(); }, 20000));
        QVERIFY(QTest::qWaitFor(
            [] { return KSStatusOverlay::currentText() == QStringLiteral("清理完成！"); }, 20000));
        QVERIFY(QFileInfo(VZImportYuan::workFolder()).isDir());

        // Releasing the held answer lets the first import finish its download and install.
        archive.release();
        QVERIFY(QTest::qWaitFor([&] { return first.done; }, 20000));
        QVERIFY(first.success);
        QCOMPARE(fixture::installedIds(), QList<qint64>({ 40, 41 }));
        // The second importingChanged carries false: the import has ended.
        QCOMPARE(importing.count(), 2);
        QCOMPARE(importing.at(1).at(0).toBool(), false);
        // The work folder is removed once the import has finished.
        QVERIFY(!QFileInfo::exists(VZImportYuan::workFolder()));
    }

    void startupReimportAndTheUpdatePromptUseTheImport()
    {
        // The shared prompts reach the import through the application's router.
        VZRouter::Override importing(&VZRoutes::importByAddress, VZAppRoutes().importByAddress);
        serveArchive(fixture::zipBytes(
            fixture::collectionEntries(QStringLiteral("sources"), fixture::sampleSources(2, 5))));
        KSUserDefaults& defaults = KSUserDefaults::standard();
        defaults.setString(VZDefault_DownImportUrl, m_server->url(QString::fromLatin1(kFolderPage)));
        // The last success time is set to three days (259200 seconds) ago. The wait below requires
        // the check to start an import from that.
        defaults.setInteger(VZDefault_SaveImportSuccTime, QDateTime::currentSecsSinceEpoch() - 259200);
        VZPrompts::checkImportTimeIsUpdate();
        // The wait ends when a fresh success time, within the last 100 seconds, shows that the
        // import ran.
        QVERIFY(QTest::qWaitFor(
            [] {
                return KSUserDefaults::standard().integerForKey(VZDefault_SaveImportSuccTime)
                    > QDateTime::currentSecsSinceEpoch() - 100;
            },
            20000));
        // The collection from the saved address is installed: ids 5 and 6.
        QCOMPARE(fixture::installedIds(), QList<qint64>({ 5, 6 }));
    }
};

// QTEST_MAIN creates the application object and runs every private slot as a test.
QTEST_MAIN(ImportByAddressTest)
#include "tst_import_by_address.moc"
