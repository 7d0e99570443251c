/*
 * Starts the app by hand on a fresh home: it connects the platform and calls the launch handler
 * directly instead of the driver's launch. It waits for the start page to go, then checks that the
 * disclaimer's title, agree button and message are shown and actually painted. Finally it saves a
 * screenshot and taps agree until the tab bar appears with nothing presented over it.
 */
#include "AppDriver.h"
#include "TestHome.h"
#include "shell/AppDelegate.h"
#include "ui/KSTabBarController.h"
#include "ui/KSWindow.h"

#include <QTest>

// A new user's first run: the start page goes, the disclaimer asks with the product's own name,
// and agreeing opens the tabs. Its picture is the one in docs/screens/disclaimer.png.
class tst_walk_disclaimer : public QObject {
    Q_OBJECT
    TestHome m_home;
    std::unique_ptr<AppDriver> m_app;

private slots:
    void cleanupTestCase() { m_app.reset(); }

    void firstRunAsksAndAgreeingOpensTheTabs()
    {
        m_app = std::make_unique<AppDriver>();
        AppDelegate* app = m_app->delegate();
        app->connectPlatform();
        app->application_didFinishLaunchingWithOptions({});
        // loadBackView is polled for up to 15 s; the disclaimer is looked for only after it
        // clears.
        QVERIFY(AppDriver::waitFor([&] { return !app->loadBackView; }, 15000));
        QVERIFY(m_app->findText(AppDelegate::kDisclaimerTitle));
        QWidget* agree = m_app->findText(AppDelegate::kDisclaimerAgree);
        QVERIFY(agree);
        QVERIFY(AppDelegate::disclaimerMessage().startsWith(QStringLiteral("Kestrelle提醒您")));
        QWidget* message = m_app->findText(AppDelegate::disclaimerMessage());
        QVERIFY(message);
        // Clipping to the window keeps the colour check to the part of the message that can be
        // seen.
        const QRect text = m_app->windowRect(message).intersected(m_app->window()->rect());
        // More than three distinct colours inside the text's rectangle means glyphs were drawn
        // there, not a blank or flat fill.
        QVERIFY(m_app->waitDrawn([&](const QImage& shot) { return distinctColours(shot, text) > 3; }));
        QVERIFY(m_app->waitStill());
        m_app->grab(QStringLiteral("disclaimer"));

        m_app->tap(agree);
        QVERIFY(AppDriver::waitFor([&] {
            return m_app->tabs() && AppDriver::isAppeared(m_app->tabs())
                && !m_app->tabs()->presentedViewController();
        }));
    }
};

QTEST_MAIN(tst_walk_disclaimer)
#include "tst_walk_disclaimer.moc"
