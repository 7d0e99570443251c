#pragma once

#include "KSPushService.h"

// The push service as it runs here: it records what it is told and logs it (never a key, a
// token or the advertising identifier); nothing is sent and no push ever arrives.
class KSLocalPushService : public KSPushService {
public:
    void setup(const KSPushSetup& setup) override;
    void registerForRemoteNotifications(
        KSNotificationOptions types, KSPushNotificationDelegate* delegate) override;
    void registerDeviceToken(const QByteArray& deviceToken) override;
    void handleRemoteNotification(const QVariantMap& userInfo) override;
    void setBadge(qint64 value) override;
    qint64 badge() const override { return m_badge; }

    bool isSetUp() const { return m_setUp; }
    KSPushNotificationDelegate* notificationDelegate() const { return m_delegate; }

private:
    bool m_setUp = false;
    KSPushNotificationDelegate* m_delegate = nullptr;
    qint64 m_badge = 0;
};
