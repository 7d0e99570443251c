#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

// Keeps the screen saver away while it lives (the desktop's org.freedesktop.ScreenSaver service);
// released when destroyed. Without a session bus or the service it logs once and does nothing.
class KSIdleInhibitor : public QObject {
    Q_OBJECT
public:
    explicit KSIdleInhibitor(const QString& reason, QObject* parent = nullptr);
    // On a given bus (tests use a private one).
    KSIdleInhibitor(const QString& reason, const QDBusConnection& bus, QObject* parent = nullptr);
    ~KSIdleInhibitor() override;

    // Whether the service granted the inhibit (false until its answer arrives).
    bool isActive() const { return m_active; }
    void release();

signals:
    void activeChanged(bool active);

private:
    void inhibit(const QString& reason);

    QDBusConnection m_bus;
    quint32 m_cookie = 0;
    bool m_active = false;
    bool m_released = false;
};
