/*
 * Qt Test cases drive a local notification center, a desktop notifier and a background fetch
 * scheduler. Each test builds its own object, injects a lambda presenter or fetch handler that
 * records calls, then polls with the QTRY macros while the event loop lets timers fire. The
 * notification tests cover firing order, a repeating entry moving ahead a week, cancel-all, and
 * persistence through a JSON store reopened from the same path. The rest check that a desktop
 * notification reports failure with no session bus, and that fetch handlers repeat until the
 * interval is set to zero.
 */
#include "TestHome.h"
#include "notify/KSBackgroundFetch.h"
#include "notify/KSDesktopNotifier.h"
#include "notify/KSLocalNotifications.h"

#include <QSignalSpy>
#include <QTest>

class tst_local_notifications : public QObject {
    Q_OBJECT
private slots:
    // Only the None row leaves nothing scheduled; both Weekday and Weekly rows expect exactly one
    // entry, moved to a week later.
    void firesOnceOrRepeatsWeekly_data()
    {
        QTest::addColumn<KSRepeatInterval>("repeat");
        QTest::addColumn<bool>("staysScheduled");
        QTest::newRow("once") << KSRepeatInterval::None << false;
        QTest::newRow("weekday unit") << KSRepeatInterval::Weekday << true;
        QTest::newRow("weekly") << KSRepeatInterval::Weekly << true;
    }

    void firesOnceOrRepeatsWeekly()
    {
        QFETCH(KSRepeatInterval, repeat);
        QFETCH(bool, staysScheduled);
        KSLocalNotifications center;
        QStringList shown;
        QList<QDateTime> shownAt;
        center.setPresenter([&](const KSLocalNotification& n) {
            shown << n.alertBody;
            shownAt << QDateTime::currentDateTime();
        });

        KSLocalNotification n;
        n.alertBody = "reminder";
        // The short delay keeps firing well inside the QTRY default timeout.
        n.fireDate = QDateTime::currentDateTime().addMSecs(100);
        n.repeatInterval = repeat;
        const QDateTime first = n.fireDate;
        center.scheduleLocalNotification(n);
        QTRY_COMPARE(shown, QStringList { "reminder" });
        QVERIFY(shownAt.first() >= first); // not before its date
        // A later notification shows after any second firing of the first would have.
        KSLocalNotification later;
        later.alertBody = "later";
        later.fireDate = QDateTime::currentDateTime().addMSecs(100);
        center.scheduleLocalNotification(later);
        // Waiting for exactly two shown entries, then comparing the whole list, shows that the
        // repeating one did not fire a second time before "later".
        QTRY_COMPARE(shown.size(), 2);
        QCOMPARE(shown, (QStringList { "reminder", "later" }));

        const auto left = center.scheduledLocalNotifications();
        QCOMPARE(left.size(), staysScheduled ? 1 : 0);
        // addDays keeps the local clock time, and comparing whole seconds ignores any millisecond
        // drift.
        if (staysScheduled) // same local time a week later
            QCOMPARE(left.first().fireDate.toSecsSinceEpoch(), first.addDays(7).toSecsSinceEpoch());
    }

    void cancelAllCancels()
    {
        KSLocalNotifications center;
        int shown = 0;
        center.setPresenter([&](const KSLocalNotification&) { ++shown; });
        KSLocalNotification n;
        n.fireDate = QDateTime::currentDateTime().addMSecs(80);
        center.scheduleLocalNotification(n);
        // The same struct scheduled again with another repeat gives a second entry, so scheduling
        // does not merge copies.
        n.repeatInterval = KSRepeatInterval::Weekday;
        center.scheduleLocalNotification(n);
        QCOMPARE(center.scheduledLocalNotifications().size(), 2);
        center.cancelAllLocalNotifications();
        QVERIFY(center.scheduledLocalNotifications().isEmpty());
        // One scheduled after the cancelled ones' date shows alone.
        KSLocalNotification later;
        later.fireDate = QDateTime::currentDateTime().addMSecs(150);
        center.scheduleLocalNotification(later);
        // The cancelled entries were due at 80 ms, before this one at 150 ms, so a count of one
        // means none of them fired.
        QTRY_COMPARE(shown, 1);
        // A one-shot entry leaves the scheduled list once it has been shown.
        QTRY_VERIFY(center.scheduledLocalNotifications().isEmpty());
    }

    void scheduleAndBadgeOutliveTheProcess()
    {
        TestHome home;
        const QString store = home.path() + "/LocalNotifications.json";
        KSLocalNotification n;
        n.alertBody = "in three days";
        n.soundName = KSLocalNotification::kDefaultSoundName;
        n.repeatInterval = KSRepeatInterval::Weekday;
        n.fireDate = QDateTime::currentDateTime().addDays(3);
        {
            KSLocalNotifications center(store);
            center.scheduleLocalNotification(n);
            // The spy starts after scheduling, so only the badge change is counted.
            QSignalSpy badge(&center, &KSLocalNotifications::badgeChanged);
            center.setApplicationIconBadgeNumber(3);
            QCOMPARE(badge.size(), 1);
        }
        KSLocalNotifications again(store);
        QCOMPARE(again.applicationIconBadgeNumber(), 3);
        const auto list = again.scheduledLocalNotifications();
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().alertBody, n.alertBody);
        QCOMPARE(list.first().soundName, n.soundName);
        QCOMPARE(list.first().repeatInterval, KSRepeatInterval::Weekday);
        QCOMPARE(list.first().fireDate.toSecsSinceEpoch(), n.fireDate.toSecsSinceEpoch());
        again.cancelAllLocalNotifications();
        // A fresh instance on the same path confirms that the cancel reached the store.
        QVERIFY(KSLocalNotifications(store).scheduledLocalNotifications().isEmpty());
    }

    void withoutSessionBusShowingGoesOn()
    {
        // Set before the first use of the bus, which the connection then keeps.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kestrelle-bus");
        // Showing returns false instead of failing the run when the bus address cannot be reached.
        QVERIFY(!KSDesktopNotifier::show("Kestrelle", "body", false));
    }

    void backgroundFetchRunsEveryInterval()
    {
        KSBackgroundFetch fetch;
        QCOMPARE(fetch.minimumBackgroundFetchInterval(), 3600.0);
        int calls = 0;
        fetch.setFetchHandler([&](KSBackgroundFetch::CompletionHandler done) {
            ++calls;
            done(KSBackgroundFetchResult::NewData);
        });
        // Installing a handler is enough to schedule fetching.
        QVERIFY(fetch.isScheduled());
        fetch.setMinimumBackgroundFetchInterval(0.05);
        QTRY_VERIFY(calls >= 3);
        // An interval of zero stops the schedule.
        fetch.setMinimumBackgroundFetchInterval(0);
        QVERIFY(!fetch.isScheduled());
        const int stopped = calls;
        // Another fetch on the same interval runs twice while the stopped one stays silent.
        KSBackgroundFetch other;
        int otherCalls = 0;
        other.setFetchHandler([&](KSBackgroundFetch::CompletionHandler done) {
            ++otherCalls;
            done(KSBackgroundFetchResult::NoData);
        });
        other.setMinimumBackgroundFetchInterval(0.05);
        QTRY_VERIFY(otherCalls >= 2);
        // The count is unchanged while the other fetcher's timer runs, so the stop holds.
        QCOMPARE(calls, stopped);
    }
};

// The GUI-less main still creates a core application whose event loop the timers and QTRY waits
// need.
QTEST_GUILESS_MAIN(tst_local_notifications)
#include "tst_local_notifications.moc"
