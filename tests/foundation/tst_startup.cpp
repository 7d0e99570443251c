/*
 * Drives AppDelegate through its start-up, background and foreground, advertising, file-import and
 * notification paths, with everything around it faked. Each test builds a Launch, which resets the
 * standard settings, installs a fake advertising service and a key window, and gives the delegate
 * hooks. Those hooks record process exits instead of exiting, read the clock from a field, and
 * queue delayed work instead of running it. The tests then call the delegate's callbacks directly
 * and check the recorded counts, the queued delays, the settings, the scheduled notifications and
 * whichever alert is on top. Teardown order matters: the delegate goes before the window and the
 * services, and the thread pool is drained before the settings are reset again.
 */
#include "TestHome.h"
#include "data/VZCommon.h"
#include "data/VZDataBase.h"
#include "data/VZDefaults.h"
#include "net/KSReachability.h"
#include "notify/KSLocalNotifications.h"
#include "screenbase/VZPrompts.h"
#include "services/KSServices.h"
#include "shell/AppDelegate.h"
#include "store/KSUserDefaults.h"
#include "ui/KSAlertController.h"
#include "ui/KSDevice.h"
#include "ui/KSNavigationController.h"
#include "ui/KSStatusOverlay.h"
#include "ui/KSWindow.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QThreadPool>

namespace {

// Advertising that never answers by itself: the test plays the aggregator's callbacks.
struct AdLog {
    // The fakes only ever increment these counters, so tests either compare them with a table row
    // or with a baseline taken after launch.
    int setups = 0;
    int interstitialLoads = 0;
    int splashLoads = 0;
};

// Loading is only counted. The unit never reports ready and showing does nothing, so tests signal
// exposure themselves through interstitialAdDidExpose.
class FakeInterstitial : public KSInterstitialAd {
public:
    FakeInterstitial(const QString& id, AdLog* log)
        : KSInterstitialAd(id)
        , m_log(log)
    {
    }
    void loadAd() override { ++m_log->interstitialLoads; }
    bool isReady() const override { return false; }
    void showAd() override { }

private:
    // Non-owning pointer to the Launch's AdLog; the log outlives the fakes because ~Launch drops
    // the delegate and the services before its members are destroyed.
    AdLog* m_log;
};

class FakeSplash : public KSSplashAd {
public:
    FakeSplash(const QString& id, AdLog* log)
        : KSSplashAd(id)
        , m_log(log)
    {
    }
    // Counts the load and never shows anything or calls back, so closing or failing is always
    // played by the test.
    void loadAdAndShowInWindow(QWidget*) override { ++m_log->splashLoads; }

private:
    AdLog* m_log;
};

class FakeAdvertising : public KSAdvertising {
public:
    explicit FakeAdvertising(AdLog* log)
        : m_log(log)
    {
    }
    // The completion is called inside setup itself, so whatever the delegate does after aggregator
    // set-up has already happened when runDelayed(0.1) returns.
    void setup(const QString&, SetupCompletion completion) override
    {
        ++m_log->setups;
        completion(QString());
    }
    // Each call returns a new unit bound to the same log, so interstitialLoads sums the loads of
    // every unit the delegate has ever made.
    std::unique_ptr<KSInterstitialAd> makeInterstitial(const QString& id) override
    {
        return std::make_unique<FakeInterstitial>(id, m_log);
    }
    std::unique_ptr<KSSplashAd> makeSplash(const QString& id) override
    {
        return std::make_unique<FakeSplash>(id, m_log);
    }

private:
    AdLog* m_log;
};

// Tracking that always grants authorization and always returns one fixed identifier, which the
// logging test then searches for in the captured output.
class FakeTracking : public KSTracking {
public:
    static inline const QString kIdentifier = QStringLiteral("5F3C2B1A-0000-4000-8000-ABCDEF123456");
    QString advertisingIdentifier() const override { return kIdentifier; }
    bool canRequestTrackingAuthorization() const override { return true; }
    void requestTrackingAuthorization(std::function<void(KSTrackingStatus)> answer) override
    {
        answer(KSTrackingStatus::Authorized);
    }
};

// Records every notification it handles and keeps the badge in a field, so a test can read back
// what the delegate set.
class FakePush : public KSPushService {
public:
    QList<QVariantMap> handled;
    // Starts at 5 rather than 0, so reading 0 afterwards proves that the delegate cleared the
    // badge.
    qint64 m_badge = 5;
    void setup(const KSPushSetup&) override { }
    void registerForRemoteNotifications(KSNotificationOptions, KSPushNotificationDelegate*) override { }
    void registerDeviceToken(const QByteArray&) override { }
    void handleRemoteNotification(const QVariantMap& userInfo) override { handled << userInfo; }
    void setBadge(qint64 value) override { m_badge = value; }
    qint64 badge() const override { return m_badge; }
};

// Non-null only during advertisingIdentifierIsNeverLogged; captureLog drops messages while it is
// null.
QStringList* g_log = nullptr;
void captureLog(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (g_log)
        *g_log << text;
}

// One launch with everything around the delegate faked: delayed work waits in `delayed` until
// the test runs it, the clock is `now`, and leaving the process is recorded.
struct Launch {
    // The receiver is held as a QPointer, so runDelayed silently skips work whose receiver has
    // already been destroyed.
    struct Delayed {
        double seconds;
        QPointer<QObject> receiver;
        std::function<void()> work;
    };

    TestHome home;
    AdLog ads;
    KSLocalNotifications notifications;
    KSApplicationLifecycle lifecycle;
    // Owned here and deleted in ~Launch, after the delegate.
    KSWindow* window;
    // Queued in scheduling order; nothing leaves the queue unless a test runs it or erases it.
    QList<Delayed> delayed;
    // One entry per exitProcess call, holding its status; the test process itself keeps running.
    QList<int> exits;
    // Fixed epoch milliseconds that the tests advance by hand to simulate time away.
    qint64 now = 1'700'000'000'000;
    int backups = 0;
    int restores = 0;
    std::unique_ptr<AppDelegate> delegate;

    // The fake advertising service is installed before any delegate exists, so every unit the
    // delegate creates comes from the fakes.
    Launch()
    {
        KSUserDefaults::resetStandard();
        KSServices::setAdvertising(std::make_unique<FakeAdvertising>(&ads));
        window = new KSWindow;
        window->makeKeyWindow();
    }
    // The delegate is reset first, while the window and the services it was built against still
    // exist.
    ~Launch()
    {
        delegate.reset();
        delete window;
        KSServices::reset();
        // The start-up read of the sources may still be writing the settings on a worker.
        QThreadPool::globalInstance()->waitForDone();
        KSUserDefaults::resetStandard();
    }

    // Builds the delegate without launching it; the background and notification tests use this so
    // no disclaimer or configuration gets in the way.
    AppDelegate& make()
    {
        AppDelegate::Hooks hooks = AppDelegate::Hooks::platform();
        hooks.exitProcess = [this](int status) { exits << status; };
        hooks.nowMs = [this] { return now; };
        hooks.after = [this](double seconds, QObject* receiver, std::function<void()> work) {
            delayed << Delayed { seconds, receiver, std::move(work) };
        };
        // The jump installs a navigation controller around a plain view controller as the window's
        // root.
        hooks.jumpWindow
            = [this] { window->setRootViewController(new KSNavigationController(new KSViewController)); };
        hooks.cloudBackup
            = [this](const QList<VZListModelPtr>&, const QList<VZChapterModelPtr>&) { ++backups; };
        hooks.cloudRestore = [this] { ++restores; };
        // Both hooks are cleared to empty functions, while the other hooks keep their platform
        // values.
        hooks.checkImportTimeIsUpdate = {};
        hooks.resumeDownloads = {};
        hooks.notifications = &notifications;
        hooks.lifecycle = &lifecycle;
        delegate = std::make_unique<AppDelegate>(hooks);
        return *delegate;
    }

    AppDelegate& launch()
    {
        // Launches with empty options, exactly as a plain start would.
        make().application_didFinishLaunchingWithOptions({});
        return *delegate;
    }

    // Runs the delayed work that is due `seconds` after it was scheduled, in scheduling order.
    void runDelayed(double seconds)
    {
        QList<Delayed> due;
        for (auto it = delayed.begin(); it != delayed.end();) {
            if (it->seconds == seconds) {
                due << *it;
                it = delayed.erase(it);
            } else {
                ++it;
            }
        }
        for (const Delayed& d : due)
            if (d.receiver)
                d.work();
    }

    // Seconds of every pending item, in scheduling order.
    QList<double> delays() const
    {
        QList<double> out;
        for (const Delayed& d : delayed)
            out << d.seconds;
        return out;
    }

    // Null whenever the top view controller is not an alert controller.
    KSAlertController* alert() const
    {
        return qobject_cast<KSAlertController*>(VZPrompts::currentTopViewController());
    }
};

// Inserts count rows with distinct names and URLs. If an insert fails, QVERIFY returns only from
// this helper, so the calling test goes on and fails later on its counts.
void storeTitles(int count)
{
    for (int i = 0; i < count; ++i) {
        VZListModel title;
        title.vzcomic_Name = QStringLiteral("title %1").arg(i);
        title.vzcomic_Detail_Url = QStringLiteral("https://example.invalid/%1").arg(i);
        QVERIFY(VZDataBase::VZ_Class_InsertComicDbModel(title));
    }
}

}

// init runs before every test function and puts the device kind back to phone, because some table
// rows switch to tablet.
class tst_startup : public QObject {
    Q_OBJECT
private slots:
    void init() { KSDevice::setKind(KSDevice::Kind::Phone); }

    // First launch shows the disclaimer. Refusing it exits with status 0 and leaves the settings
    // and notifications untouched.
    void firstLaunchAsksAndRefusalEndsTheProcess()
    {
        Launch first;
        first.launch();
        KSAlertController* alert = first.alert();
        QVERIFY(alert);
        QCOMPARE(alert->title(), QStringLiteral("免责声明"));
        QCOMPARE(alert->message(), AppDelegate::disclaimerMessage());
        // One product: the only name the text gives is its own.
        for (auto names = QRegularExpression("[A-Za-z]+").globalMatch(alert->message()); names.hasNext();)
            QCOMPARE(names.next().captured(), QStringLiteral("Kestrelle"));
        QCOMPARE(alert->actionTitles(), (QStringList { "我已仔细阅读并同意", "我不同意" }));
        // The start page is already up while the question is still open.
        QVERIFY(first.delegate->loadBackView);

        QVERIFY(alert->triggerAction("我不同意"));
        QCOMPARE(first.exits, QList<int> { 0 });
        // Nothing of the configuration ran.
        QVERIFY(!KSUserDefaults::standard().contains(VZDefault_AgressUseTerms));
        QVERIFY(!KSUserDefaults::standard().contains(VZDefault_Collect_Refresh));
        QVERIFY(first.notifications.scheduledLocalNotifications().isEmpty());
    }

    void acceptanceConfiguresAndIsRemembered()
    {
        Launch first;
        first.launch();
        QVERIFY(first.alert());
        QVERIFY(first.alert()->triggerAction("我已仔细阅读并同意"));
        // Accepting stores both settings and does not exit.
        QCOMPARE(KSUserDefaults::standard().integerForKey(VZDefault_AgressUseTerms), 1);
        QCOMPARE(KSUserDefaults::standard().integerForKey(VZDefault_Collect_Refresh), 1);
        QVERIFY(first.exits.isEmpty());
    }

    // Accepted before: no question, and the configuration runs inside the launch, before
    // reachability is watched (whose first report then loads the interstitial at once).
    void secondLaunchGoesStraightToConfiguration()
    {
        Launch second;
        KSUserDefaults::standard().setInteger(VZDefault_AgressUseTerms, 1);
        second.launch();
        QVERIFY(!second.alert());
        QCOMPARE(KSUserDefaults::standard().integerForKey(VZDefault_Collect_Refresh), 1);
        // Configuration sets the background fetch interval to 3600 seconds during the launch
        // itself.
        QCOMPARE(KSBackgroundFetch::shared().minimumBackgroundFetchInterval(), 3600.0);
        // Start page, aggregator set-up, re-import check, the sources left out, resume offer.
        QCOMPARE(second.delays(), (QList<double> { 5.0, 0.1, 5.0, 5.0, 10.0 }));

        // Running the 0.1 s item triggers aggregator set-up. Because the fake completes
        // synchronously, an interstitial unit exists right afterwards.
        second.runDelayed(0.1);
        QCOMPARE(second.ads.setups, 1);
        QVERIFY(second.delegate->intertitialAd);
    }

    // Rows pin the boundaries: zero stored titles gives a restore, one or two give neither, and
    // three give a backup.
    void cloudBackupOrRestoreByTitleCount_data()
    {
        QTest::addColumn<int>("titles");
        QTest::addColumn<int>("backups");
        QTest::addColumn<int>("restores");
        QTest::newRow("none: silent restore") << 0 << 0 << 1;
        QTest::newRow("one: neither") << 1 << 0 << 0;
        QTest::newRow("two: neither") << 2 << 0 << 0;
        QTest::newRow("three: backup") << 3 << 1 << 0;
    }

    void cloudBackupOrRestoreByTitleCount()
    {
        QFETCH(int, titles);
        QFETCH(int, backups);
        QFETCH(int, restores);
        Launch launch;
        // Titles are stored before launch, so the count is already there when configuration runs.
        storeTitles(titles);
        KSUserDefaults::standard().setInteger(VZDefault_AgressUseTerms, 1);
        launch.launch();
        QCOMPARE(launch.backups, backups);
        QCOMPARE(launch.restores, restores);
    }

    // Two notifications scheduled beforehand are replaced by exactly one weekday-repeating
    // reminder with a sound.
    void reminderReplacesEverythingScheduled()
    {
        Launch launch;
        for (const char* body : { "old one", "old two" }) {
            KSLocalNotification n;
            n.alertBody = body;
            n.fireDate = QDateTime::currentDateTime().addDays(1);
            launch.notifications.scheduleLocalNotification(n);
        }
        KSUserDefaults::standard().setInteger(VZDefault_AgressUseTerms, 1);
        launch.launch();
        const QList<KSLocalNotification> scheduled = launch.notifications.scheduledLocalNotifications();
        QCOMPARE(scheduled.size(), 1);
        QCOMPARE(scheduled.first().alertBody, AppDelegate::kReminderBody);
        // 259200 s is three days, so with now = 1'700'000'000'000 the expected fire time is
        // 1'700'259'200'000 ms.
        QCOMPARE(scheduled.first().fireDate.toMSecsSinceEpoch(), launch.now + 259200 * 1000);
        QCOMPARE(scheduled.first().repeatInterval, KSRepeatInterval::Weekday);
        QVERIFY(!scheduled.first().soundName.isEmpty());
    }

    // On a phone, under 30 s away shows nothing, 30 to 299 s loads a splash, and 300 s or more
    // loads an interstitial. On a tablet there is never a splash, but the interstitial still comes
    // at 300 s.
    void returnFromBackground_data()
    {
        QTest::addColumn<bool>("tablet");
        QTest::addColumn<int>("awaySeconds");
        QTest::addColumn<int>("splashes");
        QTest::addColumn<int>("interstitials");
        QTest::newRow("phone 29 s") << false << 29 << 0 << 0;
        QTest::newRow("phone 30 s") << false << 30 << 1 << 0;
        QTest::newRow("phone 299 s") << false << 299 << 1 << 0;
        QTest::newRow("phone 300 s") << false << 300 << 0 << 1;
        QTest::newRow("tablet 30 s") << true << 30 << 0 << 0;
        QTest::newRow("tablet 300 s") << true << 300 << 0 << 1;
    }

    void returnFromBackground()
    {
        QFETCH(bool, tablet);
        QFETCH(int, awaySeconds);
        QFETCH(int, splashes);
        QFETCH(int, interstitials);
        KSDevice::setKind(tablet ? KSDevice::Kind::Tablet : KSDevice::Kind::Phone);
        Launch launch;
        AppDelegate& app = launch.make();
        app.applicationDidEnterBackground();
        // 999 ms more still counts as the whole second below it.
        launch.now += awaySeconds * 1000 + 999;
        app.applicationWillEnterForeground();
        QCOMPARE(launch.ads.splashLoads, splashes);
        QCOMPARE(launch.ads.interstitialLoads, interstitials);
        // inBackground is a char flag, and it must be back to 0 after returning.
        QCOMPARE(app.inBackground, char(0));
    }

    // Each entry into the background queues a 3600 s check, and a quick return does not remove it,
    // so two stays queue two checks.
    void backgroundChecksStack()
    {
        Launch launch;
        AppDelegate& app = launch.make();
        app.applicationDidEnterBackground();
        launch.now += 100'000;
        app.applicationWillEnterForeground();
        launch.now += 100'000;
        app.applicationDidEnterBackground();
        QCOMPARE(launch.delays(), (QList<double> { 3600.0, 3600.0 }));

        // The first check comes due during the second stay: the process ends.
        launch.delayed.first().work();
        QCOMPARE(launch.exits, QList<int> { 0 });

        // Back in front when a check comes due: the process stays and its task ends.
        launch.exits.clear();
        app.applicationWillEnterForeground();
        launch.delayed.last().work();
        QVERIFY(launch.exits.isEmpty());
    }

    // Every "reachable" report loads a new interstitial until one has been shown.
    void reachabilityLoadsUntilAnAdvertisementIsShown()
    {
        Launch launch;
        AppDelegate& app = launch.launch();
        KSReachability& reachability = KSReachability::sharedManager();
        const int before = launch.ads.interstitialLoads;
        reachability.setStatus(KSReachability::Status::NotReachable);
        reachability.setStatus(KSReachability::Status::ReachableViaWiFi);
        reachability.setStatus(KSReachability::Status::NotReachable);
        reachability.setStatus(KSReachability::Status::ReachableViaWWAN);
        QCOMPARE(launch.ads.interstitialLoads, before + 2);
        // Reports count also while the disclaimer is still open.
        QVERIFY(launch.alert());

        // Once an advertisement has been exposed, later reachable reports load nothing more.
        app.interstitialAdDidExpose(app.intertitialAd.get());
        reachability.setStatus(KSReachability::Status::NotReachable);
        reachability.setStatus(KSReachability::Status::ReachableViaWiFi);
        QCOMPARE(launch.ads.interstitialLoads, before + 2);
    }

    // startPageStays says whether loadBackView is still set right after the event. On a phone, a
    // failed interstitial falls back to loading a splash; on a tablet it loads nothing.
    void advertisementCallbacks_data()
    {
        QTest::addColumn<bool>("tablet");
        QTest::addColumn<QString>("event");
        QTest::addColumn<bool>("startPageStays");
        QTest::addColumn<int>("splashes");
        QTest::newRow("interstitial loaded") << false << "loaded" << false << 0;
        QTest::newRow("interstitial closed") << false << "closed" << false << 0;
        QTest::newRow("phone: failed load falls back to the splash") << false << "failed" << true << 1;
        QTest::newRow("tablet: failed load shows nothing") << true << "failed" << true << 0;
        QTest::newRow("splash closed") << false << "splash closed" << false << 0;
        QTest::newRow("splash failed") << false << "splash failed" << true << 0;
    }

    void advertisementCallbacks()
    {
        QFETCH(bool, tablet);
        QFETCH(QString, event);
        QFETCH(bool, startPageStays);
        QFETCH(int, splashes);
        KSDevice::setKind(tablet ? KSDevice::Kind::Tablet : KSDevice::Kind::Phone);
        Launch launch;
        KSUserDefaults::standard().setInteger(VZDefault_AgressUseTerms, 1);
        AppDelegate& app = launch.launch();
        // Called before taking intertitialAd, so the callbacks below receive the delegate's
        // current unit.
        app.loadKjIns();
        KSInterstitialAd* unit = app.intertitialAd.get();
        if (event == "loaded")
            app.interstitialAdDidLoad(unit);
        else if (event == "closed")
            app.interstitialAdDidClose(unit);
        else if (event == "failed")
            app.interstitialAdDidFailToLoad(unit, "none");
        else {
            app.addAdView();
            if (event == "splash closed")
                app.splashAdDidClose(app.splashAd.get());
            else
                app.splashAdDidFailToShow(app.splashAd.get(), "none");
            QVERIFY(!app.splashAd);
        }
        QCOMPARE(bool(app.loadBackView), startPageStays);
        QCOMPARE(launch.ads.splashLoads, splashes + (event.startsWith("splash") ? 1 : 0));

        // The start page's own timer finds nothing left to remove, or removes it now.
        launch.runDelayed(AppDelegate::kStartPageSeconds);
        QVERIFY(!app.loadBackView);
    }

    // A handed file is placed with the question and the messages on screen.
    void handedFileAsksBeforeReplacing()
    {
        Launch launch;
        KSUserDefaults::standard().setInteger(VZDefault_AgressUseTerms, 1);
        AppDelegate& app = launch.launch();
        const QString handed = launch.home.path() + "/source.json";
        QFile file(handed);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("first");
        file.close();

        QVERIFY(app.application_openURL_options(QUrl::fromLocalFile(handed)));
        QCOMPARE(KSStatusOverlay::currentText(), QStringLiteral("文件导入成功"));
        const QString stored = launch.home.path() + "/Documents/UserImportJson/source.json";
        QVERIFY(QFile::exists(stored));

        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("second");
        file.close();
        app.application_openURL_options(QUrl::fromLocalFile(handed));
        QVERIFY(launch.alert());
        QCOMPARE(launch.alert()->title(), QStringLiteral("文件已存在是否替换?"));
        QCOMPARE(launch.alert()->actionTitles(), (QStringList { "是", "否" }));
        QVERIFY(launch.alert()->triggerAction("是"));
        QFile result(stored);
        QVERIFY(result.open(QIODevice::ReadOnly));
        QCOMPARE(result.readAll(), QByteArray("second"));
    }

    // Only pushed notifications go to the push service; a foreground one shows as a banner.
    void pushNotificationCallbacks_data()
    {
        QTest::addColumn<bool>("remote");
        QTest::newRow("pushed") << true;
        QTest::newRow("local") << false;
    }

    // For both rows the foreground presentation answer is Alert only. Across the two callbacks the
    // push service must see a pushed note twice and a local one never.
    void pushNotificationCallbacks()
    {
        QFETCH(bool, remote);
        Launch launch;
        auto push = std::make_unique<FakePush>();
        FakePush* seen = push.get();
        KSServices::setPush(std::move(push));
        AppDelegate& app = launch.make();
        const KSPushNotification note { QVariantMap { { "id", 7 } }, remote };

        KSNotificationOptions presented;
        app.willPresentNotification(note, [&](KSNotificationOptions o) { presented = o; });
        QCOMPARE(presented, KSNotificationOptions(KSNotificationOption::Alert));
        bool answered = false;
        app.didReceiveNotificationResponse(note, [&] { answered = true; });
        QVERIFY(answered);
        QCOMPARE(seen->handled.size(), remote ? 2 : 0);

        // The app badge is set to 3 and the push badge starts at 5, so reading 0 in both places
        // proves the fetch handler cleared them. The handler must answer NewData exactly once.
        launch.notifications.setApplicationIconBadgeNumber(3);
        QList<KSBackgroundFetchResult> results;
        app.application_didReceiveRemoteNotification_fetchCompletionHandler(
            note.userInfo, [&](KSBackgroundFetchResult r) { results << r; });
        QCOMPARE(results, QList<KSBackgroundFetchResult> { KSBackgroundFetchResult::NewData });
        QCOMPARE(seen->badge(), 0);
        QCOMPARE(launch.notifications.applicationIconBadgeNumber(), 0);
    }

    // The app badge is cleared both on resigning and on becoming active; each step sets a non-zero
    // badge first so each clear is observed.
    void badgeClearedWhenActiveOrResigning()
    {
        Launch launch;
        AppDelegate& app = launch.make();
        launch.notifications.setApplicationIconBadgeNumber(4);
        app.applicationWillResignActive();
        QCOMPARE(launch.notifications.applicationIconBadgeNumber(), 0);
        launch.notifications.setApplicationIconBadgeNumber(2);
        app.applicationDidBecomeActive();
        QCOMPARE(launch.notifications.applicationIconBadgeNumber(), 0);
    }

    // Captures every Qt log message through launch and activation. The log must contain the
    // checked text but never the advertising identifier, in any letter case. The previous handler
    // is restored before the checks, so failures are reported normally.
    void advertisingIdentifierIsNeverLogged()
    {
        Launch launch;
        KSServices::setTracking(std::make_unique<FakeTracking>());
        KSUserDefaults::standard().setInteger(VZDefault_AgressUseTerms, 1);
        QStringList log;
        g_log = &log;
        const QtMessageHandler previous = qInstallMessageHandler(captureLog);
        AppDelegate& app = launch.launch();
        app.applicationDidBecomeActive();
        qInstallMessageHandler(previous);
        g_log = nullptr;
        QVERIFY(log.join('\n').contains(QStringLiteral("隐私")));
        QVERIFY(!log.join('\n').contains(FakeTracking::kIdentifier, Qt::CaseInsensitive));
    }
};

// Generates main, which creates the application object and runs every private slot. The moc
// include that follows is needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(tst_startup)
#include "tst_startup.moc"
