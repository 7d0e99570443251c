/*
 * Drives source management and the import page against a fixture server. initTestCase writes three
 * source files, two of them sharing id 1 in different folders. It also dates the last import four
 * days back and holds the archive route, so the start-up re-import stalls at its download. Qt Test
 * runs the slots in declaration order: the swipe test first deletes one of the twins. Next, the
 * import test waits for the held download to arrive, checks the greyed button and then releases
 * it. Last, the edge-swipe rows add twenty more sources. Screens are judged from screenshots by
 * the share of pixels near a colour inside given rectangles.
 */
#include "AppDriver.h"
#include "FixtureServer.h"
#include "HeldRoute.h"
#include "SourceCollection.h"
#include "SourceFixtures.h"
#include "TestHome.h"
#include "TestZip.h"
#include "data/VZDefaults.h"
#include "library/VZSetVC.h"
#include "library/sources/VZImportYViewController.h"
#include "library/sources/VZImportYuan.h"
#include "library/sources/VZYuanVC.h"
#include "store/KSFolders.h"
#include "store/KSUserDefaults.h"
#include "ui/KSTableView.h"
#include "ui/KSWindow.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QUrl>

// A person's walk through source management and the import page of the running application, with
// two installed sources sharing an id and the silent re-import of start-up held at its download.
namespace {

// A delete band counts as showing when more than 0.9 of its pixels are near this red, and as
// hidden when under 0.1 are.
const QColor kDeleteRed(0xFF, 0x3B, 0x30);
// kFolderPage is stored as the import address; kArchive is the route the held response answers on.
const QByteArray kFolderPage = "/repo/kestrelle/sources/tree/master/sources.html";
const QByteArray kArchive = "/repo/kestrelle/sources/raw/master/sources/collection.zip";

// A strip at the right end of a row, above the title of its "删除" button when it shows.
QRect deleteBand(const QRect& row)
{
    // For a row spanning x 0 to 389 with its top at 100, the band runs from x 329 over 50 px and
    // from y 104 over 8 px.
    return QRect(row.right() - 60, row.top() + 4, 50, 8);
}

}

class tst_walk_sources : public QObject {
    Q_OBJECT
    TestHome m_home;
    fixture::Server m_site;
    std::unique_ptr<fixture::HeldRoute> m_archive;
    std::unique_ptr<AppDriver> m_app;

    QString documents() const { return KSFolders::documentsPath(); }

    // The row of source management that shows this name, in window coordinates.
    QRect rowOf(const QString& name) const
    {
        // Waits up to 3000 ms and returns an empty rectangle when the name is absent; callers
        // check for that with isEmpty.
        QWidget* label = m_app->findText(name, 3000);
        if (!label)
            return {};
        const QRect text = m_app->windowRect(label);
        // The row is taken to be 50 px tall, centred on the label's middle, and as wide as the
        // window.
        return QRect(0, text.center().y() - 25, m_app->window()->width(), 50);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_site.isListening());
        // 甲源 and 乙源 share id 1 but sit in DownJson and UserImportJson; 丙源 has id 2.
        fixture::writeSourceFile(documents() + "/DownJson", "甲源.json",
            VZConfigToJson(*fixture::sampleSource(1, "甲源", m_site.baseUrl())));
        fixture::writeSourceFile(documents() + "/UserImportJson", "乙源.json",
            VZConfigToJson(*fixture::sampleSource(1, "乙源", m_site.baseUrl())));
        fixture::writeSourceFile(documents() + "/DownJson", "丙源.json",
            VZConfigToJson(*fixture::sampleSource(2, "丙源", m_site.baseUrl())));

        // The last import is old: start-up imports again, silently; its archive is held back.
        fixture::Response zip;
        zip.contentType = "application/zip";
        // The archive the held route serves; the import test later expects 源50.json in DownJson
        // once it has been imported.
        zip.body = fixture::zipBytes(
            fixture::collectionEntries("sources", fixture::sampleSources(2, 50, m_site.baseUrl())));
        m_archive = std::make_unique<fixture::HeldRoute>(m_site, kArchive, zip);
        KSUserDefaults& defaults = KSUserDefaults::standard();
        defaults.setString(VZImportYuan::RepositoryOriginKey, m_site.baseUrl());
        defaults.setString(VZDefault_DownImportUrl, m_site.url(QString::fromLatin1(kFolderPage)));
        // 4 * 86400 s puts the last successful import four days before now.
        defaults.setInteger(VZDefault_SaveImportSuccTime, QDateTime::currentSecsSinceEpoch() - 4 * 86400);
        defaults.synchronize();

        m_app = std::make_unique<AppDriver>();
        QVERIFY(m_app->launch());
    }

    void cleanupTestCase()
    {
        m_archive.reset();
        m_app.reset();
    }

    // A swipe shows the swiped row's "删除" only; it deletes that source's file, not its twin's.
    void swipeDeletesTheSwipedSourceOnly()
    {
        QVERIFY(m_app->tapTab(QStringLiteral("设置")));
        QVERIFY(m_app->tapText(QStringLiteral("源管理")));
        QVERIFY(m_app->waitForScreen<VZYuanVC>());
        const QRect twin = rowOf(QStringLiteral("乙源"));
        const QRect first = rowOf(QStringLiteral("甲源"));
        QVERIFY(!twin.isEmpty() && !first.isEmpty());

        // A leftward drag of 160 px that starts 60 px inside the twin row's right edge.
        m_app->drag(
            QPoint(twin.right() - 60, twin.center().y()), QPoint(twin.right() - 220, twin.center().y()));
        // Only the swiped twin may show its red band; the other row sharing its id must stay
        // clear.
        QVERIFY(m_app->waitDrawn([&](const QImage& shot) {
            return shareNear(shot, deleteBand(twin), kDeleteRed) > 0.9
                && shareNear(shot, deleteBand(first), kDeleteRed) < 0.1;
        }));
        m_app->grab(QStringLiteral("walk_sources_swipe"));

        QVERIFY(m_app->tapText(QStringLiteral("删除")));
        QVERIFY(AppDriver::waitFor([&] { return !m_app->findText(QStringLiteral("乙源"), 0); }));
        QVERIFY(m_app->findText(QStringLiteral("甲源")));
        const QRect left = rowOf(QStringLiteral("甲源"));
        QVERIFY(m_app->waitDrawn([&](const QImage& shot) {
            return shareNear(shot, deleteBand(left), kDeleteRed) < 0.1
                && shareNear(shot, deleteBand(rowOf(QStringLiteral("丙源"))), kDeleteRed) < 0.1;
        }));
        // The file of the deleted twin is gone, while the DownJson file with the same id is kept.
        QVERIFY(!QFileInfo::exists(documents() + "/UserImportJson/乙源.json"));
        QVERIFY(QFileInfo::exists(documents() + "/DownJson/甲源.json"));
    }

    // While the start-up import runs, "导入" is greyed, a tap says an import is running, and the
    // page gives "导入" back once it ends.
    void importPageShowsTheRunningImport()
    {
        // Up to 30 s for the start-up import's request to reach the held route.
        QVERIFY(AppDriver::waitFor([&] { return m_archive->arrived(); }, 30000));
        m_app->reset();
        QVERIFY(m_app->tapTab(QStringLiteral("推荐")));
        QVERIFY(m_app->tapText(QStringLiteral("导入自定义源")));
        auto* page = m_app->waitForScreen<VZImportYViewController>();
        QVERIFY(page);
        const QRect button = m_app->windowRect(page->importBtn());
        // Grey near 9A9A9A within tolerance 8 and no white inside the button is taken as its
        // greyed look.
        QVERIFY(m_app->waitDrawn([&](const QImage& shot) {
            return shareNear(shot, button, QColor(0x9A, 0x9A, 0x9A), 8) > 0
                && shareNear(shot, button, Qt::white, 8) == 0;
        }));
        m_app->grab(QStringLiteral("walk_sources_import_running"));
        m_app->tap(page->importBtn());
        // Tapping the greyed button must bring up the already-running overlay rather than start a
        // second import.
        QVERIFY(m_app->waitOverlay(VZImportYuan::kAlreadyRunning));

        m_archive->release();
        // Once released, the import must end within 30 s and the button must show white again.
        QVERIFY(AppDriver::waitFor([] { return !VZImportYuan::shared()->isImporting(); }, 30000));
        QVERIFY(
            m_app->waitDrawn([&](const QImage& shot) { return shareNear(shot, button, Qt::white, 8) > 0; }));
        // The imported file's name is percent-encoded, so the expected path encodes 源50.json the
        // same way.
        QVERIFY(QFileInfo::exists(documents() + "/DownJson/" + QUrl::toPercentEncoding("源50.json")));
    }

    // Over a list of sources longer than the screen, a swipe from the left edge goes back; a drag
    // up scrolls the list, wherever it starts.
    void edgeSwipeGoesBackOverTheList_data()
    {
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<bool>("back");
        // Window pixel coordinates: a start 4 px from the left edge counts as an edge swipe, while
        // the rows starting at 6 px or in the middle drag up 400 px.
        QTest::newRow("swipe from the left edge") << QPoint(4, 420) << QPoint(300, 430) << true;
        QTest::newRow("drag up in the middle") << QPoint(195, 650) << QPoint(195, 250) << false;
        QTest::newRow("drag up along the edge") << QPoint(6, 650) << QPoint(8, 250) << false;
    }

    void edgeSwipeGoesBackOverTheList()
    {
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(bool, back);
        // Twenty extra files with ids 101 to 120 make the list longer than the screen; each row
        // writes them again under the same names.
        for (int i = 1; i <= 20; ++i)
            fixture::writeSourceFile(documents() + "/DownJson", QStringLiteral("丁源%1.json").arg(i),
                VZConfigToJson(
                    *fixture::sampleSource(100 + i, QStringLiteral("丁源%1").arg(i), m_site.baseUrl())));
        KSUserDefaults::standard().setInteger(VZDefault_GetVzConfigArr, 0);
        m_app->reset();
        QVERIFY(m_app->tapTab(QStringLiteral("设置")));
        QVERIFY(m_app->tapText(QStringLiteral("源管理")));
        auto* page = m_app->waitForScreen<VZYuanVC>();
        QVERIFY(page);
        KSTableView* list = page->tableView();
        QVERIFY(list);
        // The content must exceed the visible height by more than 300 px, so the 400 px drag-up
        // rows have room to scroll.
        QVERIFY(AppDriver::waitFor(
            [&] { return list->contentSize().height() > list->boundsSize().height() + 300; }));
        QVERIFY(m_app->waitStill());
        const QImage before = m_app->grab();
        // A drag-up row passes only when the offset grows by more than 100 px from this baseline.
        const qreal top = list->contentOffset().y();

        m_app->drag(from, to);
        if (back) {
            QVERIFY(m_app->waitForScreen<VZSetVC>());
            // The back row ends here once the settings screen is on top and the picture differs
            // from the one taken before the drag.
            QVERIFY(m_app->waitDrawn([&](const QImage& shot) { return shot != before; }));
            m_app->grab(QStringLiteral("walk_sources_swiped_back"));
            return;
        }
        QVERIFY(AppDriver::waitFor([&] { return list->contentOffset().y() > top + 100; }));
        QVERIFY(m_app->waitStill());
        // A drag up must leave the same source management page on top.
        QCOMPARE(m_app->topScreen(), page);
        QVERIFY(m_app->grab() != before);
    }
};

QTEST_MAIN(tst_walk_sources)
#include "tst_walk_sources.moc"
