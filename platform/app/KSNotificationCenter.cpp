/*
 * Keeps a mutex-guarded list of observers, each tied to a receiver through a QPointer and tagged
 * with a unique id. It calls the observers registered under a posted name. post delivers at once
 * on the GUI thread; otherwise it queues delivery there and reaches the center through a weak
 * pointer, so a queued post does nothing once the center is destroyed. Entries whose receiver was
 * destroyed are pruned on removal and on delivery.
 */
#include "KSNotificationCenter.h"

#include "KSDispatch.h"

KSNotificationCenter& KSNotificationCenter::defaultCenter()
{
    static KSNotificationCenter center;
    return center;
}

void KSNotificationCenter::addObserver(QObject* receiver, const QString& name, Observer observer)
{
    if (!receiver || !observer)
        return;
    QMutexLocker lock(&m_mutex);
    // The id tells apart registrations of the same receiver and name, so an entry removed
    // mid-delivery is not called afterwards.
    m_entries.append({ receiver, name, std::move(observer), m_nextId++ });
}

void KSNotificationCenter::removeObserver(QObject* receiver, const QString& name)
{
    QMutexLocker lock(&m_mutex);
    m_entries.removeIf([&](const Entry& e) {
        // An empty name removes every observer of receiver; entries with destroyed receivers go as
        // well.
        return e.receiver.isNull() || (e.receiver == receiver && (name.isEmpty() || e.name == name));
    });
}

void KSNotificationCenter::post(const QString& name, const QVariant& object, const QVariantMap& userInfo)
{
    KSNotification note { name, object, userInfo };
    if (KSDispatch::isMainThread())
        deliver(note);
    else
        KSDispatch::mainAsync([alive = std::weak_ptr<KSNotificationCenter*>(m_alive), note] {
            if (const auto center = alive.lock())
                (*center)->deliver(note);
        });
}

void KSNotificationCenter::deliver(const KSNotification& note)
{
    // Copies are taken under the lock and called without it.
    QList<Entry> targets;
    {
        QMutexLocker lock(&m_mutex);
        m_entries.removeIf([](const Entry& e) { return e.receiver.isNull(); });
        for (const Entry& e : m_entries)
            if (e.name == note.name)
                targets.append(e);
    }
    // Called outside the lock: an observer may add or remove observers.
    for (const Entry& e : targets) {
        if (!e.receiver)
            continue;
        // Checked again per observer, because an earlier observer in this same delivery may have
        // removed it.
        bool stillRegistered = false;
        {
            QMutexLocker lock(&m_mutex);
            for (const Entry& cur : m_entries)
                if (cur.id == e.id) {
                    stillRegistered = true;
                    break;
                }
        }
        if (stillRegistered)
            e.observer(note);
    }
}

int KSNotificationCenter::observerCount(const QString& name) const
{
    QMutexLocker lock(&m_mutex);
    int n = 0;
    for (const Entry& e : m_entries)
        if (e.name == name && !e.receiver.isNull())
            ++n;
    return n;
}
