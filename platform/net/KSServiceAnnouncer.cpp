/*
 * Publishes one DNS-SD service through Avahi on a threaded poll. The constructor starts a client,
 * and the client's state callback publishes the service once the daemon reports running. The
 * destructor stops the poll thread before it frees the client and the poll. Failures are only
 * logged, and isAnnouncing then stays false.
 */
#include "net/KSServiceAnnouncer.h"

#include "app/KSLog.h"

#include <QLoggingCategory>

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>

KSServiceAnnouncer::KSServiceAnnouncer(const QString& name, const QString& type, quint16 port)
    : m_name(name.toUtf8())
    // DNS-SD types are written without the trailing dot.
    , m_type(type.endsWith(QLatin1Char('.')) ? type.chopped(1).toUtf8() : type.toUtf8())
    , m_port(port)
{
    m_poll = avahi_threaded_poll_new();
    if (!m_poll)
        return;
    int error = 0;
    // AVAHI_CLIENT_NO_FAIL keeps the client alive while no daemon runs, so the service is
    // published once one reaches the running state.
    m_client = avahi_client_new(
        avahi_threaded_poll_get(m_poll), AVAHI_CLIENT_NO_FAIL,
        [](AvahiClient* client, AvahiClientState state, void* self) {
            // The client is passed in rather than read from m_client, because the first callback
            // can come from within avahi_client_new, before it returns.
            static_cast<KSServiceAnnouncer*>(self)->clientChanged(client, int(state), self);
        },
        this, &error);
    if (!m_client) {
        qCInfo(lcKSNet) << "no local-network announcement:" << avahi_strerror(error);
        avahi_threaded_poll_free(m_poll);
        m_poll = nullptr;
        return;
    }
    avahi_threaded_poll_start(m_poll);
}

KSServiceAnnouncer::~KSServiceAnnouncer()
{
    // The poll thread is stopped first so that no callback runs while the client is being freed.
    if (m_poll)
        avahi_threaded_poll_stop(m_poll);
    if (m_client)
        avahi_client_free(m_client); // frees the entry group too
    if (m_poll)
        avahi_threaded_poll_free(m_poll);
}

void KSServiceAnnouncer::clientChanged(AvahiClient* client, int state, void* self)
{
    auto* announcer = static_cast<KSServiceAnnouncer*>(self);
    if (state == AVAHI_CLIENT_S_RUNNING)
        announcer->publish(client);
    else if (state == AVAHI_CLIENT_FAILURE || state == AVAHI_CLIENT_CONNECTING)
        qCInfo(lcKSNet) << "no Avahi daemon; the service is not announced";
}

void KSServiceAnnouncer::publish(AvahiClient* client)
{
    // A repeated running state finds the group already made and adds nothing.
    if (m_group)
        return;
    m_group = avahi_entry_group_new(client, nullptr, nullptr);
    if (!m_group)
        return;
    const int added = avahi_entry_group_add_service(m_group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
        AvahiPublishFlags(0), m_name.constData(), m_type.constData(), nullptr, nullptr, m_port, nullptr);
    // The error logged is the client's last one, set by whichever of the two calls failed.
    if (added < 0 || avahi_entry_group_commit(m_group) < 0)
        qCInfo(lcKSNet) << "announcement failed:" << avahi_strerror(avahi_client_errno(client));
}
