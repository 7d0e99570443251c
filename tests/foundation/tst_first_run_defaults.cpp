/*
 * Tests VZWriteFirstRunDefaults on a fresh KSUserDefaults store in an isolated home. A first run
 * must write every listed key and save it to the file, and must record the first start time. Later
 * runs must keep values already present, except the hidden-id list and the config cache flag,
 * which are reset on every run.
 */
#include "TestHome.h"
#include "data/VZDefaults.h"
#include "store/KSUserDefaults.h"

#include <QDateTime>
#include <QTest>

class tst_first_run_defaults : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs a key with its first-run value. The QVariant type of the value chooses which
    // typed getter the test compares with.
    void freshStoreGetsEveryValue_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("refresh") << VZDefault_Collect_Refresh << QVariant(1);
        QTest::newRow("sort") << VZDefault_Sort_Collect_Refresh << QVariant(0);
        QTest::newRow("look") << VZDefault_Save_VerOrHor_Look << QVariant(0);
        QTest::newRow("orientation") << VZDefault_Save_Device_ProOrRight << QVariant(0);
        QTest::newRow("list source") << VZDefault_ComicListShow << QVariant(10);
        QTest::newRow("rank") << VZDefault_ChooseRankType << QVariant(1);
        QTest::newRow("fast load") << VZDefault_fastLoadComicNew << QVariant(1);
        QTest::newRow("load after") << VZDefault_loadAfterChapter << QVariant(1);
        QTest::newRow("cut image") << VZDefault_CutImageType << QVariant(0);
        QTest::newRow("hidden ids") << VZDefault_SaveRemoveConfigIdArr
                                    << QVariant(QStringLiteral("7,1000000,1100000,1000001,1100001"));
        QTest::newRow("night") << VZDefUesrSaveReadNight << QVariant(0);
        QTest::newRow("traditional") << VZDefUesrSaveFanTi << QVariant(0);
        QTest::newRow("font") << VZDefUesrSaveFontNum << QVariant(20);
        QTest::newRow("spacing") << VZDefUesrSaveHangJu << QVariant(1);
        QTest::newRow("background") << VZDefUesrSaveBgColorType << QVariant(1);
        QTest::newRow("alpha") << VZDefUesrSaveBgViewAlpha << QVariant(1.0);
        QTest::newRow("page turning") << VZDefUesrSaveLookTypeNew << QVariant(1);
    }
    void freshStoreGetsEveryValue()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        TestHome home;
        VZWriteFirstRunDefaults();
        // Read back from the file, so the values were also saved.
        KSUserDefaults reread(KSUserDefaults::standard().filePath());
        QVERIFY(reread.contains(key));
        // Strings are compared as text, doubles through floatForKey (such as alpha 1.0), and
        // everything else as a 64-bit integer.
        if (value.typeId() == QMetaType::QString)
            QCOMPARE(reread.stringForKey(key), value.toString());
        else if (value.typeId() == QMetaType::Double)
            QCOMPARE(reread.floatForKey(key), value.toDouble());
        else
            QCOMPARE(reread.integerForKey(key), value.toLongLong());
    }

    void firstImportTimeIsTheFirstStart()
    {
        TestHome home;
        // Time stamps taken before and after the call bound the stored start time, in seconds
        // since the epoch.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        VZWriteFirstRunDefaults();
        const qint64 stored = KSUserDefaults::standard().integerForKey(VZDefault_SaveImportSuccTime);
        QVERIFY(stored >= before && stored <= QDateTime::currentSecsSinceEpoch());
    }

    void storedValuesSurviveLaterStarts()
    {
        TestHome home;
        KSUserDefaults& defaults = KSUserDefaults::standard();
        defaults.setInteger(VZDefault_Collect_Refresh, 0); // present with 0 counts as set
        defaults.setInteger(VZDefault_CutImageType, 2);
        defaults.setInteger(VZDefUesrSaveFontNum, 26);
        defaults.setFloat(VZDefUesrSaveBgViewAlpha, 0.4);
        // An import time already stored, here 5, must not be replaced by the current time.
        defaults.setInteger(VZDefault_SaveImportSuccTime, 5);
        VZWriteFirstRunDefaults();
        QCOMPARE(defaults.integerForKey(VZDefault_Collect_Refresh), 0);
        QCOMPARE(defaults.integerForKey(VZDefault_CutImageType), 2);
        QCOMPARE(defaults.integerForKey(VZDefUesrSaveFontNum), 26);
        QCOMPARE(defaults.floatForKey(VZDefUesrSaveBgViewAlpha), 0.4);
        QCOMPARE(defaults.integerForKey(VZDefault_SaveImportSuccTime), 5);
        // Keys the user never set still get their first-run value.
        QCOMPARE(defaults.integerForKey(VZDefault_ComicListShow), 10);
    }

    // After a first run, the hidden-id list and VZDefault_GetVzConfigArr are changed; the next run
    // must bring both back.
    void everyStartResetsHiddenIdsAndCacheFlag()
    {
        TestHome home;
        KSUserDefaults& defaults = KSUserDefaults::standard();
        VZWriteFirstRunDefaults();
        defaults.setString(VZDefault_SaveRemoveConfigIdArr, QStringLiteral("8"));
        defaults.setInteger(VZDefault_GetVzConfigArr, 1);
        VZWriteFirstRunDefaults();
        // The list returns to VZDefaultRemovedConfigIds whatever value was stored.
        QCOMPARE(defaults.stringForKey(VZDefault_SaveRemoveConfigIdArr), VZDefaultRemovedConfigIds);
        // The flag's key is removed rather than set to 0, and a missing key reads as 0.
        QVERIFY(!defaults.contains(VZDefault_GetVzConfigArr));
        QCOMPARE(defaults.integerForKey(VZDefault_GetVzConfigArr), 0);
    }
};

QTEST_GUILESS_MAIN(tst_first_run_defaults)
#include "tst_first_run_defaults.moc"
