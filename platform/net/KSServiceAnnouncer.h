#pragma once

#include <QString>

struct AvahiThreadedPoll;
struct AvahiClient;
struct AvahiEntryGroup;

// Announces a service on the local network (DNS-SD through the Avahi daemon) while it lives.
// Without a daemon it logs and does nothing.
class KSServiceAnnouncer {
public:
    KSServiceAnnouncer(const QString& name, const QString& type, quint16 port);
    ~KSServiceAnnouncer();
    KSServiceAnnouncer(const KSServiceAnnouncer&) = delete;
    KSServiceAnnouncer& operator=(const KSServiceAnnouncer&) = delete;

    bool isAnnouncing() const { return m_group != nullptr; }

private:
    static void clientChanged(AvahiClient* client, int state, void* self);
    void publish(AvahiClient* client);

    QByteArray m_name;
    QByteArray m_type;
    quint16 m_port;
    AvahiThreadedPoll* m_poll = nullptr;
    AvahiClient* m_client = nullptr;
    AvahiEntryGroup* m_group = nullptr;
};
