/*
 * Sends one notification to the freedesktop notification service over the session D-Bus without
 * blocking. When there is no session bus, it logs the body instead. The daemon's reply arrives
 * later through a watcher, which logs any error and then deletes itself.
 */
#include "KSDesktopNotifier.h"

#include "app/KSLog.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>

namespace KSDesktopNotifier {

bool show(const QString& summary, const QString& body, bool withSound)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCInfo(lcKSNotify).noquote() << "notification (no session bus):" << body;
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("Notify"));
    // With sound, a named sound-theme entry is requested; without it, the server is asked to stay
    // silent.
    QVariantMap hints;
    if (withSound)
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    else
        hints.insert(QStringLiteral("suppress-sound"), true);
    // Notify's arguments, in order: application name, replaces-id 0 for a new notification, no
    // icon, summary, body, no actions, hints, and expire timeout -1 for the server's default.
    call << QCoreApplication::applicationName() << uint(0) << QString() << summary << body << QStringList()
         << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [body](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<uint> reply = *w;
        if (reply.isError())
            qCInfo(lcKSNotify).noquote()
                << "notification not shown (" + reply.error().message() + "):" << body;
        w->deleteLater();
    });
    // True means only that the call was sent, not that the notification appeared.
    return true;
}

}
