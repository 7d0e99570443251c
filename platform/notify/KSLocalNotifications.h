#pragma once

#include "KSLocalNotification.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

enum class KSUserNotificationType { Badge = 1, Sound = 2, Alert = 4 };
Q_DECLARE_FLAGS(KSUserNotificationTypes, KSUserNotificationType)
Q_DECLARE_OPERATORS_FOR_FLAGS(KSUserNotificationTypes)

// The application's local notifications and its badge. Scheduled notifications fire from a
// timer while the application runs; the schedule and the badge are kept in one small file so a
// later launch still lists (and can cancel) what an earlier one scheduled. GUI thread only.
class KSLocalNotifications : public QObject {
    Q_OBJECT
public:
    using Presenter = std::function<void(const KSLocalNotification&)>;

    // The application's instance, kept in <home>/LocalNotifications.json.
    // Where nobody owns one (tests), made on first use and kept for the process.
    static KSLocalNotifications& shared();
    // For the application's services: a new instance that shared() hands out from now on.
    static std::unique_ptr<KSLocalNotifications> makeShared();

    // An empty storePath keeps everything in memory.
    explicit KSLocalNotifications(const QString& storePath = QString(), QObject* parent = nullptr);
    ~KSLocalNotifications() override;

    // Replaces how a due notification is shown (default: the desktop notification service).
    void setPresenter(Presenter presenter);

    // Repeating notifications are supported here, so the registration is always available.
    bool canRegisterUserNotificationSettings() const { return true; }
    void registerUserNotificationSettings(KSUserNotificationTypes types);
    KSUserNotificationTypes registeredTypes() const { return m_types; }

    // Fires at the notification's date (at once when it is null or past); returns its identifier.
    QString scheduleLocalNotification(KSLocalNotification notification);
    void presentLocalNotificationNow(const KSLocalNotification& notification);
    // In order of scheduling.
    QList<KSLocalNotification> scheduledLocalNotifications() const { return m_scheduled; }
    void cancelLocalNotification(const QString& identifier);
    void cancelAllLocalNotifications();

    qint64 applicationIconBadgeNumber() const { return m_badge; }
    void setApplicationIconBadgeNumber(qint64 number);

signals:
    void badgeChanged(qint64 number);

private:
    void fireDue();
    void rearm();
    void load();
    void save() const;

    QString m_storePath;
    Presenter m_presenter;
    QList<KSLocalNotification> m_scheduled;
    qint64 m_badge = 0;
    KSUserNotificationTypes m_types;
    QTimer m_timer;
};
