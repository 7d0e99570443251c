#pragma once

#include <QByteArray>
#include <QFlags>
#include <QString>
#include <QVariantMap>

#include <functional>

// The push-notification service: set up with an application key, a channel and a production
// flag; registration for remote notifications; the device token; the service's own badge.

enum class KSNotificationOption { Alert = 1, Badge = 2, Sound = 4 };
Q_DECLARE_FLAGS(KSNotificationOptions, KSNotificationOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(KSNotificationOptions)

struct KSPushSetup {
    QVariantMap launchOptions;
    QString appKey;
    QString channel;
    bool apsForProduction = false;
    QString advertisingIdentifier;
};

// A notification the service hands to its delegate; remote = it came by push (not a local one).
struct KSPushNotification {
    QVariantMap userInfo;
    bool isRemote = false;
};

class KSPushNotificationDelegate {
public:
    virtual ~KSPushNotificationDelegate() = default;
    // A notification about to be presented while the application is in front; the completion
    // takes how to present it.
    virtual void willPresentNotification(
        const KSPushNotification& notification, std::function<void(KSNotificationOptions)> completion)
        = 0;
    // The user answered a notification.
    virtual void didReceiveNotificationResponse(
        const KSPushNotification& notification, std::function<void()> completion)
        = 0;
    // The user asked for the application's notification settings.
    virtual void openSettingsForNotification(const KSPushNotification& notification) { }
};

class KSPushService {
public:
    virtual ~KSPushService() = default;
    virtual void setup(const KSPushSetup& setup) = 0;
    virtual void registerForRemoteNotifications(
        KSNotificationOptions types, KSPushNotificationDelegate* delegate)
        = 0;
    virtual void registerDeviceToken(const QByteArray& deviceToken) = 0;
    virtual void handleRemoteNotification(const QVariantMap& userInfo) = 0;
    virtual void setBadge(qint64 value) = 0;
    virtual qint64 badge() const = 0;
};
