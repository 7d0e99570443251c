/*
 * Keeps a list of scheduled notifications and a badge number, stores both as JSON after every
 * change, and fires due entries from one single-shot timer. Each change to the list runs save()
 * and then rearm(), so the file and the timer follow the list; the constructor loads the file
 * before its first rearm. When the timer fires, fireDue removes one-off entries, moves repeating
 * ones a week ahead and passes copies of the due ones to the presenter, which defaults to the
 * desktop notifier.
 */
#include "KSLocalNotifications.h"

#include "KSDesktopNotifier.h"
#include "app/KSGuiThread.h"
#include "app/KSLog.h"
#include "app/KSShared.h"
#include "store/KSFolders.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUuid>

namespace {

// Long waits are split so that a suspended machine or a changed clock is noticed within this.
constexpr qint64 kLongestWaitMs = 3600 * 1000;

// None maps to an empty string so save() can leave the "repeat" key out; repeatFromName turns
// unknown or missing names back into None.
QString repeatName(KSRepeatInterval r)
{
    switch (r) {
    case KSRepeatInterval::Weekday:
        return QStringLiteral("weekday");
    case KSRepeatInterval::Weekly:
        return QStringLiteral("weekly");
    case KSRepeatInterval::None:
        break;
    }
    return QString();
}

KSRepeatInterval repeatFromName(const QString& name)
{
    if (name == QLatin1String("weekday"))
        return KSRepeatInterval::Weekday;
    if (name == QLatin1String("weekly"))
        return KSRepeatInterval::Weekly;
    return KSRepeatInterval::None;
}

void showOnDesktop(const KSLocalNotification& n)
{
    // The summary is a fixed title; any non-empty soundName, not only the default one, turns sound
    // on.
    KSDesktopNotifier::show(QStringLiteral("Kestrelle"), n.alertBody, !n.soundName.isEmpty());
}

}

namespace {

KSShared<KSLocalNotifications>& sharedNotifications()
{
    static KSShared<KSLocalNotifications> shared;
    return shared;
}

QString storePath()
{
    return KSFolders::homePath() + QStringLiteral("/LocalNotifications.json");
}

}

KSLocalNotifications& KSLocalNotifications::shared()
{
    return *sharedNotifications().get([] { return new KSLocalNotifications(storePath()); });
}

std::unique_ptr<KSLocalNotifications> KSLocalNotifications::makeShared()
{
    return sharedNotifications().own(std::make_unique<KSLocalNotifications>(storePath()));
}

KSLocalNotifications::KSLocalNotifications(const QString& storePath, QObject* parent)
    : QObject(parent)
    , m_storePath(storePath)
    , m_presenter(showOnDesktop)
{
    KS_ASSERT_GUI_THREAD("KSLocalNotifications");
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &KSLocalNotifications::fireDue);
    load();
    rearm();
}

KSLocalNotifications::~KSLocalNotifications()
{
    sharedNotifications().release(this);
}

void KSLocalNotifications::setPresenter(Presenter presenter)
{
    KS_ASSERT_GUI_THREAD("KSLocalNotifications");
    // A null presenter restores the desktop default, which is the same one the constructor sets.
    m_presenter = presenter ? std::move(presenter) : Presenter(showOnDesktop);
}

void KSLocalNotifications::registerUserNotificationSettings(KSUserNotificationTypes types)
{
    KS_ASSERT_GUI_THREAD("KSLocalNotifications");
    m_types = types;
}

QString KSLocalNotifications::scheduleLocalNotification(KSLocalNotification notification)
{
    KS_ASSERT_GUI_THREAD("KSLocalNotifications");
    // A null fireDate becomes now, so the next rearm waits 0 ms. Converting to local time lets the
    // weekly step in fireDue keep the same local clock time, because addDays preserves the time of
    // day.
    if (notification.identifier.isEmpty())
        notification.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (notification.fireDate.isNull())
        notification.fireDate = QDateTime::currentDateTime();
    notification.fireDate = notification.fireDate.toLocalTime();
    m_scheduled.append(notification);
    save();
    rearm();
    return notification.identifier;
}

void KSLocalNotifications::presentLocalNotificationNow(const KSLocalNotification& notification)
{
    KS_ASSERT_GUI_THREAD("KSLocalNotifications");
    if (m_presenter)
        m_presenter(notification);
}

void KSLocalNotifications::cancelLocalNotification(const QString& identifier)
{
    KS_ASSERT_GUI_THREAD("KSLocalNotifications");
    // An unknown identifier removes nothing, but the file is still rewritten.
    m_scheduled.removeIf([&](const KSLocalNotification& n) { return n.identifier == identifier; });
    save();
    rearm();
}

void KSLocalNotifications::cancelAllLocalNotifications()
{
    KS_ASSERT_GUI_THREAD("KSLocalNotifications");
    m_scheduled.clear();
    save();
    rearm();
}

void KSLocalNotifications::setApplicationIconBadgeNumber(qint64 number)
{
    KS_ASSERT_GUI_THREAD("KSLocalNotifications");
    // Negative numbers clamp to 0; an unchanged value neither saves nor emits badgeChanged.
    number = qMax<qint64>(0, number);
    if (number == m_badge)
        return;
    m_badge = number;
    save();
    emit badgeChanged(number);
}

void KSLocalNotifications::fireDue()
{
    const QDateTime now = QDateTime::currentDateTime();
    QList<KSLocalNotification> due;
    // An index loop, because one-off entries are removed in place; i advances only past entries
    // that are kept.
    for (qsizetype i = 0; i < m_scheduled.size();) {
        KSLocalNotification& n = m_scheduled[i];
        if (n.fireDate > now) {
            ++i;
            continue;
        }
        // Copied before the date moves, so the presenter sees the date that came due.
        due.append(n);
        // Repeating entries step 7 days at a time until they are past now. An entry 15 days
        // overdue moves three times, to 6 days ahead, so missed weeks fire once rather than three
        // times.
        if (n.repeatInterval == KSRepeatInterval::None) {
            m_scheduled.removeAt(i);
            continue;
        }
        // A week (or several, after a long sleep) later, at the same local time.
        while (n.fireDate <= now)
            n.fireDate = n.fireDate.addDays(7);
        ++i;
    }
    save();
    rearm();
    // Presenters may schedule or cancel; the list above is already consistent.
    for (const KSLocalNotification& n : due)
        presentLocalNotificationNow(n);
}

void KSLocalNotifications::rearm()
{
    if (m_scheduled.isEmpty()) {
        m_timer.stop();
        return;
    }
    // The earliest date is searched for, because the list is in scheduling order, not date order.
    QDateTime next = m_scheduled.first().fireDate;
    for (const KSLocalNotification& n : m_scheduled)
        next = qMin(next, n.fireDate);
    // A past date gives a negative wait, clamped to 0. A date five hours away is cut to one hour;
    // each timeout then finds nothing due and rearms, and the entry fires on the fifth timeout.
    const qint64 wait = qBound<qint64>(0, QDateTime::currentDateTime().msecsTo(next), kLongestWaitMs);
    m_timer.start(int(wait));
}

void KSLocalNotifications::load()
{
    // An empty path means memory only. A missing or unreadable file leaves the list empty and the
    // badge 0, and malformed JSON reads as an empty object with the same result.
    if (m_storePath.isEmpty())
        return;
    QFile f(m_storePath);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
    m_badge = root.value(QLatin1String("badge")).toInteger();
    const QJsonArray list = root.value(QLatin1String("scheduled")).toArray();
    for (const QJsonValue& v : list) {
        const QJsonObject o = v.toObject();
        KSLocalNotification n;
        n.identifier = o.value(QLatin1String("identifier")).toString();
        // Dates are stored as whole seconds since the epoch, so milliseconds are lost across
        // launches. A missing fireDate reads as 0, which is long past and fires at once.
        n.fireDate = QDateTime::fromSecsSinceEpoch(o.value(QLatin1String("fireDate")).toInteger());
        n.alertBody = o.value(QLatin1String("alertBody")).toString();
        n.soundName = o.value(QLatin1String("soundName")).toString();
        n.repeatInterval = repeatFromName(o.value(QLatin1String("repeat")).toString());
        n.userInfo = o.value(QLatin1String("userInfo")).toObject().toVariantMap();
        // Entries without an identifier are dropped, since cancelLocalNotification could not reach
        // them.
        if (!n.identifier.isEmpty())
            m_scheduled.append(n);
    }
}

void KSLocalNotifications::save() const
{
    if (m_storePath.isEmpty())
        return;
    QJsonArray list;
    for (const KSLocalNotification& n : m_scheduled) {
        QJsonObject o;
        o.insert(QLatin1String("identifier"), n.identifier);
        o.insert(QLatin1String("fireDate"), n.fireDate.toSecsSinceEpoch());
        o.insert(QLatin1String("alertBody"), n.alertBody);
        // Optional fields are written only when set; load() reads their absence back as the empty
        // or None default.
        if (!n.soundName.isEmpty())
            o.insert(QLatin1String("soundName"), n.soundName);
        if (n.repeatInterval != KSRepeatInterval::None)
            o.insert(QLatin1String("repeat"), repeatName(n.repeatInterval));
        if (!n.userInfo.isEmpty())
            o.insert(QLatin1String("userInfo"), QJsonObject::fromVariantMap(n.userInfo));
        list.append(o);
    }
    QJsonObject root;
    root.insert(QLatin1String("badge"), m_badge);
    root.insert(QLatin1String("scheduled"), list);
    // QSaveFile writes a temporary file and replaces the store only on commit, so a failed write
    // leaves the previous file as it was; the failure is only logged.
    QSaveFile f(m_storePath);
    if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(root).toJson()) < 0 || !f.commit())
        qCInfo(lcKSNotify).noquote() << "notifications: cannot save" << m_storePath;
}
