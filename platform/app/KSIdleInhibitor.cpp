/*
 * Asks the desktop's ScreenSaver D-Bus service to hold off the screen saver, and hands the grant
 * back on release or destruction. The constructor sends the request asynchronously. When the
 * reply's cookie arrives, it is stored and activeChanged(true) is emitted, but only if the object
 * still exists and was not released. release runs only once: it marks the object released and, if
 * a cookie was granted, sends UnInhibit with it and emits activeChanged(false).
 */
#include "KSIdleInhibitor.h"

#include "app/KSLog.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QPointer>

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");

void sendUnInhibit(const QDBusConnection& bus, quint32 cookie)
{
    QDBusMessage call
        = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
    call << cookie;
    // A non-const copy is needed for asyncCall; the reply is never awaited.
    QDBusConnection(bus).asyncCall(call);
}
} // namespace

KSIdleInhibitor::KSIdleInhibitor(const QString& reason, QObject* parent)
    : KSIdleInhibitor(reason, QDBusConnection::sessionBus(), parent)
{
}

KSIdleInhibitor::KSIdleInhibitor(const QString& reason, const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
{
    inhibit(reason);
}

KSIdleInhibitor::~KSIdleInhibitor()
{
    release();
}

void KSIdleInhibitor::inhibit(const QString& reason)
{
    if (!m_bus.isConnected()) {
        qCInfo(lcKSApp) << "idle inhibit: no session bus; the screen saver may start while reading";
        return;
    }
    QDBusMessage call
        = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    call << QCoreApplication::applicationName() << reason;
    // Answered asynchronously so the GUI never waits on the bus. The watcher outlives this object
    // when the answer comes late, so a grant that arrives after release is handed back at once.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call));
    const QPointer<KSIdleInhibitor> self(this);
    // Copied by value so a late reply can still reach the bus after this object is gone.
    const QDBusConnection bus = m_bus;
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [self, bus, watcher] {
        // Scheduled for deletion whatever the outcome below, so every path frees the watcher.
        watcher->deleteLater();
        const QDBusPendingReply<quint32> reply = *watcher;
        if (reply.isError()) {
            qCInfo(lcKSApp) << "idle inhibit: not available:" << reply.error().message();
            return;
        }
        const quint32 cookie = reply.value();
        // Example: release() runs before the reply arrives. m_active is still false, so release
        // sent nothing, and the cookie granted now is returned here instead.
        if (!self || self->m_released) {
            sendUnInhibit(bus, cookie);
            return;
        }
        self->m_cookie = cookie;
        self->m_active = true;
        emit self->activeChanged(true);
    });
}

void KSIdleInhibitor::release()
{
    // Repeat calls, including the one from the destructor after an explicit release, do nothing.
    if (m_released)
        return;
    m_released = true;
    if (!m_active)
        return;
    sendUnInhibit(m_bus, m_cookie);
    m_active = false;
    emit activeChanged(false);
}
