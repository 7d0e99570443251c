/*
 * Checks VZZipArchive::unzipFileAtPath against fixture archives: which ones unpack and exactly
 * which files result, that refused ones report an error and write nothing, that an entry's
 * declared size does not limit how much is read, that each VZZipLimits bound holds, and that a
 * non-empty destination is refused. Each case unpacks into an out folder inside a fresh temporary
 * directory and then lists every file below that directory.
 */
#include "data/VZZipArchive.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

static QString fixture(const QString& name)
{
    // KESTRELLE_FIXTURES_DIR is a string-literal macro, joined with the zips subfolder at compile
    // time.
    return QStringLiteral(KESTRELLE_FIXTURES_DIR "/zips/") + name;
}

// Every file below folder, relative, sorted.
static QStringList filesBelow(const QString& folder)
{
    QStringList out;
    // Hidden and system files are included, so any written file shows up in the comparisons.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

class tst_zip_archive : public QObject {
    Q_OBJECT
private slots:
    void unpack_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("files");
        const QStringList none;
        QTest::newRow("good") << "collection.zip" << true
                              << QStringList { "rules/alpha.json", "rules/beta.json", "rules/漫画 源.json" };
        QTest::newRow("gb18030 names") << "gb18030-names.zip" << true << QStringList { "rules/漫画.json" };
        QTest::newRow("dot-dot entry") << "dotdot.zip" << false << none;
        QTest::newRow("absolute entry") << "absolute.zip" << false << none;
        QTest::newRow("backslash dot-dot entry") << "backslash.zip" << false << none;
        QTest::newRow("symbolic link entry") << "symlink.zip" << false << none;
        QTest::newRow("not a zip") << "not-a-zip.zip" << false << none;
        QTest::newRow("missing file") << "no-such.zip" << false << none;
    }

    void unpack()
    {
        QFETCH(QString, archive);
        QFETCH(bool, ok);
        QFETCH(QStringList, files);
        QTemporaryDir outer;
        // The listing starts at outer, one level above dest, so writes beside the destination are
        // caught; replacing the empty match at "^" gives each expected name an out/ prefix.
        const QString dest = outer.path() + "/out";
        QString error;
        QCOMPARE(VZZipArchive::unzipFileAtPath(fixture(archive), dest, &error), ok);
        // The error text is filled exactly when unpacking fails.
        QCOMPARE(error.isEmpty(), ok);
        // Refused archives write nothing at all, inside or outside the destination.
        QCOMPARE(
            filesBelow(outer.path()), QStringList(files).replaceInStrings(QRegularExpression("^"), "out/"));
        // Also checks that no file was created at this fixed path outside the temporary tree.
        QVERIFY(!QFile::exists("/tmp/kestrelle-evil"));
    }

    void sizeIsCountedNotTrusted()
    {
        // The entry's header says 10 bytes; it inflates to 100000.
        QTemporaryDir outer;
        QString error;
        QVERIFY(!VZZipArchive::unzipFileAtPath(fixture("lying-size.zip"), outer.path() + "/out", &error));
        QVERIFY2(error.contains("big.json"), qPrintable(error));
        // QFileInfo::size() is 0 for a missing file, so this passes whether the entry was left out
        // or cut at the header's 10 bytes.
        QVERIFY(QFileInfo(outer.path() + "/out/rules/big.json").size() <= 10);
    }

    void limits_data()
    {
        QTest::addColumn<qint64>("maxEntries");
        QTest::addColumn<qint64>("maxEntryBytes");
        QTest::addColumn<qint64>("maxTotalBytes");
        QTest::addColumn<bool>("ok");
        // Each failing row lowers one bound by one from the passing row (entries 4 to 3, entry
        // bytes 8 to 7, total 24 to 23) and raises the others to 100, so the passing values are
        // the tightest that collection.zip meets.
        QTest::newRow("within") << qint64(4) << qint64(8) << qint64(24) << true;
        QTest::newRow("too many entries") << qint64(3) << qint64(100) << qint64(100) << false;
        QTest::newRow("entry too large") << qint64(100) << qint64(7) << qint64(100) << false;
        QTest::newRow("total too large") << qint64(100) << qint64(100) << qint64(23) << false;
    }

    void limits()
    {
        QFETCH(qint64, maxEntries);
        QFETCH(qint64, maxEntryBytes);
        QFETCH(qint64, maxTotalBytes);
        QFETCH(bool, ok);
        QTemporaryDir outer;
        const VZZipLimits limits { maxEntries, maxEntryBytes, maxTotalBytes };
        QCOMPARE(
            VZZipArchive::unzipFileAtPath(fixture("collection.zip"), outer.path() + "/out", nullptr, limits),
            ok);
        // A limit failure must leave nothing written at all.
        if (!ok)
            QCOMPARE(filesBelow(outer.path()), QStringList());
    }

    void destinationMustBeEmpty()
    {
        QTemporaryDir dest;
        QFile f(dest.path() + "/keep.txt");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // Only source and destination are passed, so the error pointer and limits keep their
        // defaults.
        QVERIFY(!VZZipArchive::unzipFileAtPath(fixture("collection.zip"), dest.path()));
        QCOMPARE(filesBelow(dest.path()), QStringList { "keep.txt" });
    }
};

QTEST_GUILESS_MAIN(tst_zip_archive)
#include "tst_zip_archive.moc"
