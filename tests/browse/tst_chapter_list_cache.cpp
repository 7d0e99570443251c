/*
 * Tests the chapter-list cache. It covers decoding and encoding of "name:::url" records that end
 * in carriage returns, the relative folder built from a title's source id and name, and writing
 * and reading the cache file for a favourite. It also checks that stored folders outside Download
 * are never read. Before each test, init removes the file at
 * VZDataBase::VZ_Class_DocumentDirPath(), and favourite() saves a collected title so that write()
 * has a record to attach its folder to.
 */
#include "TestHome.h"
#include "browse/detail/VZChapterListCache.h"
#include "data/VZDataBase.h"
#include "data/VZDataBaseConnection.h"
#include "store/KSFolders.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// Sets only the name and URL, the two fields the cache stores per record.
VZChapterModelPtr chapter(const QString& name, const QString& url)
{
    auto c = std::make_shared<VZChapterModel>();
    c->vzchapter_Name = name;
    c->vzchapter_Url = url;
    return c;
}

// Flattens chapters into "name|url" strings so a failed QCOMPARE shows the differing lists
// readably, e.g. chapter("第1话", "u1") becomes "第1话|u1".
QStringList pairs(const QList<VZChapterModelPtr>& chapters)
{
    QStringList out;
    for (const auto& c : chapters)
        out << c->vzchapter_Name + u'|' + c->vzchapter_Url;
    return out;
}

// collect = 1 makes the title a favourite, so write() accepts it; with the default source id 7 its
// folder becomes Download/7/<name>.
VZListModel favourite(const QString& name, qint64 sourceId = 7)
{
    VZListModel t;
    t.vzcomic_Name = name;
    t.vzcomic_Detail_Url = QStringLiteral("http://127.0.0.1/book/") + name;
    t.vzclassId = sourceId;
    t.collect = 1;
    VZDataBase::VZ_Class_UpdateComicDbModel(t);
    return t;
}

// An unreadable file yields "<missing>", so a comparison fails showing that marker rather than an
// empty array.
QByteArray fileText(const QString& relativeFolder)
{
    QFile file(KSFolders::documentsPath() + u'/' + relativeFolder + QStringLiteral("/chapter.txt"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class tst_chapter_list_cache : public QObject {
    Q_OBJECT
    TestHome m_home;

private slots:
    // Removing the database file keeps favourites and stored folders from one test out of the
    // next.
    void init() { QFile::remove(VZDataBase::VZ_Class_DocumentDirPath()); }

    void decode_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("chapters");
        const QStringList two { "第1话|u1", "第2话|u2" };
        QTest::newRow("records end with CR") << QByteArray("第1话:::u1\r第2话:::u2\r") << two;
        QTest::newRow("last CR missing") << QByteArray("第1话:::u1\r第2话:::u2") << two;
        // A record with two separators is dropped whole rather than split, while its neighbours
        // still decode.
        QTest::newRow("extra ::: drops the record")
            << QByteArray("第1话:::u1\r坏:::名:::u9\r第2话:::u2\r") << two;
        QTest::newRow("no separator dropped")
            << QByteArray("第1话 u1\r第2话:::u2\r") << QStringList { "第2话|u2" };
        // Only CR ends a record, so a line feed stays inside both the name and the URL.
        QTest::newRow("line feed stays in the record")
            << QByteArray("第1\n话:::u1\n\r") << QStringList { "第1\n话|u1\n" };
        QTest::newRow("empty pieces skipped")
            << QByteArray("\r\r第1话:::u1\r\r") << QStringList { "第1话|u1" };
        QTest::newRow("empty file") << QByteArray() << QStringList();
    }
    void decode()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, chapters);
        QCOMPARE(pairs(VZChapterListCache::decode(text)), chapters);
    }

    void encodeRoundTrip()
    {
        const QList<VZChapterModelPtr> list { chapter("第1话", "http://a/1"),
            chapter("番外", "http://a/x?y=1") };
        // Every record, the last one included, ends in CR, and an empty list encodes to an empty
        // array.
        QCOMPARE(VZChapterListCache::encode(list), QByteArray("第1话:::http://a/1\r番外:::http://a/x?y=1\r"));
        QCOMPARE(pairs(VZChapterListCache::decode(VZChapterListCache::encode(list))), pairs(list));
        QCOMPARE(VZChapterListCache::encode({}), QByteArray());
    }

    // The folder comes from the title's name made safe, and always lies under Download.
    void folder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("sourceId");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "星之海" << qint64(12) << "Download/12/星之海";
        QTest::newRow("no source id") << "星之海" << qint64(0) << "Download/0/星之海";
        // For unsafe names, expected is empty: the exact folder is not pinned, only its shape and
        // that it resolves.
        QTest::newRow("slashes") << "a/../../b" << qint64(3) << QString();
        QTest::newRow("dot dot") << ".." << qint64(3) << QString();
    }
    void folder()
    {
        QFETCH(QString, name);
        QFETCH(qint64, sourceId);
        QFETCH(QString, expected);
        VZListModel t;
        t.vzcomic_Name = name;
        t.vzclassId = sourceId;
        const QString relative = VZChapterListCache::relativeFolder(t);
        if (!expected.isEmpty())
            QCOMPARE(relative, expected);
        // Exactly two slashes (Download/<id>/<name>) means the made-safe name adds no separator of
        // its own.
        QCOMPARE(relative.count(u'/'), 2);
        QVERIFY(!VZChapterListCache::absoluteFolder(relative).isEmpty());
    }

    void writeAndReadBack()
    {
        VZListModel t = favourite(QStringLiteral("星之海"));
        const QList<VZChapterModelPtr> list { chapter("第1话", "u1"), chapter("第2话", "u2") };
        // write() returns the relative folder and also stores it in t.vzChapterPath, which
        // fileText() then resolves under the documents path.
        QCOMPARE(VZChapterListCache::write(t, list), QStringLiteral("Download/7/星之海"));
        QCOMPARE(t.vzChapterPath, QStringLiteral("Download/7/星之海"));
        QCOMPARE(fileText(t.vzChapterPath), QByteArray("第1话:::u1\r第2话:::u2\r"));
        QString folder;
        QCOMPARE(pairs(VZChapterListCache::read(t, &folder)), pairs(list));
        QCOMPARE(folder, t.vzChapterPath);
        // A shorter list replaces the file entirely.
        VZChapterListCache::write(t, { chapter("第3话", "u3") });
        QCOMPARE(fileText(t.vzChapterPath), QByteArray("第3话:::u3\r"));
    }

    void notAFavouriteWritesNothing()
    {
        VZListModel t;
        t.vzcomic_Name = QStringLiteral("路人");
        t.vzcomic_Detail_Url = QStringLiteral("http://x/1");
        // Without collect set, write() returns an empty folder, leaves vzChapterPath empty and
        // creates no file under Download/0.
        QVERIFY(VZChapterListCache::write(t, { chapter("第1话", "u1") }).isEmpty());
        QVERIFY(t.vzChapterPath.isEmpty());
        QVERIFY(!QFile::exists(KSFolders::documentsPath() + QStringLiteral("/Download/0/路人/chapter.txt")));
    }

    // A folder the database remembers but that points outside Download is never read.
    void restoredFolderOutsideIgnored_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("parent") << "Download/../secret";
        QTest::newRow("absolute") << "/etc";
        QTest::newRow("documents root") << ".";
        QTest::newRow("unknown to the table") << QString();
    }
    void restoredFolderOutsideIgnored()
    {
        QFETCH(QString, stored);
        // Bait files in "secret" and in the documents root each hold one record, so a read() that
        // followed the stored path would return a non-empty list.
        QDir(KSFolders::documentsPath()).mkpath(QStringLiteral("secret"));
        QFile bait(KSFolders::documentsPath() + QStringLiteral("/secret/chapter.txt"));
        QVERIFY(bait.open(QIODevice::WriteOnly));
        bait.write("偷看:::u\r");
        bait.close();
        QFile rootBait(KSFolders::documentsPath() + QStringLiteral("/chapter.txt"));
        QVERIFY(rootBait.open(QIODevice::WriteOnly));
        rootBait.write("偷看:::u\r");
        rootBait.close();

        VZListModel t = favourite(QStringLiteral("被改过"));
        // A null value writes no path to the chapter table, so read() has no stored folder and
        // must still return nothing.
        if (!stored.isNull()) {
            t.vzChapterPath = stored;
            VZDataBase::VZ_Class_UpdateChapterTable(t);
        }
        QVERIFY(VZChapterListCache::read(t).isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_chapter_list_cache)
#include "tst_chapter_list_cache.moc"
