#pragma once

#include "app/KSApplicationLifecycle.h"
#include "engine/VZNetWork.h"
#include "notify/KSBackgroundFetch.h"
#include "records/VZChapterModel.h"
#include "records/VZConfig.h"
#include "records/VZListModel.h"
#include "services/KSAdvertising.h"
#include "services/KSPushService.h"
#include "ui/KSInterfaceOrientation.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class KSWindow;
class VZCollectRefresh;
class KSLocalNotifications;

// Posted when the background refresh of favourites has its last answer. No object.
inline const QString VZNoti_BackGround_FetchRefresh = QStringLiteral("VZNoti_BackGround_FetchRefresh");

// The application delegate: the launch sequence, the start page and the disclaimer, the outside
// services, the reminder, the cloud backup at start, the life-cycle events, the background
// refresh of favourites and files handed over by other applications. One for the process.
class AppDelegate : public QObject,
                    public KSInterstitialAdDelegate,
                    public KSSplashAdDelegate,
                    public KSPushNotificationDelegate {
    Q_OBJECT

public:
    static constexpr double kStartPageSeconds = 5.0;
    static constexpr double kAdSetupDelay = 0.1;
    static constexpr double kAdLoadTimeout = 4.0;
    static constexpr double kBackgroundExitSeconds = 3600.0;
    static constexpr qint64 kSplashAfterSeconds = 30;
    static constexpr qint64 kInterstitialAfterSeconds = 300;
    static constexpr double kBackgroundFetchInterval = 3600.0;
    static constexpr qint64 kReminderSeconds = 259200;
    static constexpr double kReimportCheckDelay = 5.0;
    static constexpr double kResumeDownloadsDelay = 10.0;
    static constexpr int kBackupMinimumTitles = 3;

    static const QString kSlogan; // "超好用的本地阅读神器"
    static const QString kDisclaimerTitle; // "免责声明"
    static const QString kDisclaimerAgree; // "我已仔细阅读并同意"
    static const QString kDisclaimerRefuse; // "我不同意"
    static QString disclaimerMessage();
    static const QString kReminderBody; // "过去的这段时间增加了很多内容哦，快来看看吧！"
    static const QString kUpdateFormat; // "%@更新了%ld章，快来看看吧！" as a QString::arg format

    // What the delegate reaches around it. The defaults are the real services; tests replace
    // single entries (an empty function means "nothing to do").
    struct Hooks {
        std::function<void(int status)> exitProcess;
        std::function<qint64()> nowMs;
        // Work on the main queue after a delay; nothing once receiver (non-null) is gone.
        std::function<void(double seconds, QObject* receiver, std::function<void()> work)> after;
        std::function<void()> jumpWindow;
        std::function<void()> registerImageDecoders;
        std::function<void(const QList<VZListModelPtr>& titles, const QList<VZChapterModelPtr>& downloads)>
            cloudBackup;
        std::function<void()> cloudRestore;
        std::function<void()> checkImportTimeIsUpdate;
        std::function<void()> resumeDownloads;
        // Names the installed sources the store leaves out.
        std::function<void()> tellLeftOutSources;
        KSLocalNotifications* notifications = nullptr;
        KSApplicationLifecycle* lifecycle = nullptr;

        static Hooks platform();
    };

    // The delegate made by the launch (null before, and after it is gone).
    static AppDelegate* sharedDelegate();

    explicit AppDelegate(Hooks hooks = Hooks::platform(), QObject* parent = nullptr);
    ~AppDelegate() override;

    Hooks& hooks() { return m_hooks; }

    // ---- properties ----
    QPointer<KSWindow> window;
    QVariantMap launchOptions;
    QPointer<QWidget> loadBackView;
    std::unique_ptr<KSSplashAd> splashAd;
    std::unique_ptr<KSInterstitialAd> intertitialAd;
    bool isShowad = false;
    std::optional<qint64> enterBackgroundAdLoad; // ms since 1970
    std::unique_ptr<VZCollectRefresh> refreshQue;
    // 1 from entering the background until the next return to the foreground.
    char inBackground = 0;

    // ---- the platform's application-delegate calls ----
    bool application_didFinishLaunchingWithOptions(const QVariantMap& launchOptions);
    void applicationWillResignActive();
    void applicationDidBecomeActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationWillTerminate() { }
    void application_performFetchWithCompletionHandler(
        KSBackgroundFetch::CompletionHandler completionHandler);
    bool application_openURL_options(const QUrl& url, const QVariantMap& options = {});
    void application_didRegisterForRemoteNotificationsWithDeviceToken(const QByteArray& deviceToken);
    void application_didReceiveRemoteNotification_fetchCompletionHandler(
        const QVariantMap& userInfo, KSBackgroundFetch::CompletionHandler completionHandler);
    KSInterfaceOrientationMask application_supportedInterfaceOrientationsForWindow(KSWindow* window) const;

    // Routes the life-cycle events, background fetches and the badge reset to this delegate.
    void connectPlatform();

    // ---- own operations ----
    void loadStartPage();
    void removeStartPage();
    void VZ_Class_UseTerms();
    void checkNetwork();
    void initAllConfig();
    void initAdSdk();
    void loadKjIns();
    void allAdShow();
    void addAdView();
    void removeSplash();
    void cancelNoti();
    void configNoti();
    void requestIDFA();
    void refreshCollectDataHandler(KSBackgroundFetch::CompletionHandler completionHandler);

    // ---- advertising and push callbacks ----
    void interstitialAdDidLoad(KSInterstitialAd* ad) override;
    void interstitialAdDidFailToLoad(KSInterstitialAd* ad, const QString& error) override;
    void interstitialAdDidExpose(KSInterstitialAd* ad) override;
    void interstitialAdDidClose(KSInterstitialAd* ad) override;
    void splashAdDidShow(KSSplashAd* ad) override;
    void splashAdDidFailToShow(KSSplashAd* ad, const QString& error) override;
    void splashAdDidClose(KSSplashAd* ad) override;
    void willPresentNotification(const KSPushNotification& notification,
        std::function<void(KSNotificationOptions)> completion) override;
    void didReceiveNotificationResponse(
        const KSPushNotification& notification, std::function<void()> completion) override;

private:
    KSLocalNotifications& notifications() const;
    KSApplicationLifecycle& lifecycle() const;
    qint64 nowMs() const;
    void after(double seconds, std::function<void()> work);
    void setApplicationBadge(qint64 number);
    // A local notification for a title whose chapter count grew; the badge shows `updated`.
    void announceNewChapters(const VZListModel& row, qint64 updated);

    Hooks m_hooks;
    bool m_platformConnected = false;
};
