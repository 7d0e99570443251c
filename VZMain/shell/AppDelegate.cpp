/*
 * Runs the application's start-up and life cycle. It shows a white key window with a timed start
 * page and asks for the disclaimer to be accepted. Only after acceptance does initAllConfig set up
 * ads, push, statistics, the reminder, cloud backup or restore, and delayed follow-up work. Many
 * platform effects (exit, clock, timers, cloud and download work) go through Hooks, which
 * platform() fills with the real calls, and each use checks for an empty hook. Once
 * connectPlatform runs, life-cycle signals reach the applicationXxx slots: time spent in the
 * background decides which ads show on return, and a long stay ends the process.
 */
#include "shell/AppDelegate.h"
#include "screenbase/VZPrompts.h"

#include "app/KSDispatch.h"
#include "data/VZCommon.h"
#include "data/VZDataBase.h"
#include "data/VZDefaults.h"
#include "library/VZDownManger.h"
#include "library/VZiCloudHandle.h"
#include "library/favourites/VZCollectRefresh.h"
#include "net/KSReachability.h"
#include "notify/KSLocalNotifications.h"
#include "services/KSServiceSettings.h"
#include "services/KSServices.h"
#include "shell/VZJumpManager.h"
#include "shell/VZShellLog.h"
#include "store/KSUserDefaults.h"
#include "ui/KSAlertController.h"
#include "ui/KSDevice.h"
#include "ui/KSWindow.h"

#include <QDateTime>
#include <QDebug>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <QCoreApplication>

namespace {
// QPointer clears itself when the delegate is destroyed, so sharedDelegate() then returns null.
QPointer<AppDelegate> g_shared;
}

const QString AppDelegate::kSlogan = QStringLiteral("超好用的本地阅读神器");
const QString AppDelegate::kDisclaimerTitle = QStringLiteral("免责声明");
const QString AppDelegate::kDisclaimerAgree = QStringLiteral("我已仔细阅读并同意");
const QString AppDelegate::kDisclaimerRefuse = QStringLiteral("我不同意");
const QString AppDelegate::kReminderBody = QStringLiteral("过去的这段时间增加了很多内容哦，快来看看吧！");
const QString AppDelegate::kUpdateFormat = QStringLiteral("%1更新了%2章，快来看看吧！");

QString AppDelegate::disclaimerMessage()
{
    return QStringLiteral(
        "Kestrelle提醒您：在使用Kestrelle前，请您务必仔细阅读并透彻理解本声明。您可以选择不使用Kestrelle，但"
        "如果您使用Kestrelle，您的使用行为将视为对本声明全部内容的认可。\n"
        "Kestrelle是一款漫画、动漫观看工具，提供方便、快捷、舒适的观看体验。Kestrelle本身不提供任何内容。亦不"
        "会在服务端缓存任何书籍，包括文字、图片和视频。请您明确：Kestrelle只提供技术服务，不提供内容服务！\n"
        "您可以通过本地导入的方式，也可以通过访问网络的方式来使用Kestrelle。Kestrelle对其概不负责，亦不承担任"
        "何法律责任。\n"
        "任何通过使用Kestrelle而链接到的第三方网页均系他人制作或提供，您可能从该第三方网页上获得其他服务，Kes"
        "trelle对其合法性概不负责，亦不承担任何法律责任。第三方搜索引擎结果根据您提价的信息自动搜索获得并根据"
        "一定规则获取响应数据，不代表Kestrelle赞成被搜索链接到的第三方网页上的内容或立场。您应该对使用搜索引"
        "擎的结果自行承担风险。\n"
        "Kestrelle不做任何形式的保证：不保证第三方搜索引擎的搜索结果满足你的要求，不保证搜索服务不中断，不保"
        "证搜索结果的安全性、正确性、及时性、合法性。因网络状况、通讯线路、第三方网站等任何原因而导致您不能正"
        "常使用Kestrelle，Kestrelle不承担任何法律责任。\n"
        "Kestrelle尊重并保护所有使用Kestrelle用户的个人隐私，您注册的用户名、电子邮件地址等个人资料，非经您亲"
        "自许可或根据相关法律、法规的强制性规定，Kestrelle不会主动泄露给第三方。");
}

AppDelegate::Hooks AppDelegate::Hooks::platform()
{
    Hooks hooks;
    // Through the event loop: main then tears the services down in order and returns status.
    hooks.exitProcess = [](int status) {
        // Stored defaults are written out before the event loop is told to stop.
        KSUserDefaults::standard().synchronize();
        QCoreApplication::exit(status);
    };
    hooks.nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    hooks.after = [](double seconds, QObject* receiver, std::function<void()> work) {
        KSDispatch::mainAfter(seconds, receiver, std::move(work));
    };
    hooks.jumpWindow = [] { VZJumpManager::VZ_Class_jumpWindow(); };
    // The image loader is not there yet, so there is no decoder list to add WebP to.
    hooks.registerImageDecoders = {};
    // Two documents are written, one for the title list and one for the downloaded chapters, each
    // with its own file name and key.
    hooks.cloudBackup = [](const QList<VZListModelPtr>& titles, const QList<VZChapterModelPtr>& downloads) {
        VZiCloudHandle::createDocumentWithFileName(
            QStringLiteral("ldata.txt"), titles, QStringLiteral("saveData"));
        VZiCloudHandle::createDocumentWithFileName(
            QStringLiteral("ddata.txt"), downloads, QStringLiteral("saveDownData"));
    };
    // initAllConfig calls this only when there are no local titles.
    hooks.cloudRestore = [] { VZiCloudHandle::DefaultVZiCloudHandle()->getNewDocument(true); };
    hooks.checkImportTimeIsUpdate = [] { VZPrompts::checkImportTimeIsUpdate(); };
    hooks.resumeDownloads = [] { VZDownManger::VZ_Class_defalutManger()->checkHaveDowningArr(); };
    hooks.tellLeftOutSources = [] { VZPrompts::tellLeftOutSources(); };
    return hooks;
}

AppDelegate* AppDelegate::sharedDelegate()
{
    return g_shared;
}

// Only the first delegate registers itself; later ones leave sharedDelegate() pointing at the
// first.
AppDelegate::AppDelegate(Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
{
    if (!g_shared)
        g_shared = this;
}

AppDelegate::~AppDelegate()
{
    // Units report to this object; they go first.
    splashAd.reset();
    intertitialAd.reset();
    // Waits for the refresh queue's pending work before the delegate's members go away.
    if (refreshQue)
        refreshQue->waitUntilAllOperationsAreFinished();
}

// This accessor and lifecycle() both prefer the injected object and fall back to the shared
// platform one.
KSLocalNotifications& AppDelegate::notifications() const
{
    return m_hooks.notifications ? *m_hooks.notifications : KSLocalNotifications::shared();
}

KSApplicationLifecycle& AppDelegate::lifecycle() const
{
    return m_hooks.lifecycle ? *m_hooks.lifecycle : KSApplicationLifecycle::shared();
}

qint64 AppDelegate::nowMs() const
{
    // Falls back to the system clock when no clock hook is set.
    return m_hooks.nowMs ? m_hooks.nowMs() : QDateTime::currentMSecsSinceEpoch();
}

void AppDelegate::after(double seconds, std::function<void()> work)
{
    if (m_hooks.after)
        m_hooks.after(seconds, this, std::move(work));
    else
        KSDispatch::mainAfter(seconds, this, std::move(work));
}

void AppDelegate::setApplicationBadge(qint64 number)
{
    notifications().setApplicationIconBadgeNumber(number);
}

// ---- launch ----------------------------------------------------------------------------------

bool AppDelegate::application_didFinishLaunchingWithOptions(const QVariantMap& options)
{
    // Reuses an existing key window, and creates one only if there is none.
    window = KSWindow::keyWindow();
    if (!window)
        window = new KSWindow;
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, Qt::white);
    window->setPalette(pal);
    window->makeKeyAndVisible();

    launchOptions = options;
    // The start page is added after jumpWindow and raised, so it covers the window until it is
    // removed.
    if (m_hooks.jumpWindow)
        m_hooks.jumpWindow();
    loadStartPage();
    // The disclaimer check runs initAllConfig either at once, when acceptance is stored, or later
    // from the agree action.
    VZ_Class_UseTerms();
    checkNetwork();
    return true;
}

void AppDelegate::connectPlatform()
{
    // Connects only once; later calls return here.
    if (m_platformConnected)
        return;
    m_platformConnected = true;
    KSApplicationLifecycle& app = lifecycle();
    connect(&app, &KSApplicationLifecycle::willResignActive, this, &AppDelegate::applicationWillResignActive);
    connect(&app, &KSApplicationLifecycle::didBecomeActive, this, &AppDelegate::applicationDidBecomeActive);
    connect(
        &app, &KSApplicationLifecycle::didEnterBackground, this, &AppDelegate::applicationDidEnterBackground);
    connect(&app, &KSApplicationLifecycle::willEnterForeground, this,
        &AppDelegate::applicationWillEnterForeground);
    connect(&app, &KSApplicationLifecycle::willTerminate, this, &AppDelegate::applicationWillTerminate);
    app.startMonitoring();
    QPointer<AppDelegate> self(this);
    // The handler holds only a weak reference: once the delegate is gone, the platform's
    // completion is still called, with NoData.
    KSBackgroundFetch::shared().setFetchHandler([self](KSBackgroundFetch::CompletionHandler done) {
        if (self)
            self->application_performFetchWithCompletionHandler(std::move(done));
        else if (done)
            done(KSBackgroundFetchResult::NoData);
    });
}

// ---- start page ------------------------------------------------------------------------------

namespace {

QPixmap roundedLogo(int side, qreal devicePixelRatio)
{
    // Made at device-pixel size and marked with the ratio, so it draws at side logical pixels
    // without blurring.
    QPixmap pixmap(QSize(side, side) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    // Corners are clipped with a 15-pixel radius; if the SVG is invalid, the result is a
    // transparent square.
    clip.addRoundedRect(QRectF(0, 0, side, side), 15, 15);
    painter.setClipPath(clip);
    QSvgRenderer logo(QStringLiteral(":/images/logo.svg"));
    if (logo.isValid())
        logo.render(&painter, QRectF(0, 0, side, side));
    return pixmap;
}

}

void AppDelegate::loadStartPage()
{
    if (!window)
        return;
    const QSize screen = window->size();
    auto* page = new QWidget(window);
    page->setObjectName(QStringLiteral("loadBackView"));
    page->setGeometry(0, 0, screen.width(), screen.height());
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, QColor(0xF3, 0xF3, 0xF3));
    page->setPalette(pal);

    // The logo is half the screen width, centred and raised by 50. On a 375x812 window it is a
    // 187-pixel square at (94, 262), and the slogan sits at y 499.
    const int side = screen.width() / 2;
    auto* logo = new QLabel(page);
    logo->setObjectName(QStringLiteral("logo"));
    logo->setGeometry((screen.width() - side) / 2, (screen.height() - side) / 2 - 50, side, side);
    logo->setPixmap(roundedLogo(side, window->devicePixelRatioF()));

    auto* slogan = new QLabel(kSlogan, page);
    slogan->setObjectName(QStringLiteral("slogan"));
    slogan->setGeometry(15, logo->geometry().y() + side + 50, screen.width() - 30, 20);
    slogan->setAlignment(Qt::AlignCenter);
    slogan->setWordWrap(true);
    QFont font = slogan->font();
    font.setPixelSize(14);
    slogan->setFont(font);
    QPalette textPal = slogan->palette();
    textPal.setColor(QPalette::WindowText, Qt::darkGray);
    slogan->setPalette(textPal);

    page->show();
    page->raise();
    loadBackView = page;

    // The page removes itself after kStartPageSeconds.
    after(kStartPageSeconds, [this] { removeStartPage(); });
}

void AppDelegate::removeStartPage()
{
    // The pointer is cleared before deletion, so a second call does nothing.
    if (!loadBackView)
        return;
    QWidget* page = loadBackView;
    loadBackView = nullptr;
    page->hide();
    page->deleteLater();
}

// ---- disclaimer ------------------------------------------------------------------------------

void AppDelegate::VZ_Class_UseTerms()
{
    // A stored 1 means the terms were accepted earlier, so set-up runs without asking.
    if (KSUserDefaults::standard().integerForKey(VZDefault_AgressUseTerms) == 1) {
        initAllConfig();
        return;
    }
    auto* alert = KSAlertController::alertControllerWithTitle(
        kDisclaimerTitle, disclaimerMessage(), KSAlertController::Style::Alert);
    QPointer<AppDelegate> self(this);
    // Acceptance is written and synchronised before set-up runs.
    alert->addAction(kDisclaimerAgree, KSAlertController::ActionStyle::Destructive, [self] {
        KSUserDefaults::standard().setInteger(VZDefault_AgressUseTerms, 1);
        KSUserDefaults::standard().synchronize();
        if (self)
            self->initAllConfig();
    });
    // Refusal ends the process with status 0 through the hook, or directly when the delegate is
    // already gone.
    alert->addAction(kDisclaimerRefuse, KSAlertController::ActionStyle::Cancel, [self] {
        if (self && self->m_hooks.exitProcess)
            self->m_hooks.exitProcess(0);
        else if (!self)
            QCoreApplication::exit(0);
    });
    // With no controller to present on, the alert is deleted, and neither set-up nor exit happens.
    KSViewController* top = VZPrompts::currentTopViewController();
    if (top)
        top->presentViewController(alert, true);
    else
        delete alert;
}

// ---- reachability ----------------------------------------------------------------------------

void AppDelegate::checkNetwork()
{
    KSReachability& reachability = KSReachability::sharedManager();
    QPointer<AppDelegate> self(this);
    // Each change to a reachable status calls loadKjIns unless isShowad is set; the delegate is
    // held weakly.
    reachability.setReachabilityStatusChangeBlock([self](KSReachability::Status status) {
        if (!self)
            return;
        if (KSReachability::isReachable(status)) {
            qCInfo(lcVZShell).noquote() << "______有网";
            if (!self->isShowad)
                self->loadKjIns();
        } else {
            qCInfo(lcVZShell).noquote() << "______没网";
        }
    });
    reachability.startMonitoring();
}

// ---- configuration after acceptance -----------------------------------------------------------

void AppDelegate::initAllConfig()
{
    // Runs only once the terms are accepted, either at launch or from the agree action.
    initAdSdk();
    VZWriteFirstRunDefaults();
    if (m_hooks.registerImageDecoders)
        m_hooks.registerImageDecoders();
    KSBackgroundFetch::shared().setMinimumBackgroundFetchInterval(kBackgroundFetchInterval);

    // Push is set up with the launch options, the service keys and the advertising identifier
    // before it registers for alert, badge and sound.
    const QString advertisingIdentifier = KSServices::tracking().advertisingIdentifier();
    KSPushSetup push;
    push.launchOptions = launchOptions;
    push.appKey = KSServiceSettings::pushAppKey();
    push.channel = KSServiceSettings::pushChannel();
    push.apsForProduction = KSServiceSettings::pushProduction();
    push.advertisingIdentifier = advertisingIdentifier;
    KSServices::push().setup(push);
    KSServices::push().registerForRemoteNotifications(
        KSNotificationOption::Alert | KSNotificationOption::Badge | KSNotificationOption::Sound, this);
    KSServices::statistics().setup(
        KSServiceSettings::statisticsAppKey(), KSServiceSettings::statisticsChannel());

    // Every scheduled reminder is cancelled before one new reminder is scheduled, so reminders do
    // not pile up across launches.
    cancelNoti();
    configNoti();

    const QList<VZListModelPtr> titles = VZDataBase::VZ_Class_GetComicSQAllArr();
    // Backup needs at least kBackupMinimumTitles titles and restore needs none at all; a count in
    // between does neither.
    if (titles.size() >= kBackupMinimumTitles) {
        if (m_hooks.cloudBackup)
            m_hooks.cloudBackup(titles, VZDataBase::VZ_Class_selectAllDownTableChapterArr());
    } else if (titles.isEmpty()) {
        if (m_hooks.cloudRestore)
            m_hooks.cloudRestore();
    }

    // Each follow-up runs after its own delay and skips an empty hook.
    after(kReimportCheckDelay, [this] {
        if (m_hooks.checkImportTimeIsUpdate)
            m_hooks.checkImportTimeIsUpdate();
    });
    // Once the start page has gone, so that the user sees it.
    after(kStartPageSeconds, [this] {
        if (m_hooks.tellLeftOutSources)
            m_hooks.tellLeftOutSources();
    });
    after(kResumeDownloadsDelay, [this] {
        if (m_hooks.resumeDownloads)
            m_hooks.resumeDownloads();
    });
}

// ---- reminder --------------------------------------------------------------------------------

void AppDelegate::cancelNoti()
{
    KSLocalNotifications& center = notifications();
    for (const KSLocalNotification& n : center.scheduledLocalNotifications())
        center.cancelLocalNotification(n.identifier);
}

void AppDelegate::configNoti()
{
    KSLocalNotifications& center = notifications();
    KSLocalNotification reminder;
    // Fires kReminderSeconds from now, taken from nowMs() so that the clock hook applies.
    reminder.fireDate = QDateTime::fromMSecsSinceEpoch(nowMs() + kReminderSeconds * 1000);
    reminder.alertBody = kReminderBody;
    reminder.soundName = QString::fromLatin1(KSLocalNotification::kDefaultSoundName);
    // The reminder repeats only where notification settings can be registered; otherwise it fires
    // once.
    if (center.canRegisterUserNotificationSettings()) {
        center.registerUserNotificationSettings(
            KSUserNotificationType::Alert | KSUserNotificationType::Badge | KSUserNotificationType::Sound);
        reminder.repeatInterval = KSRepeatInterval::Weekday;
    }
    center.scheduleLocalNotification(reminder);
}

// ---- life cycle ------------------------------------------------------------------------------

void AppDelegate::applicationWillResignActive()
{
    // The badge is cleared whenever the app stops being active.
    setApplicationBadge(0);
}

void AppDelegate::applicationDidBecomeActive()
{
    requestIDFA();
    // The push service's badge and the icon badge are both reset.
    KSServices::push().setBadge(0);
    setApplicationBadge(0);
}

void AppDelegate::applicationDidEnterBackground()
{
    // The start time is used by applicationWillEnterForeground, and inBackground 1 marks this
    // stay.
    enterBackgroundAdLoad = nowMs();
    inBackground = 1;

    KSApplicationLifecycle& app = lifecycle();
    auto task = std::make_shared<KSApplicationLifecycle::BackgroundTaskIdentifier>(
        KSApplicationLifecycle::kBackgroundTaskInvalid);
    QPointer<KSApplicationLifecycle> appGuard(&app);
    *task = app.beginBackgroundTask([appGuard, task] {
        if (appGuard)
            appGuard->endBackgroundTask(*task);
        *task = KSApplicationLifecycle::kBackgroundTaskInvalid;
    });
    // If no background task could be started, no exit check is scheduled.
    if (*task == KSApplicationLifecycle::kBackgroundTaskInvalid)
        return;
    // Every stay in the background has its own check: one that comes due during a later stay
    // still ends the process.
    after(kBackgroundExitSeconds, [this, appGuard, task] {
        // If the app is still in the background when time is up, the process exits; if it has come
        // back, only the task is ended.
        if (inBackground == 1) {
            if (m_hooks.exitProcess)
                m_hooks.exitProcess(0);
        } else if (appGuard) {
            appGuard->endBackgroundTask(*task);
        }
    });
}

void AppDelegate::applicationWillEnterForeground()
{
    // Nothing is shown before the first stay in the background.
    if (enterBackgroundAdLoad) {
        // Time away in whole seconds picks the ad. At least kInterstitialAfterSeconds calls
        // loadKjIns, at least kSplashAfterSeconds calls allAdShow, and less shows nothing. The
        // first test wins when both hold.
        const qint64 away = (nowMs() - *enterBackgroundAdLoad) / 1000;
        if (away >= kInterstitialAfterSeconds)
            loadKjIns();
        else if (away >= kSplashAfterSeconds)
            allAdShow();
    }
    // Cleared after the check, so a pending exit check sees that the app has returned.
    inBackground = 0;
}

void AppDelegate::requestIDFA()
{
    KSTracking& tracking = KSServices::tracking();
    // Returns when tracking authorisation cannot be requested here.
    if (!tracking.canRequestTrackingAuthorization())
        return;
    // Only the answer is logged: the identifier itself never is.
    tracking.requestTrackingAuthorization([](KSTrackingStatus status) {
        if (status == KSTrackingStatus::Authorized)
            qCInfo(lcVZShell).noquote() << "隐私";
        else if (status == KSTrackingStatus::Denied)
            qCInfo(lcVZShell).noquote() << "用户拒绝";
        else
            qCInfo(lcVZShell).noquote() << "请在设置-隐私-盯梢中答应App恳求盯梢";
    });
}

KSInterfaceOrientationMask AppDelegate::application_supportedInterfaceOrientationsForWindow(
    KSWindow* win) const
{
    // The window's deciding controller chooses the orientations; with no window or no controller,
    // only portrait is allowed.
    KSViewController* deciding = win ? win->decidingViewController() : nullptr;
    return deciding ? deciding->supportedInterfaceOrientations()
                    : KSInterfaceOrientationMask(KSInterfaceOrientation::Portrait);
}

// ---- push ------------------------------------------------------------------------------------

void AppDelegate::application_didRegisterForRemoteNotificationsWithDeviceToken(const QByteArray& deviceToken)
{
    KSServices::push().registerDeviceToken(deviceToken);
}

void AppDelegate::application_didReceiveRemoteNotification_fetchCompletionHandler(
    const QVariantMap& userInfo, KSBackgroundFetch::CompletionHandler completionHandler)
{
    KSServices::push().handleRemoteNotification(userInfo);
    // The completion always reports new data once the push service has the notification.
    if (completionHandler)
        completionHandler(KSBackgroundFetchResult::NewData);
    // Badges are cleared on both the push service and the app icon.
    KSServices::push().setBadge(0);
    setApplicationBadge(0);
}

void AppDelegate::willPresentNotification(
    const KSPushNotification& notification, std::function<void(KSNotificationOptions)> completion)
{
    // Only remote notifications go to the push service; every notification is then shown as an
    // alert.
    if (notification.isRemote)
        KSServices::push().handleRemoteNotification(notification.userInfo);
    if (completion)
        completion(KSNotificationOption::Alert);
}

void AppDelegate::didReceiveNotificationResponse(
    const KSPushNotification& notification, std::function<void()> completion)
{
    // Local notifications are only acknowledged through the completion.
    if (notification.isRemote)
        KSServices::push().handleRemoteNotification(notification.userInfo);
    if (completion)
        completion();
}
