/*
 * Checks the store of installed sources that VZCommon reads from three folders under the documents
 * path: DownJson, including its subfolders, then UserCreateJson, then UserImportJson. The store
 * keeps what it read until the VZDefault_GetVzConfigArr flag drops to 0 and sets the import flag
 * to match what it found. When nothing is installed it falls back to a built-in set, filtered by a
 * hide list. Along the way it skips unreadable files, enforces collection limits, merges copies of
 * the same source and hands every caller its own list. init gives each test a fresh home, the
 * first-run defaults and a small built-in set, and cleanup drops the home so that no files outlive
 * their test.
 */
#include "SourceFixtures.h"
#include "TestHome.h"
#include "data/VZCommon.h"
#include "data/VZDefaults.h"
#include "data/VZSourceCollection.h"
#include "data/VZSourceFile.h"
#include "records/VZConfig.h"
#include "records/VZHomeList.h"
#include "store/KSFolders.h"
#include "store/KSUserDefaults.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// A minimal source record; type and the user-create field default to 0.
QJsonObject source(qint64 id, const QString& name, qint64 type = 0, qint64 userCreate = 0)
{
    return QJsonObject { { "vzconfigId", id }, { "vzconfigName", name }, { "vzconfigType", type },
        { "vzconfigUserCreate", userCreate } };
}

QString folder(const QString& name)
{
    return KSFolders::documentsPath() + QLatin1Char('/') + name;
}

// Writes the bytes as they are, without enciphering, to produce files the reader has to skip.
void writeRaw(const QString& folderPath, const QString& fileName, const QByteArray& bytes)
{
    QDir().mkpath(folderPath);
    QFile f(folderPath + QLatin1Char('/') + fileName);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QList<qint64> ids(const QList<VZConfigPtr>& configs)
{
    QList<qint64> result;
    for (const VZConfigPtr& c : configs)
        result.append(c->vzconfigId);
    return result;
}

// A built-in set of sources 0, 7, 8 and 1000000 (7 and 1000000 are on the start-up hide list).
QString builtInSet()
{
    // The plain string between sources is passed over; the lookups below only ever see the four
    // sources.
    QJsonArray list { source(0, "zero"), source(7, "seven"), source(8, "eight", 2), "not a source",
        source(1000000, "million") };
    const QJsonObject home { { "vzfst_Url", "https://home/1" } };
    return QString::fromUtf8(
        VZSourceFile::encodeObject(QJsonObject { { "configList", list }, { "homeConfig", home } }));
}

void invalidateCache()
{
    // With the flag at 0 the next query reads every folder again.
    KSUserDefaults::standard().setInteger(VZDefault_GetVzConfigArr, 0);
}

} // namespace

class tst_source_store : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        // The first-run defaults include the start-up hide list that hides 7 and 1000000.
        VZWriteFirstRunDefaults();
        VZCommon::DefaultVZCommon()->setDataStr(builtInSet());
    }
    void cleanup() { m_home.reset(); }

    void readsThreeFoldersSkippingBadFiles()
    {
        fixture::writeSourceFile(folder("DownJson"), "a.json", source(1, "down"));
        fixture::writeSourceFile(folder("DownJson") + "/sub/deeper", "b.json", source(2, "nested"));
        fixture::writeSourceFile(folder("UserCreateJson"), "c.json", source(3, "made", 1, 0));
        fixture::writeSourceFile(folder("UserImportJson"), "d.json", source(4, "imported", 2, 5));
        // Each of these is skipped without stopping the others.
        fixture::writeSourceFile(folder("DownJson"), "other-password.json", source(90, "x"), "another_pass1");
        writeRaw(
            folder("DownJson"), "damaged.json", fixture::sourceFileText(source(91, "x")).left(20) + "@@@");
        writeRaw(folder("UserCreateJson"), "array.json", VZSourceFile::encipher("[1,2]"));
        writeRaw(folder("UserImportJson"), "empty.json", "");
        writeRaw(folder("UserImportJson"), "plain.json", "{\"vzconfigId\": 92}");
        QByteArray huge = "{\"vzconfigId\":93,\"vzsearch_Column\":{\"vzresponNodeUrlArr\":[\"a\"";
        for (int i = 0; i < VZSourceFile::MaximumListEntries; ++i)
            huge += ",\"a\"";
        writeRaw(folder("DownJson"), "too-long-key-path.json", VZSourceFile::encipher(huge + "]}}"));
        // A named pipe would hold the reading for ever, waiting for a writer.
        QCOMPARE(mkfifo(QFile::encodeName(folder("DownJson") + "/p.json").constData(), 0600), 0);
        QVERIFY(!VZSourceFile::read(folder("DownJson") + "/p.json"));

        const QList<VZConfigPtr> configs = VZCommon::getDownJsonArr();
        // Only sources 1 to 4 come through; the nested file in DownJson/sub/deeper counts.
        QCOMPARE(configs.size(), 4);
        // Folder order is fixed; inside a folder the file system's order is kept.
        QCOMPARE(QSet<qint64>({ configs[0]->vzconfigId, configs[1]->vzconfigId }), QSet<qint64>({ 1, 2 }));
        QCOMPARE(configs[2]->vzconfigId, 3);
        QCOMPARE(configs[3]->vzconfigId, 4);
        // Only the editor's folder marks its sources; the others keep the file's value.
        QCOMPARE(configs[2]->vzconfigUserCreate, VZConfigUserCreateMark);
        QCOMPARE(configs[3]->vzconfigUserCreate, 5);
        QCOMPARE(KSUserDefaults::standard().integerForKey(VZDefault_ImportFileSuccess), 1);
        QCOMPARE(KSUserDefaults::standard().integerForKey(VZDefault_GetVzConfigArr), 1);
        // A successful read raises both flags, and the server list is now the four installed
        // sources.
        QCOMPARE(ids(VZCommon::VZ_Class_GetSeverConfigArr()).size(), 4);
    }

    // A collection is bounded as a whole, each source being within its own limits: the store
    // stops reading at the limits, and a folder about to be installed is refused with its reason.
    void collectionLimits_data()
    {
        QTest::addColumn<int>("sources");
        QTest::addColumn<int>("categories"); // of each source
        QTest::addColumn<int>("ruleBytes"); // of each of two rule texts of each source
        QTest::addColumn<QString>("refusal"); // empty: within the limits
        const int most = int(VZSourceCollection::MaximumSources);
        QTest::newRow("as many sources as allowed") << most << 0 << 0 << QString();
        // MaximumSources is 2000 in the refusal text, so the row with one source more is refused.
        QTest::newRow("one source more") << most + 1 << 0 << 0 << QStringLiteral("合集的源多于 2000 个");
        QTest::newRow("values past the limit")
            << 300 << 4999 << 0 << QStringLiteral("合集的规则值共多于 400000 个");
        // Each source within its own size, together past the collection's.
        QTest::newRow("rule texts past the limit")
            << 40 << 0 << 450 * 1024 << QStringLiteral("合集的规则共大于 32 MB");
    }
    void collectionLimits()
    {
        QFETCH(int, sources);
        QFETCH(int, categories);
        QFETCH(int, ruleBytes);
        QFETCH(QString, refusal);
        QByteArray list;
        for (int i = 0; i < categories; ++i)
            list += i ? ",{}" : "{}";
        const QByteArray rule(ruleBytes, 'r');
        auto text = [&](int id) {
            return VZSourceFile::encipher("{\"vzconfigId\":" + QByteArray::number(id)
                + ",\"vzconfigName\":\"s\",\"vzclass_Column\":{\"vzurl_Arr\":[" + list
                + "],\"vzparser\":{\"vzlist_Str\":\"" + rule + "\",\"vzname_Str\":\"" + rule + "\"}}}");
        };
        for (int i = 0; i < sources; ++i)
            writeRaw(folder("DownJson"), QStringLiteral("s%1.json").arg(i), text(i));
        QString reason;
        // check judges the folder before it is installed and gives the first limit it passes as
        // the reason; the reason stays empty when the folder holds.
        QCOMPARE(VZSourceCollection::check(folder("DownJson"), &reason),
            refusal.isEmpty() ? VZSourceCollection::Verdict::Holds : VZSourceCollection::Verdict::PastLimits);
        QCOMPARE(reason, refusal);
        // The store reads back within the wider limits of what is installed, keeps what fits, and
        // names what it leaves out without reading it.
        VZSourceFile::Weight each;
        // readData reports what one source weighs. All sources are built alike, so the installed
        // limits divided by that weight tell how many fit.
        QVERIFY(VZSourceFile::readData(text(0), nullptr, &each));
        const VZSourceCollection::Limits& installed = VZSourceCollection::Installed;
        // fit is the smallest of the source count, the installed source limit and the value and
        // byte budgets divided by one source's share.
        const qsizetype fit = std::min({ qsizetype(sources), installed.sources,
            installed.values / each.values, installed.bytes / each.bytes });
        QCOMPARE(VZCommon::getDownJsonArr().size(), fit);
        // The sources that do not fit are named, but only up to MostLeftOutNamed of them.
        QCOMPARE(VZCommon::leftOutSources().size(), std::min(sources - fit, VZCommon::MostLeftOutNamed));
    }

    // Installed sources of each kind earlier versions let in and read, each past what an import
    // lets in now, are read back; a source past what the store reads is left out, named with its
    // reason; a large file of another kind is passed over unnamed.
    void installedSourcesAreReadBack_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("files");
        QTest::addColumn<qlonglong>("longText");
        QTest::addColumn<qlonglong>("ruleBytes");
        QTest::addColumn<int>("categories");
        QTest::addColumn<int>("valuesPerCategory");
        QTest::addColumn<int>("categoryNameLength");
        QTest::addColumn<QString>("leftOut"); // the reason of each one left out; empty: all read
        QTest::newRow("own source with a text of 600 K characters")
            << "UserCreateJson" << 1 << 600LL * 1024 << 0LL << 0 << 1 << 0 << QString();
        QTest::newRow("a source of 1.2 MB")
            << "DownJson" << 1 << 0LL << 1'200'000LL << 0 << 1 << 0 << QString();
        // 40 files of 900,000 rule bytes come to 36 MB, which is past the 32 MB an import allows
        // and is still read back once installed.
        QTest::newRow("40 sources of 36 MB in all")
            << "DownJson" << 40 << 0LL << 900'000LL << 0 << 1 << 0 << QString();
        QTest::newRow("450 K values in three sources")
            << "DownJson" << 3 << 0LL << 0LL << 5000 << 30 << 0 << QString();
        QTest::newRow("20,000 categories") << "DownJson" << 1 << 0LL << 0LL << 20'000 << 4 << 0 << QString();
        QTest::newRow("a million categories")
            << "DownJson" << 1 << 0LL << 0LL << 1'000'000 << 1 << 0 << QStringLiteral("values, more than");
        QTest::newRow("a category name of 250 characters")
            << "UserImportJson" << 1 << 0LL << 0LL << 2 << 1 << 250 << QString();
        QTest::newRow("a text past a mebi-character")
            << "DownJson" << 1 << 1024LL * 1024 + 1 << 0LL << 0 << 1 << 0
            << QStringLiteral("characters a source text may hold");
        QTest::newRow("a source file past 16 MB") << "UserImportJson" << 1 << 0LL << 13LL * 1024 * 1024 << 0
                                                  << 1 << 0 << QStringLiteral("a source file may hold");
        QTest::newRow("a file of another kind past 16 MB")
            << "DownJson" << -1 << 0LL << 0LL << 0 << 1 << 0 << QString();
    }
    void installedSourcesAreReadBack()
    {
        QFETCH(QString, folder);
        QFETCH(int, files);
        QFETCH(qlonglong, longText);
        QFETCH(qlonglong, ruleBytes);
        QFETCH(int, categories);
        QFETCH(int, valuesPerCategory);
        QFETCH(int, categoryNameLength);
        QFETCH(QString, leftOut);
        // One small source is always present, so every row expects at least one read.
        fixture::writeSourceFile(::folder("DownJson"), "small.json", source(1, "small"));
        if (files < 0)
            writeRaw(::folder(folder), "other.json", QByteArray(17 * 1024 * 1024, 'A'));
        for (int i = 0; i < files; ++i)
            QVERIFY(!fixture::writeSourceJson(::folder(folder), QStringLiteral("bulky%1.json").arg(i),
                fixture::bulkySourceJson(100 + i, QStringLiteral("大源%1").arg(i),
                    { longText, ruleBytes, categories, valuesPerCategory, categoryNameLength }))
                         .isEmpty());

        const QList<VZConfigPtr> read = VZCommon::getDownJsonArr();
        const QList<VZLeftOutSource> named = VZCommon::leftOutSources();
        // small.json plus every bulky file when nothing is left out; only small.json when the
        // bulky ones are refused.
        QCOMPARE(read.size(), 1 + (leftOut.isEmpty() ? std::max(files, 0) : 0));
        QCOMPARE(named.size(), leftOut.isEmpty() ? 0 : files);
        for (const VZLeftOutSource& source : named) {
            QVERIFY2(source.reason.contains(leftOut), qPrintable(source.reason));
            // Named by the source's own name, read from its start where the rest is not read.
            QVERIFY2(source.name.startsWith(QStringLiteral("大源")), qPrintable(source.name));
            QVERIFY(source.path.startsWith(::folder(folder)));
        }
        for (const VZConfigPtr& config : read) {
            // Ids below 100 belong to small.json; the bulky sources are numbered from 100.
            if (config->vzconfigId < 100)
                continue;
            QCOMPARE(config->vzsearch_Column->vzparser->vzlist_Str.size(), longText);
            QCOMPARE(config->vzclass_Column->vzurl_Arr.size(), categories);
            if (categoryNameLength > 0)
                QCOMPARE(config->vzclass_Column->vzurl_Arr.first()->vzname_Str.size(), categoryNameLength);
        }
    }

    // The same source in several files (a file of the collection opened with the application
    // lands in "UserImportJson" beside it) is listed once, as the user's own copy, which knows the
    // others; a source of the same id that differs is listed on its own.
    void sameSourceIsListedOnce_data()
    {
        QTest::addColumn<QStringList>("files"); // "<folder>/<file>", all of source 5 unless changed
        QTest::addColumn<QString>("changed"); // a file whose source holds another name
        QTest::addColumn<QStringList>("listed"); // the files of the listed sources
        QTest::addColumn<QStringList>("twins"); // the files the first listed one stands for too
        QTest::newRow("opened from the collection")
            << QStringList { "DownJson/a.json", "UserImportJson/b.json" } << QString()
            << QStringList { "UserImportJson/b.json" } << QStringList { "DownJson/a.json" };
        QTest::newRow("twice in the collection, once more opened")
            << QStringList { "DownJson/a.json", "DownJson/sub/c.json", "UserImportJson/b.json" } << QString()
            << QStringList { "UserImportJson/b.json" }
            << QStringList { "DownJson/a.json", "DownJson/sub/c.json" };
        QTest::newRow("the same id holding another source")
            << QStringList { "DownJson/a.json", "UserImportJson/b.json" }
            << QStringLiteral("UserImportJson/b.json")
            << QStringList { "DownJson/a.json", "UserImportJson/b.json" } << QStringList();
    }
    void sameSourceIsListedOnce()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, changed);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, twins);
        const QString documents = KSFolders::documentsPath() + QLatin1Char('/');
        // Every file holds source 5; only the file named in changed gets another name, which makes
        // it a different source.
        for (const QString& file : files)
            fixture::writeSourceFile(documents + QFileInfo(file).path(), QFileInfo(file).fileName(),
                source(5, file == changed ? "five, changed" : "five"));
        const QList<VZConfigPtr> configs = VZCommon::getDownJsonArr();
        QStringList paths;
        for (const VZConfigPtr& config : configs)
            paths << config->sourceFilePath.mid(documents.size());
        QCOMPARE(paths, listed);
        QStringList twinPaths;
        for (const QString& path : configs.first()->twinFilePaths)
            twinPaths << path.mid(documents.size());
        // Sorted because the order of twins follows the file system within a folder.
        twinPaths.sort();
        QCOMPARE(twinPaths, twins);
    }

    // The user's own sources are never what the limits leave out: a full collection beside them
    // gives way, and the list keeps the folders' order.
    void ownSourcesStayBesideAFullCollection()
    {
        const int most = int(VZSourceCollection::MaximumSources);
        // most - 1 collection sources plus 5 own sources make most + 4, so four collection sources
        // have to give way.
        for (int i = 0; i < most - 1; ++i)
            writeRaw(folder("DownJson"), QStringLiteral("s%1.json").arg(i),
                VZSourceFile::encipher("{\"vzconfigId\":" + QByteArray::number(i) + "}"));
        for (int i = 0; i < 5; ++i)
            fixture::writeSourceFile(folder(i % 2 ? "UserImportJson" : "UserCreateJson"),
                QStringLiteral("own%1.json").arg(i), source(10000 + i, QStringLiteral("own%1").arg(i)));
        const QList<VZConfigPtr> configs = VZCommon::getDownJsonArr();
        QCOMPARE(configs.size(), most);
        const QList<qint64> read = ids(configs);
        // The tail keeps folder order: the three sources from UserCreateJson (even i), then the
        // two from UserImportJson (odd i).
        QCOMPARE(QSet<qint64>(read.cend() - 5, read.cend() - 2), QSet<qint64>({ 10000, 10002, 10004 }));
        QCOMPARE(QSet<qint64>(read.cend() - 2, read.cend()), QSet<qint64>({ 10001, 10003 }));
        QVERIFY(std::all_of(read.cbegin(), read.cend() - 5, [](qint64 id) { return id < 10000; }));
    }

    // The settings written at every start drop an earlier run's list, not the one this run has
    // read already: that would read every folder again, on whichever thread asks next.
    void startupSettingsKeepThisRunsReading()
    {
        // Read once so that this run's list is cached before the defaults are written again.
        fixture::writeSourceFile(folder("DownJson"), "a.json", source(1, "down"));
        QCOMPARE(VZCommon::getDownJsonArr().size(), 1);
        VZWriteFirstRunDefaults();
        QVERIFY(VZCommon::sourcesAreRead());
    }

    void linkOutOfTheFolderIsNotRead()
    {
        const QString outside
            = fixture::writeSourceFile(m_home->path() + "/elsewhere", "x.json", source(5, "outside"));
        QDir().mkpath(folder("UserImportJson"));
        QVERIFY(QFile::link(outside, folder("UserImportJson") + "/x.json"));
        fixture::writeSourceFile(folder("UserImportJson"), "y.json", source(6, "inside"));
        // Only the source stored in the folder itself is read, never the one reached through the
        // link.
        QCOMPARE(ids(VZCommon::getDownJsonArr()), QList<qint64>({ 6 }));
    }

    void builtInSetWhenNothingInstalled_data()
    {
        QTest::addColumn<QVariant>("hideList");
        QTest::addColumn<QList<qint64>>("inUse");
        // Traced by row: an invalid variant keeps the start-up list, which hides 7 and 1000000.
        // Removing the key hides nothing. "8,abc" hides 8 and 0, because "abc" counts as 0. " 7x"
        // reads its leading digits and hides 7.
        QTest::newRow("start-up list") << QVariant() << QList<qint64>({ 0, 8 });
        QTest::newRow("absent") << QVariant(QString()) << QList<qint64>({ 0, 7, 8, 1000000 });
        QTest::newRow("non-number part counts as 0") << QVariant("8,abc") << QList<qint64>({ 7, 1000000 });
        QTest::newRow("digits then text") << QVariant(" 7x") << QList<qint64>({ 0, 8, 1000000 });
    }
    void builtInSetWhenNothingInstalled()
    {
        QFETCH(QVariant, hideList);
        QFETCH(QList<qint64>, inUse);
        // An invalid variant leaves the setting as the first-run defaults wrote it, and a null
        // string removes the key altogether.
        if (hideList.isValid()) {
            if (hideList.toString().isNull())
                KSUserDefaults::standard().removeObjectForKey(VZDefault_SaveRemoveConfigIdArr);
            else
                KSUserDefaults::standard().setString(VZDefault_SaveRemoveConfigIdArr, hideList.toString());
        }
        QCOMPARE(ids(VZCommon::VZ_Class_GetSeverConfigArr()), inUse);
        // Falling back on the built-in set does not count as an import.
        QCOMPARE(KSUserDefaults::standard().integerForKey(VZDefault_ImportFileSuccess), 0);
        // The other two lists never hide anything.
        QCOMPARE(ids(VZCommon::VZ_Class_TuijianGetSeverConfigArr()), QList<qint64>({ 0, 7, 8, 1000000 }));
        QCOMPARE(ids(VZCommon::VZ_Class_WeekGetSeverConfigArr()), QList<qint64>({ 0, 7, 8, 1000000 }));
    }

    void lookUps()
    {
        QVERIFY(!VZCommon::VZ_Class_GetOneServer(7)); // hidden
        QCOMPARE(VZCommon::VZ_Class_GetOneServer(8)->vzconfigName, "eight");
        QCOMPARE(VZCommon::VZ_Class_TuijianGetOneServer(7)->vzconfigName, "seven");
        QCOMPARE(VZCommon::VZ_Class_GetHomeComicListDic()->vzfst_Url, "https://home/1");

        // Two different sources share id 8; both are listed and lookups return the one from the
        // earlier folder.
        fixture::writeSourceFile(folder("DownJson"), "a.json", source(8, "first"));
        fixture::writeSourceFile(folder("UserImportJson"), "b.json", source(8, "second"));
        // The flag must drop, or the store would keep the built-in set it has cached.
        invalidateCache();
        QCOMPARE(VZCommon::VZ_Class_GetOneServer(8)->vzconfigName, "first");
        QVERIFY(!VZCommon::VZ_Class_GetOneServer(12345));
        QVERIFY(!VZCommon::VZ_Class_TuijianGetOneServer(7)); // installed sources replace the set
        QCOMPARE(VZCommon::VZ_Class_WeekGetOneServer(7)->vzconfigName, "seven"); // the set only

        // With no built-in data there is no home entry, and the list that uses only the set is
        // empty.
        VZCommon::DefaultVZCommon()->setDataStr(QString());
        QVERIFY(!VZCommon::VZ_Class_GetHomeComicListDic());
        QVERIFY(VZCommon::VZ_Class_WeekGetSeverConfigArr().isEmpty());
    }

    void searchScopes_data()
    {
        QTest::addColumn<qint64>("scope");
        QTest::addColumn<qint64>("count");
        // The five sources have types 0, 0, 1, 2 and 2, so scope n counts those of type n - 1: 2,
        // 1 and 2. Scopes 0 and below count all 5, and scope 5 matches none.
        QTest::newRow("negative is all") << qint64(-1) << qint64(5);
        QTest::newRow("all") << qint64(0) << qint64(5);
        QTest::newRow("comics") << qint64(1) << qint64(2);
        QTest::newRow("videos") << qint64(2) << qint64(1);
        QTest::newRow("novels") << qint64(3) << qint64(2);
        QTest::newRow("unknown") << qint64(5) << qint64(0);
    }
    void searchScopes()
    {
        QFETCH(qint64, scope);
        QFETCH(qint64, count);
        const qint64 kinds[] = { 0, 0, 1, 2, 2 };
        for (int i = 0; i < 5; ++i)
            fixture::writeSourceFile(folder("DownJson"), QString::number(i), source(i, "s", kinds[i]));
        QCOMPARE(VZCommon::searchYuanCount(scope), count);
    }

    void cachedUntilTheFlagDrops()
    {
        fixture::writeSourceFile(folder("DownJson"), "a.json", source(1, "a"));
        QCOMPARE(ids(VZCommon::getDownJsonArr()), QList<qint64>({ 1 }));
        fixture::writeSourceFile(folder("UserCreateJson"), "b.json", source(2, "b"));
        // The new file in UserCreateJson stays unseen while the flag is up.
        QCOMPARE(ids(VZCommon::getDownJsonArr()), QList<qint64>({ 1 })); // folders not read again
        invalidateCache();
        QCOMPARE(ids(VZCommon::getDownJsonArr()), QList<qint64>({ 1, 2 }));

        // Every file gone: the next reading finds none and the built-in set is in use again.
        QVERIFY(QDir(folder("DownJson")).removeRecursively());
        QVERIFY(QDir(folder("UserCreateJson")).removeRecursively());
        invalidateCache();
        // The store now finds nothing, lowers the import flag and falls back on the built-in set
        // minus the hidden ids.
        QVERIFY(VZCommon::getDownJsonArr().isEmpty());
        QCOMPARE(KSUserDefaults::standard().integerForKey(VZDefault_ImportFileSuccess), 0);
        QCOMPARE(ids(VZCommon::VZ_Class_GetSeverConfigArr()), QList<qint64>({ 0, 8 }));
    }

    void callersGetTheirOwnList()
    {
        fixture::writeSourceFile(folder("DownJson"), "a.json", source(1, "a"));
        // Each call returns a list of its own, so clearing it leaves the store's copy whole.
        QList<VZConfigPtr> mine = VZCommon::getDownJsonArr();
        mine.clear();
        QCOMPARE(VZCommon::getDownJsonArr().size(), 1);
    }

    void concurrentReadsWhileTheCacheIsReplaced()
    {
        // Twenty sources, so each worker can check that a lookup returns exactly the id it asked
        // for.
        for (int i = 1; i <= 20; ++i)
            fixture::writeSourceFile(folder("DownJson"), QString::number(i), source(i, "s"));
        std::atomic<int> misses { 0 };
        std::atomic<bool> stop { false };
        std::vector<std::thread> workers;
        for (int t = 0; t < 4; ++t) {
            workers.emplace_back([&, t] {
                for (int n = 0; !stop; ++n) {
                    // (n + t) % 20 + 1 cycles through ids 1 to 20, with each worker starting at a
                    // different id.
                    const VZConfigPtr c = VZCommon::VZ_Class_GetOneServer(1 + (n + t) % 20);
                    // A null or wrong source while the cache is being replaced counts as a miss;
                    // the test expects none.
                    if (!c || c->vzconfigId != 1 + (n + t) % 20)
                        ++misses;
                }
            });
        }
        // Ten rounds of dropping the flag and reading again run while the workers keep looking up.
        for (int i = 0; i < 10; ++i) {
            invalidateCache();
            QCOMPARE(VZCommon::getDownJsonArr().size(), 20);
        }
        // The workers check stop on every pass, so they all end before join returns.
        stop = true;
        for (std::thread& w : workers)
            w.join();
        QCOMPARE(misses.load(), 0);
    }

    void bundledSetIsValid()
    {
        // The bundled set decodes to an object whose configList is an array.
        const std::optional<QJsonObject> set
            = VZSourceFile::decodeObject(VZCommon::bundledDataStr().toUtf8());
        QVERIFY(set.has_value());
        QVERIFY(set->value("configList").isArray());
        VZCommon::DefaultVZCommon()->setDataStr(VZCommon::bundledDataStr());
        // Once installed as the data, the bundled set gives a home entry.
        QVERIFY(VZCommon::VZ_Class_GetHomeComicListDic());
    }

private:
    // Held by pointer so that init and cleanup can create and destroy a home for each test.
    std::unique_ptr<TestHome> m_home;
};

QTEST_GUILESS_MAIN(tst_source_store)
#include "tst_source_store.moc"
