#include "AppDriver.h"
#include "SourceCollection.h"
#include "SourceFixtures.h"
#include "TestHome.h"
#include "WalkSource.h"
#include "browse/search/VZSearchVC.h"
#include "data/VZCommon.h"
#include "data/VZDefaults.h"
#include "library/sources/VZSetYuanVC.h"
#include "library/sources/VZYuanVC.h"
#include "screenbase/VZBaseViewController.h"
#include "screenbase/VZSearchPageVC.h"
#include "store/KSFolders.h"
#include "store/KSUserDefaults.h"
#include "ui/KSAlertController.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

// Taps on controls that take themselves or their screen away (a search word rebuilt under the
// finger, a sheet's button, a row's 删除), made through the window and its frame as a person makes
// them: the application lives on, shows what the tap asked for, and takes the next tap.
class tst_walk_closing_taps : public QObject {
    Q_OBJECT
    TestHome m_home;
    std::unique_ptr<AppDriver> m_app;

    // The categories tab's search entry, from the first screen of every tab.
    VZSearchPageVC* openSearchEntry()
    {
        m_app->reset();
        if (!m_app->tapTab(QStringLiteral("分类")))
            return nullptr;
        if (QWidget* cancel = m_app->findText(QStringLiteral("取消"), 2000))
            m_app->tap(cancel);
        if (!m_app->tapNamed(QStringLiteral("navRightBtn")))
            return nullptr;
        return m_app->waitForScreen<VZSearchPageVC>();
    }

    VZYuanVC* openSourceManagement()
    {
        m_app->reset();
        if (!m_app->tapTab(QStringLiteral("设置")) || !m_app->tapText(QStringLiteral("源管理")))
            return nullptr;
        return m_app->waitForScreen<VZYuanVC>();
    }

private slots:
    void initTestCase()
    {
        const QString documents = KSFolders::documentsPath();
        for (const auto& [id, name] :
            { std::pair { 1, QStringLiteral("甲源") }, { 2, QStringLiteral("乙源") } })
            fixture::writeSourceFile(
                documents + "/DownJson", name + ".json", VZConfigToJson(*fixture::sampleSource(id, name)));
        auto made = fixture::sampleSource(3, QStringLiteral("自制源"));
        made->vzconfigUserCreate = VZConfigUserCreateMark;
        fixture::writeSourceFile(
            documents + '/' + VZUserCreateJsonFolder, "自制源.json", VZConfigToJson(*made));
        // Source management reminds of imports until one succeeded; here it reminds when asked.
        KSUserDefaults::standard().setInteger(VZDefault_ImportFileSuccess, 1);
        m_app = std::make_unique<AppDriver>();
        QVERIFY(m_app->launch());
    }

    void cleanupTestCase() { m_app.reset(); }

    // A hot word and a kept word rebuild the words under the finger as they search.
    void searchWordOpensResults_data()
    {
        QTest::addColumn<QString>("word");
        QTest::newRow("a hot word") << VZBaseViewController::builtInHotWords().value(1);
        QTest::newRow("a word searched before") << QStringLiteral("海边的卡夫卡");
    }

    void searchWordOpensResults()
    {
        QFETCH(QString, word);
        KSUserDefaults::standard().setObject(
            VZSearchPageVC::HistoryKey, QStringList { QStringLiteral("海边的卡夫卡") });
        QVERIFY(openSearchEntry());
        QVERIFY(m_app->tapText(word));
        auto* results = m_app->waitForScreen<VZSearchVC>();
        QVERIFY(results);
        QCOMPARE(results->searchText, word);
        QCOMPARE(VZSearchPageVC::searchHistories().value(0), word);
        QVERIFY(m_app->tapBack());
        QVERIFY(m_app->waitForScreen<VZSearchPageVC>());
        // The rebuilt words take taps again.
        QVERIFY(m_app->tapText(word));
        QVERIFY(m_app->waitForScreen<VZSearchVC>());
    }

    // "清空" hides itself and the words under it.
    void clearingTheHistoryHidesIt()
    {
        KSUserDefaults::standard().setObject(
            VZSearchPageVC::HistoryKey, QStringList { QStringLiteral("旧词") });
        QVERIFY(openSearchEntry());
        QVERIFY(m_app->tapText(QStringLiteral("清空")));
        QVERIFY(AppDriver::waitFor([&] { return !m_app->findText(QStringLiteral("旧词"), 0); }));
        QVERIFY(VZSearchPageVC::searchHistories().isEmpty());
        QVERIFY(!m_app->findText(QStringLiteral("清空"), 0));
        QVERIFY(m_app->tapText(VZBaseViewController::builtInHotWords().value(0)));
        QVERIFY(m_app->waitForScreen<VZSearchVC>());
    }

    // A sheet's or an alert's button closes it and then does its work; a row's 删除 takes the row.
    void sheetButtonsInSourceManagement_data()
    {
        QTest::addColumn<QString>("opener"); // a button's text, or "swipe" for a row's swipe
        QTest::addColumn<QString>("control");
        QTest::newRow("the reminder's 关闭") << QStringLiteral("管理") << QStringLiteral("关闭");
        QTest::newRow("the reminder's 创建新源") << QStringLiteral("管理") << QStringLiteral("创建新源");
        QTest::newRow("the share sheet's 取消") << QStringLiteral("分享") << QStringLiteral("取消");
        QTest::newRow("the share sheet's 复制文字") << QStringLiteral("分享") << QStringLiteral("复制文字");
        QTest::newRow("a row's 删除") << QStringLiteral("swipe") << QStringLiteral("删除");
    }

    void sheetButtonsInSourceManagement()
    {
        QFETCH(QString, opener);
        QFETCH(QString, control);
        QGuiApplication::clipboard()->clear();
        QVERIFY(openSourceManagement());
        if (opener == QStringLiteral("swipe")) {
            QVERIFY(walk::swipeRow(*m_app, QStringLiteral("乙源")));
        } else {
            QVERIFY(m_app->tapText(opener));
            QVERIFY(m_app->waitForScreen<KSAlertController>());
        }
        QVERIFY(m_app->tapText(control));

        if (control == QStringLiteral("创建新源")) {
            QVERIFY(m_app->waitForScreen<VZSetYuanVC>());
            QVERIFY(m_app->tapBack());
        }
        QVERIFY(m_app->waitForScreen<VZYuanVC>());
        if (control == QStringLiteral("删除"))
            QVERIFY(AppDriver::waitFor([&] { return !m_app->findText(QStringLiteral("乙源"), 0); }));
        if (control == QStringLiteral("复制文字"))
            QVERIFY(QGuiApplication::clipboard()->text().size() > 0);
        // The screen takes taps again.
        QVERIFY(m_app->tapBack());
        QVERIFY(m_app->findText(QStringLiteral("源管理")));
    }
};

QTEST_MAIN(tst_walk_closing_taps)
#include "tst_walk_closing_taps.moc"
