#include "SourceFixtures.h"
#include "TestHome.h"
#include "TestZip.h"
#include "data/VZDefaults.h"
#include "data/VZSourceCollection.h"
#include "shell/VZOpenFileImport.h"
#include "store/KSFolders.h"
#include "store/KSUserDefaults.h"

#include <QDir>
#include <QJsonArray>
#include <QTest>

#include <sqlite3.h>
#include <sys/stat.h>

namespace {

// Records what the import asks and shows; holds the pending answer of the replace question.
class FakeUI : public VZOpenFileImportUI {
public:
    QStringList questions, successes, errors, refusals;
    std::function<void(bool)> pending;

    void askReplace(const QString& title, std::function<void(bool)> answer) override
    {
        questions << title;
        pending = std::move(answer);
    }
    void showSuccess(const QString& text, double seconds) override
    {
        QCOMPARE(seconds, 1.5);
        successes << text;
    }
    void showError(const QString& text, double seconds) override
    {
        QCOMPARE(seconds, 1.5);
        errors << text;
    }
    void showRefusal(const QString& title, const QString& reason) override
    {
        refusals << title + ": " + reason;
    }
};

QString zipFixture(const QString& name)
{
    return QStringLiteral(KESTRELLE_FIXTURES_DIR "/zips/") + name;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// A database with table comicSQ holding one row named `name` (no table at all when name is null).
void makeDatabase(const QString& path, const QString& name)
{
    QFile::remove(path);
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    const QByteArray sql = name.isNull()
        ? QByteArray("CREATE TABLE other(x TEXT);")
        : ("CREATE TABLE comicSQ(vzcomic_Name TEXT); INSERT INTO comicSQ VALUES('" + name.toUtf8() + "');");
    QCOMPARE(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

QString storedName(const QString& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr)
        != SQLITE_OK) {
        sqlite3_close(db);
        return QString();
    }
    sqlite3_stmt* stmt = nullptr;
    QString name;
    if (sqlite3_prepare_v2(db, "SELECT vzcomic_Name FROM comicSQ", -1, &stmt, nullptr) == SQLITE_OK
        && sqlite3_step(stmt) == SQLITE_ROW)
        name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return name;
}

}

class tst_open_file_import : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    QString m_docs, m_inbox;

    // The handed-over file: a copy of source under name in the inbox.
    QUrl handOver(const QString& source, const QString& name)
    {
        const QString path = m_inbox + "/" + name;
        QFile::remove(path);
        [&] { QVERIFY(QFile::copy(source, path)); }();
        return QUrl::fromLocalFile(path);
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_docs = KSFolders::documentsPath();
        m_inbox = m_home->path() + "/Inbox";
        QDir().mkpath(m_inbox);
        KSUserDefaults::standard().setInteger(VZDefault_GetVzConfigArr, 1);
        writeFile(m_docs + "/DownJson/old.json", "old");
    }
    void cleanup() { m_home.reset(); }

    void archive_data()
    {
        QTest::addColumn<QString>("fixtureName");
        QTest::addColumn<QString>("receivedName");
        QTest::addColumn<QStringList>("downJson");
        const QStringList unchanged { "old.json" };
        const QStringList replaced { "%E6%BC%AB%E7%94%BB%20%E6%BA%90.json", "alpha.json", "beta.json" };
        QTest::newRow("folder named up to the first dash") << "sources.zip"
                                                           << "rules-new.zip" << replaced;
        QTest::newRow("folder named like the whole name") << "sources.zip"
                                                          << "rules.zip" << replaced;
        QTest::newRow("folder named like the archive") << "named-like-archive.zip"
                                                       << "rules-new.zip" << unchanged;
        QTest::newRow("empty folder") << "empty-folder.zip"
                                      << "rules-new.zip" << unchanged;
        QTest::newRow("dot-dot entry") << "dotdot.zip"
                                       << "rules-new.zip" << unchanged;
        QTest::newRow("absolute entry") << "absolute.zip"
                                        << "rules-new.zip" << unchanged;
        QTest::newRow("backslash entry") << "backslash.zip"
                                         << "rules-new.zip" << unchanged;
        QTest::newRow("link entry") << "symlink.zip"
                                    << "rules-new.zip" << unchanged;
        QTest::newRow("lying size") << "lying-size.zip"
                                    << "rules-new.zip" << unchanged;
        QTest::newRow("not a zip") << "not-a-zip.zip"
                                   << "rules-new.zip" << unchanged;
        QTest::newRow("no file reads as a source") << "no-source.zip"
                                                   << "rules-new.zip" << unchanged;
        QTest::newRow("database folder without sources") << "database-named.zip"
                                                         << "comicSQ.sqlite-1.zip" << unchanged;
        QTest::newRow("entry larger than a source file") << "oversized-entry.zip"
                                                         << "rules-new.zip" << unchanged;
    }

    void archive()
    {
        QFETCH(QString, fixtureName);
        QFETCH(QString, receivedName);
        QFETCH(QStringList, downJson);
        const bool ok = downJson != QStringList { "old.json" };
        const QUrl url = handOver(zipFixture(fixtureName), receivedName);

        FakeUI ui;
        QCOMPARE(VZOpenFileImport::openURL(url, ui), VZOpenFileImport::Outcome::Started);
        QTRY_COMPARE(ui.successes.size() + ui.errors.size(), 1);
        QVERIFY(ui.questions.isEmpty());
        QCOMPARE(ui.successes, ok ? QStringList { "文件导入成功" } : QStringList());
        QCOMPARE(ui.errors, ok ? QStringList() : QStringList { "文件导入失败" });
        QCOMPARE(entriesOf(m_docs + "/DownJson"), downJson);
        QCOMPARE(KSUserDefaults::standard().integerForKey(VZDefault_GetVzConfigArr), ok ? 0 : 1);
        // Nothing is left behind in the documents folder, and nothing escapes it.
        QCOMPARE(entriesOf(m_docs), QStringList { "DownJson" });
        QVERIFY(!QFile::exists(m_home->path() + "/evil"));
        QVERIFY(!QFile::exists("/tmp/kestrelle-evil"));
        QVERIFY(QFile::exists(url.toLocalFile()));
    }

    void linkedCollectionKeepsItsTarget()
    {
        // "DownJson" may be a link to a folder elsewhere: replacing it must not empty that folder.
        const QString elsewhere = m_home->path() + "/elsewhere";
        writeFile(elsewhere + "/mine.json", "mine");
        QVERIFY(QDir(m_docs + "/DownJson").removeRecursively());
        QVERIFY(QFile::link(elsewhere, m_docs + "/DownJson"));

        FakeUI ui;
        QCOMPARE(VZOpenFileImport::openURL(handOver(zipFixture("sources.zip"), "rules-new.zip"), ui),
            VZOpenFileImport::Outcome::Started);
        QTRY_COMPARE(ui.successes, QStringList { "文件导入成功" });
        QVERIFY(!QFileInfo(m_docs + "/DownJson").isSymLink());
        QCOMPARE(entriesOf(m_docs + "/DownJson").size(), 3);
        QCOMPARE(readFile(elsewhere + "/mine.json"), QByteArray("mine"));
    }

    void database_data()
    {
        QTest::addColumn<QString>("receivedName");
        QTest::addColumn<QString>("content"); // a row name, "garbage" or "no table"
        QTest::addColumn<bool>("existing");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("storedAfter");
        QTest::addColumn<QString>("message");
        QTest::newRow("database replaced on yes") << "comicSQ.sqlite"
                                                  << "new" << true << true << "new"
                                                  << "文件导入成功";
        QTest::newRow("database kept on no") << "comicSQ.sqlite"
                                             << "new" << true << false << "old"
                                             << "";
        QTest::newRow("database first time") << "comicSQ.sqlite"
                                             << "new" << false << false << "new"
                                             << "文件导入成功";
        QTest::newRow("not a database") << "comicSQ.sqlite"
                                        << "garbage" << true << true << "old"
                                        << "文件导入失败";
        QTest::newRow("database without comicSQ") << "comicSQ.sqlite"
                                                  << "no table" << true << true << "old"
                                                  << "文件导入失败";
        QTest::newRow("other name first time") << "backup.sqlite"
                                               << "new" << false << false << "new"
                                               << "文件导入成功";
        QTest::newRow("other name over garbage") << "backup.sqlite"
                                                 << "new" << true << true << "new"
                                                 << "文件导入成功";
    }

    void database()
    {
        QFETCH(QString, receivedName);
        QFETCH(QString, content);
        QFETCH(bool, existing);
        QFETCH(bool, answer);
        QFETCH(QString, storedAfter);
        QFETCH(QString, message);
        const QString target = m_docs + "/" + receivedName;
        if (existing && receivedName == "comicSQ.sqlite")
            makeDatabase(target, "old");
        else if (existing)
            writeFile(target, "not a database either");
        const QString source = m_home->path() + "/made.sqlite";
        if (content == "garbage")
            writeFile(source, QByteArray("SQLite format 3").append(4096, 'x'));
        else
            makeDatabase(source, content == "no table" ? QString() : content);

        FakeUI ui;
        const auto outcome = VZOpenFileImport::openURL(handOver(source, receivedName), ui);
        if (existing) {
            QCOMPARE(outcome, VZOpenFileImport::Outcome::AskedToReplace);
            QCOMPARE(ui.questions, QStringList { "文件已存在是否替换?" });
            QVERIFY(ui.successes.isEmpty() && ui.errors.isEmpty());
            ui.pending(answer);
        }
        QCOMPARE(storedName(target), storedAfter);
        QCOMPARE(ui.successes + ui.errors, message.isEmpty() ? QStringList() : QStringList { message });
        QCOMPARE(QDir(m_docs).entryList({ "*.importing*" }), QStringList());
    }

    void sourceFile_data()
    {
        QTest::addColumn<QString>("receivedName");
        QTest::addColumn<QString>("storedName");
        QTest::newRow("plain name") << "one.json"
                                    << "one.json";
        QTest::newRow("no extension") << "rule"
                                      << "rule";
        QTest::newRow("percent-escaped name") << "my%20rule%E6%BA%90.json"
                                              << "my rule源.json";
    }

    void sourceFile()
    {
        QFETCH(QString, receivedName);
        QFETCH(QString, storedName);
        const QString received = m_inbox + "/" + storedName;
        writeFile(received, "first");
        const QUrl url(QUrl::fromLocalFile(m_inbox).toString() + "/" + receivedName);

        FakeUI ui;
        QCOMPARE(VZOpenFileImport::openURL(url, ui), VZOpenFileImport::Outcome::Imported);
        const QString target = m_docs + "/UserImportJson/" + storedName;
        QCOMPARE(readFile(target), QByteArray("first"));
        QCOMPARE(ui.successes, QStringList { "文件导入成功" });

        // The same name again asks first; "否" keeps the stored file, "是" replaces it.
        writeFile(received, "second");
        QCOMPARE(VZOpenFileImport::openURL(url, ui), VZOpenFileImport::Outcome::AskedToReplace);
        ui.pending(false);
        QCOMPARE(readFile(target), QByteArray("first"));
        QCOMPARE(VZOpenFileImport::openURL(url, ui), VZOpenFileImport::Outcome::AskedToReplace);
        ui.pending(true);
        QCOMPARE(readFile(target), QByteArray("second"));
        QCOMPARE(ui.questions.size(), 2);
        QCOMPARE(ui.successes.size(), 2);
    }

    // Sources past their limits are not installed, and the user reads why in an alert; what was
    // installed before stays. The user's own sources stay beside a collection: they count.
    void refusalReachesTheUser_data()
    {
        QTest::addColumn<QString>("receivedName");
        QTest::addColumn<int>("sources"); // in the archive; 0: one source file of a long name
        QTest::addColumn<int>("categories"); // of each source in the archive
        QTest::addColumn<int>("own"); // the user's own sources installed before
        QTest::addColumn<QString>("refusal");
        QTest::newRow("name longer than a name may be")
            << "long.json" << 0 << 0 << 0
            << "源文件未导入: the source's name holds 201 characters, more than the 200 a name may hold";
        // Told from the archive's directory, before anything is unpacked.
        QTest::newRow("collection of more files than sources allowed")
            << "rules-new.zip" << int(VZSourceCollection::MaximumSources) + 1 << 0 << 0
            << "源合集未导入: 合集的文件多于 2000 个";
        QTest::newRow("collection of more values than allowed")
            << "rules-new.zip" << 300 << 4999 << 0 << "源合集未导入: 合集的规则值共多于 400000 个";
        QTest::newRow("collection that fits alone but not beside the user's own")
            << "rules-new.zip" << int(VZSourceCollection::MaximumSources) - 1 << 0 << 5
            << "源合集未导入: 合集的文件多于 2000 个（连同您自己的 5 个源）";
    }
    void refusalReachesTheUser()
    {
        QFETCH(QString, receivedName);
        QFETCH(int, sources);
        QFETCH(int, categories);
        QFETCH(int, own);
        QFETCH(QString, refusal);
        for (int i = 0; i < own; ++i)
            writeFile(
                m_docs + (i % 2 ? "/UserImportJson/" : "/UserCreateJson/") + QString::number(i) + ".json",
                fixture::sourceFileText(
                    QJsonObject { { "vzconfigId", 10000 + i }, { "vzconfigName", "own" } }));
        const QStringList ownImported = entriesOf(m_docs + "/UserImportJson");
        const QString received = m_inbox + "/" + receivedName;
        if (sources == 0) {
            writeFile(received,
                fixture::sourceFileText(
                    QJsonObject { { "vzconfigId", 5 }, { "vzconfigName", QString(201, u'n') } }));
        } else {
            QJsonArray list;
            for (int i = 0; i < categories; ++i)
                list.append(QJsonObject {});
            QList<fixture::ZipEntry> entries { { "rules/", {} } };
            for (int i = 0; i < sources; ++i)
                entries.append({ QStringLiteral("rules/%1.json").arg(i),
                    fixture::sourceFileText(QJsonObject { { "vzconfigId", i }, { "vzconfigName", "s" },
                        { "vzclass_Column", QJsonObject { { "vzurl_Arr", list } } } }) });
            QVERIFY(fixture::writeZip(received, entries));
        }
        FakeUI ui;
        VZOpenFileImport::openURL(QUrl::fromLocalFile(received), ui);
        QTRY_COMPARE_WITH_TIMEOUT(ui.refusals, QStringList { refusal }, 30000);
        QCOMPARE(ui.errors, QStringList { "文件导入失败" });
        QCOMPARE(entriesOf(m_docs + "/DownJson"), QStringList { "old.json" });
        QCOMPARE(entriesOf(m_docs + "/UserImportJson"), ownImported);
        QCOMPARE(KSUserDefaults::standard().integerForKey(VZDefault_GetVzConfigArr), 1);
    }

    // Files of an installed collection that are no source, or sources refused one by one, are
    // passed over and the user is told how many, beside the success.
    void passedOverFilesAreTold()
    {
        QList<fixture::ZipEntry> entries { { "rules/", {} } };
        for (int i = 0; i < 3; ++i)
            entries.append({ QStringLiteral("rules/%1.json").arg(i),
                fixture::sourceFileText(QJsonObject { { "vzconfigId", i }, { "vzconfigName", "s" } }) });
        entries.append(fixture::ZipEntry { "rules/notes.txt", "not a source" });
        entries.append(fixture::ZipEntry { "rules/long.json",
            fixture::sourceFileText(
                QJsonObject { { "vzconfigId", 9 }, { "vzconfigName", QString(201, u'n') } }) });
        const QString received = m_inbox + "/rules-new.zip";
        QVERIFY(fixture::writeZip(received, entries));
        FakeUI ui;
        QCOMPARE(
            VZOpenFileImport::openURL(QUrl::fromLocalFile(received), ui), VZOpenFileImport::Outcome::Started);
        QTRY_COMPARE_WITH_TIMEOUT(ui.successes, QStringList { "文件导入成功" }, 30000);
        QCOMPARE(ui.refusals.size(), 1);
        QVERIFY2(ui.refusals.first().startsWith("部分文件未导入: 已导入 3 个源，2 个文件不是可用的源"),
            qPrintable(ui.refusals.first()));
        // The refused source is not installed (the store reads back within wider limits and would
        // show it); the file of another kind is installed as it came.
        QCOMPARE(entriesOf(m_docs + "/DownJson").size(), 4);
        QVERIFY(!QFile::exists(m_docs + "/DownJson/long.json"));
    }

    void notAFile_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::newRow("web address") << QUrl("https://example.invalid/rule.json");
        QTest::newRow("missing file") << QUrl::fromLocalFile("/nonexistent/rule.json");
        QTest::newRow("folder") << QUrl::fromLocalFile(QDir::tempPath());
    }

    void notAFile()
    {
        QFETCH(QUrl, url);
        FakeUI ui;
        QCOMPARE(VZOpenFileImport::openURL(url, ui), VZOpenFileImport::Outcome::Failed);
        QCOMPARE(ui.errors, QStringList { "文件导入失败" });
        QCOMPARE(KSUserDefaults::standard().integerForKey(VZDefault_GetVzConfigArr), 1);
    }

    void namedPipeIsNotRead_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("source file") << "p.json";
        QTest::newRow("database") << "p.sqlite";
        QTest::newRow("archive") << "p.zip";
    }

    void namedPipeIsNotRead()
    {
        // Reading a FIFO waits for a writer that never comes: it is refused, not opened.
        QFETCH(QString, name);
        const QString pipe = m_inbox + "/" + name;
        QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        FakeUI ui;
        const auto outcome = VZOpenFileImport::openURL(QUrl::fromLocalFile(pipe), ui);
        QVERIFY(
            outcome == VZOpenFileImport::Outcome::Failed || outcome == VZOpenFileImport::Outcome::Started);
        QTRY_COMPARE(ui.errors, QStringList { "文件导入失败" });
        QCOMPARE(entriesOf(m_docs + "/DownJson"), QStringList { "old.json" });
        QVERIFY(!QFile::exists(m_docs + "/UserImportJson/" + name));
        QVERIFY(!QFile::exists(m_docs + "/" + name));
    }

    void emptyAddressDoesNothing()
    {
        FakeUI ui;
        QCOMPARE(VZOpenFileImport::openURL(QUrl(), ui), VZOpenFileImport::Outcome::Ignored);
        QVERIFY(ui.successes.isEmpty() && ui.errors.isEmpty() && ui.questions.isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_open_file_import)
#include "tst_open_file_import.moc"
