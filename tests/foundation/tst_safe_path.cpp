/*
 * Checks the path helpers used for downloaded files. VZSafePathComponent turns any text into one
 * safe path component, VZSafeFileName does the same while keeping a file ending, and both cut
 * names to 255 UTF-8 bytes. VZPathIsInside decides whether a path lies strictly below a root, with
 * symbolic links taken into account.
 */
#include "data/VZSafePath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class tst_safe_path : public QObject {
    Q_OBJECT
private slots:
    void component_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("plain") << "第1话"
                               << "第1话";
        // Empty and dot-only names become underscores, one per character, while dots inside other
        // names stay.
        QTest::newRow("empty") << ""
                               << "_";
        QTest::newRow("dot") << "."
                             << "_";
        QTest::newRow("dotdot") << ".."
                                << "__";
        QTest::newRow("slash") << "a/b"
                               << "a_b";
        QTest::newRow("backslash") << "a\\b"
                                   << "a_b";
        // The slashes are replaced, so the dots that remain can no longer climb out of the folder.
        QTest::newRow("traversal") << "../../etc"
                                   << ".._.._etc";
        QTest::newRow("control") << QString("a\nb") + QChar(0) << "a_b_";
    }
    void component()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(VZSafePathComponent(in), out);
    }

    void componentIsCutTo255Bytes()
    {
        const QString s = VZSafePathComponent(QString(200, QChar(0x6F2B))); // 600 bytes of 漫
        QVERIFY(s.toUtf8().size() <= 255);
        // 85 characters of three bytes each fill exactly 255 bytes.
        QCOMPARE(s.size(), 85);
    }

    void fileNameKeepsItsEnding_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("short name as it is") << "a/b.zip"
                                             << "a_b.zip";
        // 251 stem bytes plus the four of ".zip" make 255.
        QTest::newRow("long stem cut") << QString(300, u'n') + ".zip" << QString(251, u'n') + ".zip";
        QTest::newRow("three-byte stem cut whole")
            << QString(100, u'卷') + ".zip" << QString(83, u'卷') + ".zip";
        // An ending too long to be a file type is cut like any text.
        QTest::newRow("long ending") << "a." + QString(300, u'e') << "a." + QString(253, u'e');
        QTest::newRow("leading dot only") << "." + QString(300, u'h') << "." + QString(254, u'h');
    }
    void fileNameKeepsItsEnding()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(VZSafeFileName(in), out);
    }

    void containment()
    {
        QTemporaryDir tmp;
        const QString root = tmp.path() + "/Download";
        QVERIFY(QDir().mkpath(root + "/1"));
        QVERIFY(VZPathIsInside(root + "/1/title/0001", root));
        QVERIFY(VZPathIsInside(root + "/1", root));
        // The root itself does not count as inside, and neither does a sibling whose name merely
        // starts with the root's.
        QVERIFY(!VZPathIsInside(root, root));
        QVERIFY(!VZPathIsInside(root + "/../x", root));
        QVERIFY(!VZPathIsInside(tmp.path() + "/DownloadX/a", root));
        QVERIFY(QFile::link(tmp.path(), root + "/escape"));
        // A link inside the root that points back out to its parent leaves the path outside.
        QVERIFY(!VZPathIsInside(root + "/escape/a", root));
    }
};

QTEST_GUILESS_MAIN(tst_safe_path)
#include "tst_safe_path.moc"
