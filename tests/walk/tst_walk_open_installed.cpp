#include "AppDriver.h"
#include "FixtureServer.h"
#include "SourceCollection.h"
#include "SourceFixtures.h"
#include "TestHome.h"
#include "WalkSource.h"
#include "browse/category/VZChooseListVC.h"
#include "library/sources/VZYuanVC.h"
#include "store/KSFolders.h"
#include "ui/KSDevice.h"

#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

// A person opens with the application a source file that is installed already (one of the
// collection's files): source management and the categories tab's source chooser each list it
// once, and deleting it leaves no copy behind to come back.
namespace {

const QString kName = QStringLiteral("同源站");

// The labels on the top screen that show the text, as drawn.
int shownTimes(AppDriver& app, const QString& text)
{
    KSViewController* top = app.topScreen();
    if (!top)
        return -1;
    int times = 0;
    for (QLabel* label : top->findChildren<QLabel*>()) {
        if (label->isVisibleTo(top) && label->text().trimmed() == text
            && app.windowRect(label).intersects(app.windowRect(top)))
            ++times;
    }
    return times;
}

}

class tst_walk_open_installed : public QObject {
    Q_OBJECT
    TestHome m_home;
    fixture::Server m_site;
    QTemporaryDir m_files;
    std::unique_ptr<AppDriver> m_app;
    QString m_installed;

    VZYuanVC* openSourceManagement()
    {
        m_app->reset();
        if (!m_app->tapTab(QStringLiteral("设置")) || !m_app->tapText(QStringLiteral("源管理")))
            return nullptr;
        auto* screen = m_app->waitForScreen<VZYuanVC>();
        if (!screen || !AppDriver::waitFor([screen] { return screen->sourcesShown(); })
            || !m_app->waitStill())
            return nullptr;
        return screen;
    }

private slots:
    void initTestCase()
    {
        KSDevice::setKind(KSDevice::Kind::Phone);
        QVERIFY(m_site.isListening());
        const QString collection = KSFolders::documentsPath() + QStringLiteral("/DownJson");
        m_installed = fixture::writeSourceFile(collection, kName + QStringLiteral(".json"),
            VZConfigToJson(*fixture::sampleSource(7701, kName, m_site.baseUrl())));
        QVERIFY(!m_installed.isEmpty());
        m_app = std::make_unique<AppDriver>();
        QVERIFY(m_app->launch());
        // The very file of the collection, handed over.
        QVERIFY(
            walk::handOver(*m_app, *fixture::sampleSource(7701, kName, m_site.baseUrl()), m_files.path()));
    }

    void cleanupTestCase() { m_app.reset(); }

    void sourceManagementListsItOnce()
    {
        VZYuanVC* screen = openSourceManagement();
        QVERIFY(screen);
        QCOMPARE(screen->titleArr.size(), 1);
        QCOMPARE(shownTimes(*m_app, kName), 1);
        m_app->grab(QStringLiteral("walk_open_installed_sources"));
    }

    void sourceChooserListsItOnce()
    {
        m_app->reset();
        QVERIFY(m_app->tapTab(QStringLiteral("分类")));
        QVERIFY(m_app->tapNamed(QStringLiteral("navLeftBtn")));
        auto* chooser = m_app->waitForScreen<VZChooseListVC>();
        QVERIFY(chooser);
        QVERIFY(m_app->findText(kName));
        QVERIFY(m_app->waitStill());
        int sources = 0;
        for (int i = 0; i < chooser->itemCount(0); ++i)
            sources += chooser->isAddCell(0, i) ? 0 : 1;
        QCOMPARE(sources, 1);
        QCOMPARE(shownTimes(*m_app, kName), 1);
        m_app->grab(QStringLiteral("walk_open_installed_chooser"));
    }

    // Deleted, the source is gone for good: no copy of it lists it again.
    void deletedItStaysGone()
    {
        VZYuanVC* screen = openSourceManagement();
        QVERIFY(screen);
        QVERIFY(walk::swipeRow(*m_app, kName));
        QVERIFY(m_app->tapText(QStringLiteral("删除")));
        QVERIFY(AppDriver::waitFor([&] { return !m_app->findText(kName, 0); }));
        QVERIFY(!QFileInfo::exists(m_installed));
        screen = openSourceManagement();
        QVERIFY(screen);
        QVERIFY(screen->titleArr.isEmpty());
        QVERIFY(!m_app->findText(kName, 1000));
    }
};

QTEST_MAIN(tst_walk_open_installed)
#include "tst_walk_open_installed.moc"
