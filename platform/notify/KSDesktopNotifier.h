#pragma once

#include <QString>

// Shows a notification through the desktop's notification service (org.freedesktop.Notifications
// on the session bus). Without a session bus or a notification daemon it logs and goes on.
namespace KSDesktopNotifier {
// False when no session bus is there; the daemon's own answer comes later and is only logged.
bool show(const QString& summary, const QString& body, bool withSound);
}
