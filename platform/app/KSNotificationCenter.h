#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

// Notifications by name with an optional object, delivered on the GUI thread. An observer is
// tied to a receiver and is removed when the receiver is destroyed.
struct KSNotification {
    QString name;
    QVariant object;
    QVariantMap userInfo;
};

class KSNotificationCenter {
public:
    using Observer = std::function<void(const KSNotification&)>;

    static KSNotificationCenter& defaultCenter();

    void addObserver(QObject* receiver, const QString& name, Observer observer);
    void removeObserver(QObject* receiver, const QString& name = QString());
    // Delivers at once when called on the GUI thread, otherwise queued onto it.
    void post(const QString& name, const QVariant& object = QVariant(), const QVariantMap& userInfo = {});
    int observerCount(const QString& name) const;

private:
    struct Entry {
        QPointer<QObject> receiver;
        QString name;
        Observer observer;
        quint64 id;
    };
    void deliver(const KSNotification& note);

    mutable QMutex m_mutex;
    QList<Entry> m_entries;
    quint64 m_nextId = 1;
    // Posts queued from other threads reach this center only while it lives.
    std::shared_ptr<KSNotificationCenter*> m_alive = std::make_shared<KSNotificationCenter*>(this);
};
