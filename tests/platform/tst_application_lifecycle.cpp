/*
 * Tests that KSApplicationLifecycle reports the background only once every shown window is hidden
 * or minimised, returns to the foreground as soon as one window is back, does not count a launch
 * with no windows as background, and emits its four transition signals in order. Window checks run
 * through the event loop, so each step lets queued work run with runQueued or waits with QTRY
 * before it asserts.
 */
#include "app/KSApplicationLifecycle.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace {

// Returns once the event loop has run what was queued before the call (the life cycle queues
// its look at the windows the same way).
void runQueued()
{
    QObject context;
    bool ran = false;
    // A zero-delay timer fires only after the events already posted, and the local context object
    // disconnects the lambda if the function returns first.
    QTimer::singleShot(0, &context, [&] { ran = true; });
    // QTRY_VERIFY keeps processing events until the flag is set or its timeout ends.
    QTRY_VERIFY(ran);
}

}

class tst_application_lifecycle : public QObject {
    Q_OBJECT
private slots:
    // Background means every window away; one window back is enough to return.
    void backgroundWhenEveryWindowIsAway_data()
    {
        // Both rows must give the same result: hiding a window and minimising it each count as
        // away.
        QTest::addColumn<bool>("minimise");
        QTest::newRow("hidden") << false;
        QTest::newRow("minimised") << true;
    }

    void backgroundWhenEveryWindowIsAway()
    {
        QFETCH(bool, minimise);
        KSApplicationLifecycle lifecycle;
        lifecycle.startMonitoring();
        QSignalSpy entered(&lifecycle, &KSApplicationLifecycle::didEnterBackground);
        QSignalSpy returned(&lifecycle, &KSApplicationLifecycle::willEnterForeground);

        QWidget first, second;
        first.show();
        second.show();
        QTRY_VERIFY(first.isVisible());
        runQueued();
        // Two shown windows must not leave the state at Background after the queued check has run.
        QCOMPARE(lifecycle.applicationState() == KSApplicationLifecycle::State::Background, false);

        auto away = [&](QWidget& w) { minimise ? w.showMinimized() : w.hide(); };
        away(first);
        // The queued check has to run before the count is read, or a wrong early signal would go
        // unseen.
        runQueued();
        QCOMPARE(entered.size(), 0);
        away(second);
        // The last window going away triggers exactly one didEnterBackground, and only after the
        // queued check.
        QTRY_COMPARE(entered.size(), 1);
        QVERIFY(lifecycle.isInBackground());

        // showNormal brings back a hidden widget as well as a minimised one, so it serves both
        // rows.
        second.showNormal();
        QTRY_COMPARE(returned.size(), 1);
        QVERIFY(!lifecycle.isInBackground());
        // Coming back emits no second didEnterBackground.
        QCOMPARE(entered.size(), 1);
    }

    // Having no window at all is not the same as every window being away.
    void launchingWithoutWindowIsNotBackground()
    {
        KSApplicationLifecycle lifecycle;
        lifecycle.startMonitoring();
        QSignalSpy entered(&lifecycle, &KSApplicationLifecycle::didEnterBackground);
        runQueued();
        QCOMPARE(entered.size(), 0);
    }

    void transitionsComeInPlatformOrder()
    {
        KSApplicationLifecycle lifecycle;
        QStringList events;
        connect(&lifecycle, &KSApplicationLifecycle::willResignActive, [&] { events << "resign"; });
        connect(&lifecycle, &KSApplicationLifecycle::didEnterBackground, [&] { events << "background"; });
        connect(&lifecycle, &KSApplicationLifecycle::willEnterForeground, [&] { events << "foreground"; });
        connect(&lifecycle, &KSApplicationLifecycle::didBecomeActive, [&] { events << "active"; });
        lifecycle.setInBackground(true);
        // The repeated call to true adds nothing, because the expected list holds each event once.
        lifecycle.setInBackground(true);
        lifecycle.setInBackground(false);
        // Resign comes before background, and foreground comes before active.
        QCOMPARE(events, (QStringList { "resign", "background", "foreground", "active" }));
    }
};

QTEST_MAIN(tst_application_lifecycle)
#include "tst_application_lifecycle.moc"
