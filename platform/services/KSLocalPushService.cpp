/*
 * Logs each push call and keeps only the set-up flag, the delegate and the badge, so `isSetUp()`,
 * `notificationDelegate()` and `badge()` can report what the application asked for. No call here
 * sends anything or calls the delegate.
 */
#include "KSLocalPushService.h"

#include "app/KSLog.h"

#include <QDebug>

void KSLocalPushService::setup(const KSPushSetup& setup)
{
    m_setUp = true;
    // The key itself is not logged, only whether one was given; the channel and the production
    // flag are logged as given.
    qCInfo(lcKSServices).noquote() << QStringLiteral("push: set up, channel \"%1\", %2, %3")
                                          .arg(setup.channel,
                                              setup.apsForProduction ? "production" : "development",
                                              setup.appKey.isEmpty() ? "no application key"
                                                                     : "application key set");
}

void KSLocalPushService::registerForRemoteNotifications(
    KSNotificationOptions types, KSPushNotificationDelegate* delegate)
{
    // Kept as given and never deleted here; the option flags are only logged, not kept.
    m_delegate = delegate;
    qCInfo(lcKSServices).noquote() << "push: registered for remote notifications, types" << int(types);
}

void KSLocalPushService::registerDeviceToken(const QByteArray& deviceToken)
{
    qCInfo(lcKSServices).noquote() << "push: device token registered," << deviceToken.size() << "bytes";
}

void KSLocalPushService::handleRemoteNotification(const QVariantMap& userInfo)
{
    qCInfo(lcKSServices).noquote() << "push: notification handled," << userInfo.size() << "fields";
}

void KSLocalPushService::setBadge(qint64 value)
{
    // Kept so that `badge()` returns the last value set, 0 before any call.
    m_badge = value;
    qCInfo(lcKSServices).noquote() << "push: badge" << value;
}
