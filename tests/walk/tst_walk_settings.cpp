#include "AppDriver.h"
#include "SourceCollection.h"
#include "SourceFixtures.h"
#include "TestHome.h"
#include "data/VZCommon.h"
#include "library/VZSetVC.h"
#include "library/downloads/VZDownloadVC.h"
#include "library/history/VZHistoryVC.h"
#include "library/sources/VZSetYuanTableCell.h"
#include "library/sources/VZSetYuanVC.h"
#include "library/sources/VZYuanVC.h"
#include "store/KSFolders.h"
#include "ui/KSViewController.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

// A person's walk through the "设置" tab: its rows, the pages they open, and source management
// down to the editor of a source made by hand.
namespace {

// Text leaves many shades of grey where it is drawn; an empty place has one colour.
bool drawsText(const QImage& shot, const QRect& where)
{
    return distinctColours(shot, where) > 3;
}

}

class tst_walk_settings : public QObject {
    Q_OBJECT
    TestHome m_home;
    std::unique_ptr<AppDriver> m_app;

    // Waits until the top screen shows this text and the text is in the window's picture. Some
    // labels let taps through, so they are looked for on the top screen, not under a finger.
    bool textDrawn(const QString& text)
    {
        QWidget* shown = nullptr;
        AppDriver::waitFor([&] {
            KSViewController* top = m_app->topScreen();
            const QList<QWidget*> all = top ? top->findChildren<QWidget*>() : QList<QWidget*>();
            for (QWidget* w : all) {
                const auto* label = qobject_cast<QLabel*>(w);
                const auto* button = qobject_cast<QAbstractButton*>(w);
                const QString t = label ? label->text() : button ? button->text() : QString();
                if (w->isVisible() && t.trimmed() == text)
                    shown = w;
            }
            return shown != nullptr;
        });
        if (!shown)
            return false;
        const QRect where = m_app->windowRect(shown);
        return m_app->waitDrawn([&](const QImage& shot) { return drawsText(shot, where); });
    }

    // The settings tab with its first screen on top.
    bool openSettings()
    {
        m_app->reset();
        return m_app->tapTab(QStringLiteral("设置")) && m_app->waitForScreen<VZSetVC>();
    }

private slots:
    void initTestCase()
    {
        // A source made in the editor earlier, with a request header of its own.
        auto made = fixture::sampleSource(31, QStringLiteral("我的源"));
        made->vzconfigUserCreate = VZConfigUserCreateMark;
        made->vzreqHeader.insert(QStringLiteral("Referer"), QStringLiteral("https://made.example/"));
        QVERIFY(
            !fixture::writeSourceFile(KSFolders::documentsPath() + QLatin1Char('/') + VZUserCreateJsonFolder,
                QStringLiteral("我的源.json"), VZConfigToJson(*made))
                 .isEmpty());
        m_app = std::make_unique<AppDriver>();
        QVERIFY(m_app->launch());
    }

    void cleanupTestCase() { m_app.reset(); }

    void settingsDrawsItsRows()
    {
        QVERIFY(openSettings());
        for (const QString& row : { QStringLiteral("预加载下一章"), QStringLiteral("阅读数据丢失"),
                 QStringLiteral("下载列表"), QStringLiteral("源管理") })
            QVERIFY2(textDrawn(row), qPrintable(row));
        m_app->grab(QStringLiteral("settings"));
    }

    void rowsOpenTheirPages_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("picture");
        QTest::newRow("downloads") << "下载列表"
                                   << "快去下载吧！"
                                   << "download_list_empty";
        QTest::newRow("history") << "观看历史"
                                 << "快去观看吧！"
                                 << "walk_history_empty";
    }

    void rowsOpenTheirPages()
    {
        QFETCH(QString, row);
        QFETCH(QString, shown);
        QFETCH(QString, picture);
        QVERIFY(openSettings());
        KSViewController* settings = m_app->topScreen();
        QVERIFY(m_app->tapText(row));
        QVERIFY(AppDriver::waitFor(
            [&] { return m_app->topScreen() != settings && AppDriver::isAppeared(m_app->topScreen()); }));
        // The page's own title in its bar, and what it shows below.
        QVERIFY(textDrawn(row));
        QVERIFY(textDrawn(shown));
        m_app->grab(picture);
        QVERIFY(m_app->tapBack());
        QVERIFY(m_app->waitForScreen<VZSetVC>());
    }

    void sourceManagementOpensTheEditor()
    {
        QVERIFY(openSettings());
        QVERIFY(m_app->tapText(QStringLiteral("源管理")));
        QVERIFY(m_app->waitForScreen<VZYuanVC>());
        QVERIFY(textDrawn(QStringLiteral("我的源")));
        m_app->grab(QStringLiteral("source_management"));

        // The row's "编辑" opens the editor with the source's fields filled in.
        QVERIFY(m_app->tapText(QStringLiteral("编辑")));
        auto* editor = m_app->waitForScreen<VZSetYuanVC>();
        QVERIFY(editor);
        QLineEdit* name = nullptr;
        QVERIFY(AppDriver::waitFor([&] {
            for (QLineEdit* field : editor->findChildren<QLineEdit*>())
                if (field->isVisible() && field->text() == QStringLiteral("我的源"))
                    name = field;
            return name != nullptr;
        }));
        const QRect nameRect = m_app->windowRect(name);
        QVERIFY(m_app->waitDrawn([&](const QImage& shot) { return drawsText(shot, nameRect); }));
        QVERIFY(textDrawn(QStringLiteral("Referer")));
        QVERIFY(textDrawn(QStringLiteral("https://made.example/")));
        m_app->grab(QStringLiteral("source_editor_main"));
    }
};

QTEST_MAIN(tst_walk_settings)
#include "tst_walk_settings.moc"
