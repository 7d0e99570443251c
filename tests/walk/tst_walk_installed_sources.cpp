#include "AppDriver.h"
#include "SourceFixtures.h"
#include "TestHome.h"
#include "data/VZCommon.h"
#include "library/sources/VZYuanVC.h"
#include "records/VZConfig.h"
#include "screenbase/VZPrompts.h"
#include "store/KSFolders.h"
#include "ui/KSAlertController.h"
#include "ui/KSDevice.h"
#include "ui/KSTabBarController.h"
#include "ui/KSTableView.h"

#include <QFile>
#include <QSet>
#include <QTest>

namespace {

QString folder(const QString& name)
{
    return KSFolders::documentsPath() + QLatin1Char('/') + name;
}

const QString kTooLarge = QStringLiteral("过大的源");

} // namespace

// A person who used an earlier version starts this one: the sources that version let in and read
// are on disk before the start. Those past what an import lets in now are read; the one past what
// the store reads is named once, with why, and source management lists it as not loaded.
class tst_walk_installed_sources : public QObject {
    Q_OBJECT
    TestHome m_home;
    std::unique_ptr<AppDriver> m_app;
    QSet<qint64> m_expected;

    void place(const QString& name, const QString& file, qint64 id, const QString& title,
        const fixture::SourceBulk& bulk, bool read = true)
    {
        QVERIFY(!fixture::writeSourceJson(folder(name), file, fixture::bulkySourceJson(id, title, bulk))
                     .isEmpty());
        if (read)
            m_expected.insert(id);
    }

private slots:
    void initTestCase()
    {
        KSDevice::setKind(KSDevice::Kind::Phone);
        place("UserCreateJson", "own.json", 200, QStringLiteral("我的长规则源"), { 600 * 1024, 0, 0, 1, 0 });
        place("DownJson", "big.json", 201, QStringLiteral("大源"), { 0, 1'200'000, 0, 1, 0 });
        for (int i = 0; i < 3; ++i)
            place("DownJson", QStringLiteral("values%1.json").arg(i), 210 + i,
                QStringLiteral("多值源%1").arg(i), { 0, 0, 5000, 30, 0 });
        place("UserImportJson", "names.json", 202, QStringLiteral("长分类名源"), { 0, 0, 2, 1, 250 });
        place("DownJson", "categories.json", 203, QStringLiteral("多分类源"), { 0, 0, 20'000, 4, 0 });
        for (int i = 0; i < 40; ++i)
            place("DownJson/set", QStringLiteral("%1.json").arg(i), 300 + i,
                QStringLiteral("合集源%1").arg(i), { 0, 900'000, 0, 1, 0 });
        // Past the size of a source file the store reads.
        place("DownJson", "huge.json", 209, kTooLarge, { 0, 13 * 1024 * 1024, 0, 1, 0 }, false);
        m_app = std::make_unique<AppDriver>();
        QVERIFY(m_app->launch());
    }

    void cleanupTestCase() { m_app.reset(); }

    void everyOtherSourceIsRead()
    {
        QSet<qint64> read;
        for (const VZConfigPtr& config : VZCommon::getDownJsonArr())
            read.insert(config->vzconfigId);
        QCOMPARE(read, m_expected);
    }

    // Told once the start page has gone, naming the source and why; not again at the next start.
    void theOneLeftOutIsNamedOnce()
    {
        QVERIFY(m_app->findText(VZPrompts::kLeftOutTitle, 30000));
        auto* alert = qobject_cast<KSAlertController*>(m_app->topScreen());
        QVERIFY(alert);
        QVERIFY2(alert->message().contains(kTooLarge), qPrintable(alert->message()));
        QVERIFY2(alert->message().contains(QStringLiteral("a source file may hold")),
            qPrintable(alert->message()));
        QVERIFY(!alert->message().contains(QStringLiteral("大源0")));
        m_app->grab(QStringLiteral("walk_sources_left_out"));
        QVERIFY(m_app->tapText(QStringLiteral("确定")));
        QTRY_VERIFY(!m_app->tabs()->presentedViewController());

        VZPrompts::tellLeftOutSources();
        QVERIFY(!m_app->findText(VZPrompts::kLeftOutTitle, 3000));
    }

    // Source management lists it below the sources as not loaded, and a tap on it says why.
    void sourceManagementListsItAsNotLoaded()
    {
        QVERIFY(m_app->tapTab(QStringLiteral("设置")));
        QVERIFY(m_app->tapText(QStringLiteral("源管理")));
        auto* screen = m_app->waitForScreen<VZYuanVC>();
        QVERIFY(screen);
        QTRY_VERIFY(screen->sourcesShown());
        QCOMPARE(screen->titleArr.size(), m_expected.size());
        QCOMPARE(screen->leftOutArr.size(), 1);
        screen->tableView()->scrollToRow(
            { 1, 0 }, KSCollectionView::ScrollPosition::CenteredVertically, false);
        QVERIFY(m_app->findText(VZYuanVC::kLeftOutHeader));
        QVERIFY(m_app->waitStill());
        // Its name is drawn, in grey.
        QWidget* name = m_app->findText(kTooLarge);
        QVERIFY(name);
        const QImage shot = m_app->grab(QStringLiteral("walk_sources_not_loaded_section"));
        int darkest = 255;
        const QRect where = m_app->windowRect(name);
        for (int y = where.top(); y <= where.bottom(); ++y)
            for (int x = where.left(); x <= where.right(); ++x)
                darkest = qMin(darkest, qGray(shot.pixel(x, y)));
        QVERIFY2(darkest >= 0x80 && darkest < 0xE0, qPrintable(QString::number(darkest)));
        QVERIFY(m_app->tapText(kTooLarge));
        QTRY_VERIFY(qobject_cast<KSAlertController*>(m_app->topScreen()));
        auto* alert = qobject_cast<KSAlertController*>(m_app->topScreen());
        QVERIFY2(alert->message().contains(QStringLiteral("huge.json")), qPrintable(alert->message()));
        m_app->grab(QStringLiteral("walk_sources_not_loaded"));
        QVERIFY(m_app->tapText(QStringLiteral("确定")));
        QTRY_VERIFY(m_app->topScreen() == screen);

        // Deleting it removes its file, and the section goes with it.
        screen->deleteLeftOutRow(0);
        QTRY_VERIFY(screen->leftOutArr.isEmpty());
        QVERIFY(!QFile::exists(folder("DownJson") + QStringLiteral("/huge.json")));
        QVERIFY(!m_app->findText(VZYuanVC::kLeftOutHeader, 1000));
        QCOMPARE(screen->titleArr.size(), m_expected.size());
        m_app->reset();
    }
};

QTEST_MAIN(tst_walk_installed_sources)
#include "tst_walk_installed_sources.moc"
