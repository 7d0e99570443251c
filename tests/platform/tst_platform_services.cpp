/*
 * Checks the platform helpers the app builds on. The tests cover delayed main-thread work from
 * KSDispatch that depends on its receiver still being alive, and the width limit and cancelling of
 * KSOperationQueue. They also cover KSNotificationCenter observers that end with their receiver
 * and still get posts from other threads, and KSUserDefaults values that survive reopening and
 * recover from a damaged file. The settings tests write to a Preferences.json under the TestHome
 * path, so each starts from its own file.
 */
#include "TestHome.h"
#include "app/KSDispatch.h"
#include "app/KSNotificationCenter.h"
#include "store/KSUserDefaults.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>

class tst_platform_services : public QObject {
    Q_OBJECT
private slots:
    void delayedWorkSkipsDeadReceiver()
    {
        int ran = 0;
        auto* alive = new QObject;
        auto* dead = new QObject;
        // Work tied to alive runs, work tied to dead is dropped once dead is deleted, and work
        // with no receiver runs: 1 + 100 gives the expected 101.
        KSDispatch::mainAfter(0.05, alive, [&] { ran += 1; });
        KSDispatch::mainAfter(0.05, dead, [&] { ran += 10; });
        KSDispatch::mainAfter(0.05, nullptr, [&] { ran += 100; });
        delete dead;
        bool later = false;
        KSDispatch::mainAfter(0.1, nullptr, [&] { later = true; });
        // The 0.1 s work is due after the three 0.05 s ones, so once it has run they have all had
        // their turn.
        QTRY_VERIFY(later); // all three were due before this one
        QCOMPARE(ran, 101);
        delete alive;
    }

    void operationQueueWidthAndCancel()
    {
        KSOperationQueue queue(3);
        std::atomic<int> running { 0 }, peak { 0 }, done { 0 };
        for (int i = 0; i < 12; ++i)
            queue.addOperation([&] {
                const int now = ++running;
                int p = peak.load();
                // Raises peak to now unless another thread already stored a value at least as
                // high; on failure compare_exchange_weak reloads p and the loop checks again.
                while (now > p && !peak.compare_exchange_weak(p, now)) { }
                QThread::msleep(20);
                --running;
                ++done;
            });
        queue.waitUntilAllOperationsAreFinished();
        QCOMPARE(done.load(), 12);
        // Twelve 20 ms jobs on a queue of width 3 must never run more than three at once, and must
        // reach three.
        QCOMPARE(peak.load(), 3);

        std::atomic<int> started { 0 };
        QSemaphore gate;
        for (int i = 0; i < 10; ++i)
            queue.addOperation([&] {
                ++started;
                gate.acquire();
            });
        // Each started job blocks on gate, so the width holds started at 3 while the other seven
        // wait.
        QTRY_COMPARE(started.load(), 3);
        // Cancelled before the gate opens, the seven waiting jobs never start. The three running
        // jobs finish once release lets them go.
        queue.cancelAllOperations();
        gate.release(10);
        queue.waitUntilAllOperationsAreFinished();
        QCOMPARE(started.load(), 3);
    }

    void notificationsFollowReceiverLife()
    {
        auto& center = KSNotificationCenter::defaultCenter();
        int got = 0;
        QVariant object;
        auto* receiver = new QObject;
        center.addObserver(receiver, "VZNoti_Test", [&](const KSNotification& n) {
            ++got;
            object = n.object;
        });
        center.post("VZNoti_Test", 7);
        QCOMPARE(got, 1);
        QCOMPARE(object.toInt(), 7);
        // A post from another thread may reach the observer only later, hence QTRY rather than
        // QCOMPARE.
        std::thread([&] { center.post("VZNoti_Test"); }).join();
        QTRY_COMPARE(got, 2);
        // Deleting the receiver removes its observer: later posts are not delivered, and the count
        // for the name drops to 0.
        delete receiver;
        center.post("VZNoti_Test");
        QCOMPARE(got, 2);
        QCOMPARE(center.observerCount("VZNoti_Test"), 0);
    }

    void userDefaultsSurviveRestart()
    {
        TestHome home;
        const QString file = home.path() + "/Preferences.json";
        {
            KSUserDefaults d(file);
            QCOMPARE(d.integerForKey("missing"), 0);
            QVERIFY(d.stringForKey("missing").isNull());
            d.setInteger("VZDefault_CutImageType", 0);
            // This value does not fit in 32 bits and must come back intact from the file.
            d.setInteger("big", 4102444800LL);
            d.setFloat("alpha", 0.5);
            d.setString("ids", "7,1000000");
            d.setInteger("gone", 3);
            d.removeObjectForKey("gone");
        }
        // d was destroyed at the end of the block above; a new instance on the same file must see
        // every value written there.
        KSUserDefaults again(file);
        QVERIFY(again.contains("VZDefault_CutImageType"));
        QCOMPARE(again.integerForKey("VZDefault_CutImageType"), 0);
        QCOMPARE(again.integerForKey("big"), 4102444800LL);
        QCOMPARE(again.floatForKey("alpha"), 0.5);
        QCOMPARE(again.stringForKey("ids"), QString("7,1000000"));
        QVERIFY(!again.contains("gone"));
    }

    void damagedSettingsFileStartsEmpty()
    {
        TestHome home;
        const QString file = home.path() + "/Preferences.json";
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // This is not valid JSON. Reading it must start with no values rather than fail, and the
        // next write replaces it with a readable file.
        f.write("{ not json");
        f.close();
        KSUserDefaults d(file);
        QCOMPARE(d.integerForKey("x"), 0);
        d.setInteger("x", 1);
        QCOMPARE(KSUserDefaults(file).integerForKey("x"), 1);
    }
};

QTEST_MAIN(tst_platform_services)
#include "tst_platform_services.moc"
