#include "AppDriver.h"
#include "TestHome.h"
#include "library/VZSetVC.h"
#include "screenbase/VZYinSiWebVC.h"
#include "ui/KSWindow.h"
#include "ui/KSWindowFrame.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

// The in-app web pages of the settings tab open inside the one window the person sees and leave
// nothing behind; closing that window ends the application.
namespace {

QString describe(QWindow* window)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->windowHandle() == window)
            return QStringLiteral("%1 \"%2\"")
                .arg(QLatin1String(widget->metaObject()->className()), window->title());
    return QStringLiteral("%1 \"%2\"").arg(QLatin1String(window->metaObject()->className()), window->title());
}

// Windows on the desktop: shown top-level windows, and widgets shown as windows of their own (the
// device's screen is drawn inside the frame, not as a window).
QStringList shownWindows()
{
    QStringList shown;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->isVisible())
            shown << describe(window);
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && !widget->graphicsProxyWidget() && !widget->windowHandle())
            shown
                << QStringLiteral("%1 (no window yet)").arg(QLatin1String(widget->metaObject()->className()));
    return shown;
}

}

class tst_walk_web_pages : public QObject {
    Q_OBJECT
    TestHome m_home;
    std::unique_ptr<AppDriver> m_app;

    bool onlyTheFrameShown() const
    {
        const QStringList shown = shownWindows();
        KSWindowFrame* frame = m_app->window() ? m_app->window()->frame() : nullptr;
        const bool alone
            = frame && shown.size() == 1 && frame->windowHandle() && frame->windowHandle()->isVisible();
        if (!alone)
            qWarning().noquote() << "windows shown:" << shown.join(QStringLiteral(", "));
        return alone;
    }

private slots:
    void initTestCase()
    {
        m_app = std::make_unique<AppDriver>();
        QVERIFY(m_app->launch());
        QVERIFY(onlyTheFrameShown());
    }
    void cleanupTestCase() { m_app.reset(); }

    void pagesStayInTheWindow_data()
    {
        QTest::addColumn<QString>("row");
        QTest::newRow("privacy policy") << "隐私政策";
        QTest::newRow("disclaimer") << "免责声明";
        QTest::newRow("privacy policy again") << "隐私政策";
    }

    void pagesStayInTheWindow()
    {
        QFETCH(QString, row);
        m_app->reset();
        QVERIFY(m_app->tapTab(QStringLiteral("设置")));
        QVERIFY(m_app->waitForScreen<VZSetVC>());
        QVERIFY(m_app->tapText(row));
        auto* page = m_app->waitForScreen<VZYinSiWebVC>();
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->webView() && page->webView()->estimatedProgress() >= 1.0, 60000);
        // The page's text is drawn where the view is, inside the one window.
        const QRect view = m_app->windowRect(page->webView());
        QVERIFY(m_app->waitDrawn([&](const QImage& shot) { return distinctColours(shot, view) > 3; }, 30000));
        QVERIFY(onlyTheFrameShown());
        QVERIFY(m_app->tapBack());
        QVERIFY(m_app->waitForScreen<VZSetVC>());
        QApplication::processEvents();
        QVERIFY(onlyTheFrameShown());
    }

    // The person closes the window through the window manager: the application ends, as main
    // runs it, by its event loop returning (a time-out ends the loop otherwise, with status 2).
    void closingTheWindowEndsTheApplication()
    {
        KSWindowFrame* frame = m_app->window()->frame();
        QVERIFY(frame && frame->windowHandle());
        QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);
        QTimer giveUp;
        giveUp.setSingleShot(true);
        connect(&giveUp, &QTimer::timeout, qApp, [] { QCoreApplication::exit(2); });
        giveUp.start(60000);
        QTimer::singleShot(0, frame, [frame] { frame->windowHandle()->close(); });
        QCOMPARE(QApplication::exec(), 0);
        QCOMPARE(quitting.count(), 1);
    }
};

QTEST_MAIN(tst_walk_web_pages)
#include "tst_walk_web_pages.moc"
