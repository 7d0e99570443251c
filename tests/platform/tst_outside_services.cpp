/*
 * Tests the outside-service layer reached through the static KSServices accessors: advertising
 * units that time out, fakes put in place of the local services, settings defaults read through
 * KSUserDefaults, push, statistics and tracking setup that must keep secrets out of the log, and
 * KSReachability's change reports. After every test, cleanup calls KSServices::reset, so a fake
 * installed by one test cannot reach the next. AdRecorder turns delegate callbacks into short
 * strings, and its onEvent hook lets a test act from inside a callback. captureLog adds Qt
 * messages to a list only while g_log points at one.
 */
#include "TestHome.h"
#include "net/KSReachability.h"
#include "services/KSServiceSettings.h"
#include "services/KSServices.h"
#include "store/KSUserDefaults.h"

#include <QElapsedTimer>
#include <QTest>

namespace {

// Acts as both the interstitial and the splash delegate, so one events list shows how many reports
// came from both units and in what order.
struct AdRecorder : KSInterstitialAdDelegate, KSSplashAdDelegate {
    QStringList events;
    // Runs after each event is appended. A test uses it to destroy the reporting unit from inside
    // that unit's own callback.
    std::function<void()> onEvent;

    void record(const QString& e)
    {
        events << e;
        // Empty by default, so a plain recorder only collects events.
        if (onEvent)
            onEvent();
    }
    void interstitialAdDidLoad(KSInterstitialAd*) override { record("interstitial loaded"); }
    void interstitialAdDidFailToLoad(KSInterstitialAd*, const QString&) override
    {
        record("interstitial failed");
    }
    void splashAdDidShow(KSSplashAd*) override { record("splash shown"); }
    void splashAdDidFailToShow(KSSplashAd*, const QString&) override { record("splash failed"); }
};

// Stands in for the local advertising service. Its setup records the app id and completes at once
// with the error "refused", and both factories return null, so setup is the only call a test can
// use through it.
class FakeAdvertising : public KSAdvertising {
public:
    QString setUpWith;
    void setup(const QString& appId, SetupCompletion completion) override
    {
        setUpWith = appId;
        // Completes synchronously, before setup returns, so the test can read error right after
        // the call without waiting.
        completion("refused");
    }
    std::unique_ptr<KSInterstitialAd> makeInterstitial(const QString&) override { return nullptr; }
    std::unique_ptr<KSSplashAd> makeSplash(const QString&) override { return nullptr; }
};

// Non-null only while secretsAreNeverLogged has captureLog installed. Otherwise captureLog drops
// every message it gets.
QStringList* g_log = nullptr;
void captureLog(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (g_log)
        *g_log << text;
}

}

class tst_outside_services : public QObject {
    Q_OBJECT
private slots:
    // Puts the local services back after each test; otherwise a FakeAdvertising installed here
    // would serve the tests that follow.
    void cleanup() { KSServices::reset(); }

    void advertisementLoadFailsAfterItsTimeout()
    {
        AdRecorder recorder;
        auto interstitial = KSServices::advertising().makeInterstitial("placement-i");
        auto splash = KSServices::advertising().makeSplash("placement-s");
        // The default load timeout is 4 seconds. The test shortens it to 0.15 s so both failures
        // arrive within QTRY's wait.
        QCOMPARE(interstitial->loadTimeout(), 4.0);
        interstitial->setDelegate(&recorder);
        splash->setDelegate(&recorder);
        interstitial->setLoadTimeout(0.15);
        splash->setLoadTimeout(0.15);

        QElapsedTimer clock;
        clock.start();
        interstitial->loadAd();
        splash->loadAdAndShowInWindow(nullptr);
        // Neither load reports synchronously: both calls return before any event is recorded.
        QVERIFY(recorder.events.isEmpty());
        QTRY_COMPARE(recorder.events.size(), 2);
        // 140 ms rather than 150 leaves 10 ms of slack for timer rounding, while still showing
        // that the failure waited for the timeout.
        QVERIFY(clock.elapsed() >= 140); // not before the time-out
        QVERIFY(recorder.events.contains("interstitial failed"));
        QVERIFY(recorder.events.contains("splash failed"));
        QVERIFY(!interstitial->isReady());
    }

    void destroyedUnitReportsNothing()
    {
        AdRecorder recorder;
        auto gone = KSServices::advertising().makeInterstitial("p");
        gone->setDelegate(&recorder);
        gone->setLoadTimeout(0.02);
        gone->loadAd();
        // Destroyed before its 0.02 s timeout fires, this unit must report nothing.
        gone.reset();

        // A unit the owner drops from inside its own report (the usual fallback path).
        auto replaced = KSServices::advertising().makeInterstitial("p");
        replaced->setDelegate(&recorder);
        replaced->setLoadTimeout(0.02);
        // The callback destroys the very unit that is reporting. That unit has to cope with being
        // freed during its own report, and it must not report a second time.
        recorder.onEvent = [&] { replaced.reset(); };
        replaced->loadAd();
        // This becomes true once the replaced unit's failure has run the onEvent hook.
        QTRY_VERIFY(!replaced);
        // A unit started now reports after both dropped ones would have.
        AdRecorder later;
        auto sentinel = KSServices::advertising().makeInterstitial("p");
        sentinel->setDelegate(&later);
        // At 0.05 s this is longer than the 0.02 s given to both dropped units, so by the time it
        // reports, their timeouts have long passed.
        sentinel->setLoadTimeout(0.05);
        sentinel->loadAd();
        QTRY_COMPARE(later.events.size(), 1);
        // Exactly one failure, and it comes from the replaced unit. The unit reset before its
        // timeout added nothing.
        QCOMPARE(recorder.events, QStringList { "interstitial failed" });
    }

    void fakesReplaceTheLocalServices()
    {
        auto fake = std::make_unique<FakeAdvertising>();
        FakeAdvertising* seen = fake.get();
        // KSServices takes ownership here. seen is a raw pointer that stays usable until the
        // service is reset or replaced.
        KSServices::setAdvertising(std::move(fake));
        QString error;
        KSServices::advertising().setup("app", [&](const QString& e) { error = e; });
        QCOMPARE(seen->setUpWith, QString("app"));
        QCOMPARE(error, QString("refused"));

        // Passing null brings back a local advertising service rather than leaving none. That
        // service's setup answers later with a null error, hence the QTRY wait.
        KSServices::setAdvertising(nullptr);
        bool done = false;
        KSServices::advertising().setup("app", [&](const QString& e) {
            done = true;
            QVERIFY(e.isNull());
        });
        QTRY_VERIFY(done);
    }

    void serviceSettingsDefaults()
    {
        // The defaults are read before anything has been stored in this test's home.
        TestHome home;
        QCOMPARE(KSServiceSettings::pushChannel(), QString("App Store"));
        QCOMPARE(KSServiceSettings::statisticsChannel(), QString("App Store"));
        QCOMPARE(KSServiceSettings::pushProduction(), false);
        // An empty stored string counts as a value, not as absent: pushChannel then returns it
        // instead of falling back to the default.
        KSUserDefaults::standard().setString(KSServiceSettings::kPushChannel, "");
        KSUserDefaults::standard().setString(KSServiceSettings::kAdAppId, "id");
        QCOMPARE(KSServiceSettings::pushChannel(), QString(""));
        QCOMPARE(KSServiceSettings::adAppId(), QString("id"));
    }

    void secretsAreNeverLogged()
    {
        const QString key = "0123456789abcdef01234567";
        const QString idfa = "6D92078A-8246-4BA4-AE5B-76104861E7DC";
        const QByteArray token = "device-token-bytes";
        QStringList log;
        g_log = &log;
        // Every Qt message from here until the handler is restored is captured, including any that
        // come while the tracking answer is awaited below.
        const QtMessageHandler previous = qInstallMessageHandler(captureLog);
        // key goes to both push setup and statistics setup, and idfa to push setup. The log checks
        // below require that no line contains key, idfa or token.
        KSServices::push().setup({ {}, key, "App Store", false, idfa });
        KSServices::push().registerDeviceToken(token);
        KSServices::statistics().setup(key, "App Store");
        bool answered = false;
        KSServices::tracking().requestTrackingAuthorization([&](KSTrackingStatus) { answered = true; });
        QTRY_VERIFY(answered);
        qInstallMessageHandler(previous);
        g_log = nullptr;
        // An empty log would pass the loop below with nothing checked, so the services must have
        // logged something.
        QVERIFY(!log.isEmpty());
        for (const QString& line : log) {
            QVERIFY2(!line.contains(key) && !line.contains(idfa) && !line.contains(token), qPrintable(line));
        }
    }

    void reachabilityReportsCurrentStatusThenChanges()
    {
        KSReachability reachability;
        QList<KSReachability::Status> reports;
        reachability.setReachabilityStatusChangeBlock([&](KSReachability::Status s) { reports << s; });
        // Before startMonitoring, setStatus changes the status without reporting it.
        reachability.setStatus(KSReachability::Status::NotReachable); // not monitoring yet: silent
        QVERIFY(reports.isEmpty());
        reachability.startMonitoring();
        // Starting to monitor gives one report of the current status, and that status must be a
        // known one.
        QTRY_COMPARE(reports.size(), 1);
        QVERIFY(reports.first() != KSReachability::Status::Unknown);

        // Picks the opposite reachability to the first report, so the next setStatus is a real
        // change whatever the machine's network is.
        const auto other = KSReachability::isReachable(reports.first())
            ? KSReachability::Status::NotReachable
            : KSReachability::Status::ReachableViaWiFi;
        reachability.setStatus(other);
        reachability.setStatus(other); // no change, no report
        reachability.setStatus(KSReachability::Status::ReachableViaWWAN);
        // The three reports are the initial one, other and WWAN; setting other a second time added
        // none.
        QCOMPARE(reports.size(), 3);
        QCOMPARE(reports.at(1), other);
        QVERIFY(reachability.isReachable());
        reachability.stopMonitoring();
        // After stopMonitoring, changes go unreported again.
        reachability.setStatus(KSReachability::Status::NotReachable);
        QCOMPARE(reports.size(), 3);
    }
};

QTEST_MAIN(tst_outside_services)
#include "tst_outside_services.moc"
