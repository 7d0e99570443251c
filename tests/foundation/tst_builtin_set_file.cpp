/*
 * Tests that VZCommon's built-in source set is the shipped data unless a file named by a setting
 * replaces it, and that reloadBuiltInSet falls back to the shipped set, with a warning, when that
 * file cannot be read. init gives each test a fresh TestHome and the shipped set; cleanup puts the
 * shipped set back before the home is dropped. sampleSet is the smallest set the look-ups accept.
 */
#include "BuiltinSet.h"
#include "SourceFixtures.h"
#include "TestHome.h"
#include "data/VZCommon.h"
#include "data/VZSourceFile.h"
#include "records/VZConfig.h"
#include "records/VZHomeList.h"
#include "store/KSUserDefaults.h"

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>

namespace {

// The id 1000000 appears both in the source list and in homeConfig, so the schedule look-up and
// the home look-up each find the set's own entry.
QJsonObject sampleSet()
{
    const QJsonObject source { { "vzconfigId", 1000000 }, { "vzconfigName", "周更" } };
    return QJsonObject { { "configList", QJsonArray { source } },
        { "homeConfig",
            QJsonObject { { "vzconfigId", 1000000 }, { "vzfst_Url", "http://127.0.0.1:1/a" } } } };
}

} // namespace

// The built-in set can be replaced by a file the setting names; a file that cannot be read never
// leaves the application without its shipped set.
class tst_builtin_set_file : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        fixture::useShippedBuiltinSet();
    }
    void cleanup()
    {
        // The shipped set is restored while the home still exists, so no later test starts with a
        // file set from a removed home.
        fixture::useShippedBuiltinSet();
        m_home.reset();
    }

    void shippedSetIsEmpty()
    {
        QCOMPARE(VZCommon::DefaultVZCommon()->dataStr(), VZCommon::bundledDataStr());
        QVERIFY(!VZCommon::bundledDataStr().isEmpty());
        // The shipped set has text but no schedule entries, so id 1000000 is found only once a
        // file is in force.
        QVERIFY(VZCommon::VZ_Class_WeekGetSeverConfigArr().isEmpty());
        QVERIFY(!VZCommon::VZ_Class_WeekGetOneServer(1000000));
    }

    void fileNamedBySettingReplacesShippedSet()
    {
        // useBuiltinSet returns the path of the file it wrote; an empty path would mean no file
        // was installed.
        QVERIFY(!fixture::useBuiltinSet(sampleSet()).isEmpty());
        const VZConfigPtr config = VZCommon::VZ_Class_WeekGetOneServer(1000000);
        QVERIFY(config);
        QCOMPARE(config->vzconfigName, QStringLiteral("周更"));
        QCOMPARE(VZCommon::VZ_Class_GetHomeComicListDic()->vzfst_Url, QStringLiteral("http://127.0.0.1:1/a"));
        // Installed sources are another store: the schedule look-up still reads the set only.
        QVERIFY(!VZCommon::VZ_Class_WeekGetOneServer(1));
    }

    void unreadableFileFallsBackToShippedSet_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no file at all
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("empty") << QByteArray("");
        // The first 40 bytes of a valid file: a truncated cipher text.
        QTest::newRow("cut short") << VZSourceFile::encodeObject(sampleSet()).left(40);
        QTest::newRow("not enciphered") << QByteArray("{\"configList\": []}");
        // Enciphered with a different password, so decoding must fail rather than give different
        // data.
        QTest::newRow("other password") << VZSourceFile::encodeObject(sampleSet(), "another_pass1");
        QTest::newRow("array, not object") << VZSourceFile::encipher("[1, 2]");
        QTest::newRow("list not a list") << VZSourceFile::encodeObject(QJsonObject { { "configList", 5 } });
    }
    void unreadableFileFallsBackToShippedSet()
    {
        QFETCH(QByteArray, content);
        // A set that was in force is replaced by the shipped one, not kept by accident.
        const QString path = fixture::useBuiltinSet(sampleSet());
        QVERIFY(VZCommon::VZ_Class_WeekGetOneServer(1000000));
        QFile file(path);
        // A null row means deleting the file; every other row overwrites it with the bad content.
        if (content.isNull()) {
            QVERIFY(file.remove());
        } else {
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(content);
            file.close();
        }
        // The expected warning must be registered before the call that logs it; if the warning
        // never comes, QTest fails the test.
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(
                "built-in source set .*builtin_sources.txt.* cannot be read: .+ - the shipped"));
        VZCommon::reloadBuiltInSet();
        QCOMPARE(VZCommon::DefaultVZCommon()->dataStr(), VZCommon::bundledDataStr());
        QVERIFY(!VZCommon::VZ_Class_WeekGetOneServer(1000000));
    }

private:
    // Held by pointer so that init and cleanup can make and drop a new home for each test.
    std::unique_ptr<TestHome> m_home;
};

QTEST_GUILESS_MAIN(tst_builtin_set_file)
#include "tst_builtin_set_file.moc"
