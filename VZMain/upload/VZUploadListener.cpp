/*
 * Runs every upload connection on a thread of its own. start() moves a new Loop onto the thread
 * and blocks until listen() has bound all addresses on one port; the Loop accepts sockets, checks
 * peers, applies both caps, keeps held and refused connections apart and checks deadlines on a
 * timer. stop() blocks until closeAll() has deleted everything there, then ends the thread.
 */
#include "upload/VZUploadListener.h"

#include "upload/VZUploadLog.h"

#include <QLoggingCategory>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace {

// How often deadlines are looked at.
constexpr int kTickMs = 100;
constexpr int kBindAttempts = 5;

}

class VZUploadListener::Loop : public QObject {
public:
    Loop(const PeerCheck& peerAllowed, const Router& router, const Limits& limits)
        : m_peerAllowed(peerAllowed)
        , m_router(router)
        , m_limits(limits)
    {
    }

    quint16 listen(const QList<QHostAddress>& addresses)
    {
        // Each attempt binds the first address on a port the system picks and the rest on that
        // port; one failure drops the set and a new port is tried, up to kBindAttempts times.
        for (int attempt = 0; attempt < kBindAttempts && !addresses.isEmpty(); ++attempt) {
            QList<QTcpServer*> servers;
            quint16 port = 0;
            for (const QHostAddress& address : addresses) {
                auto* server = new QTcpServer(this);
                if (!server->listen(address, port)) {
                    qCInfo(lcUpload) << "port" << port << "taken on" << address.toString()
                                     << "- trying another";
                    delete server;
                    break;
                }
                port = server->serverPort();
                servers.append(server);
            }
            if (servers.size() < addresses.size()) {
                qDeleteAll(servers);
                continue;
            }
            for (QTcpServer* server : std::as_const(servers))
                connect(server, &QTcpServer::newConnection, this, [this, server] { accept(server); });
            m_servers = servers;
            m_tick = new QTimer(this);
            connect(m_tick, &QTimer::timeout, this, &Loop::tick);
            m_tick->start(kTickMs);
            return port;
        }
        return 0;
    }

    void closeAll()
    {
        delete m_tick;
        m_tick = nullptr;
        qDeleteAll(m_servers);
        m_servers.clear();
        m_connections.clear();
        m_refused.clear();
        // Those ended and not yet deleted too.
        const auto all = findChildren<VZUploadConnection*>(Qt::FindDirectChildrenOnly);
        for (VZUploadConnection* connection : all) {
            connection->ended = nullptr;
            delete connection;
        }
    }

private:
    void accept(QTcpServer* server)
    {
        while (QTcpSocket* socket = server->nextPendingConnection()) {
            const QHostAddress peer = socket->peerAddress();
            // Checked before any connection object exists: a refused peer's socket is aborted and
            // deleted with nothing read or written.
            if (!m_peerAllowed(peer)) {
                qCInfo(lcUpload) << "connection refused from" << peer.toString();
                socket->abort();
                delete socket;
                continue;
            }
            const auto held = std::count_if(m_connections.cbegin(), m_connections.cend(),
                [&peer](const VZUploadConnection* connection) { return connection->peer() == peer; });
            QByteArray refusal;
            // The per-address cap comes first and makes room only among this address's
            // connections. Without room the connection is still made, so it can answer 503 with
            // the reason.
            if (held >= m_limits.maxPerAddress && !makeRoom(&peer)) {
                refusal = "this machine already has " + QByteArray::number(m_limits.maxPerAddress)
                    + " transfers under way: let one end and try again";
            } else if (m_connections.size() >= m_limits.maxConnections && !makeRoom(nullptr)) {
                refusal = "the server has " + QByteArray::number(m_limits.maxConnections)
                    + " transfers under way: let one end and try again";
            }
            auto* connection = new VZUploadConnection(socket, m_router, m_limits, this);
            QList<VZUploadConnection*>& list = refusal.isEmpty() ? m_connections : m_refused;
            // The lambda holds the list it joined by reference, so an ended connection leaves
            // m_connections or m_refused, whichever holds it; deleteLater because the call comes
            // from the connection itself.
            connection->ended = [&list](VZUploadConnection* ended) {
                list.removeOne(ended);
                ended->deleteLater();
            };
            list.append(connection);
            if (!refusal.isEmpty()) {
                // Those turned away only wait for their answer to go, and are no more than those held.
                if (m_refused.size() > m_limits.maxConnections)
                    m_refused.first()->close();
                connection->refuse(503, refusal);
            }
        }
    }

    // Closes the connection (of peer, when given) that has waited longest without sending a whole
    // request, else the one idle longest between requests; false when every one is a transfer
    // under way.
    bool makeRoom(const QHostAddress* peer)
    {
        // Rank 0 beats rank 1, and between equal ranks the earlier since() wins; rank -1 and, when
        // peer is given, other addresses are never chosen.
        VZUploadConnection* chosen = nullptr;
        for (VZUploadConnection* connection : std::as_const(m_connections)) {
            const int rank = connection->giveWayRank();
            if (rank < 0 || (peer && connection->peer() != *peer))
                continue;
            if (!chosen || rank < chosen->giveWayRank()
                || (rank == chosen->giveWayRank() && connection->since() < chosen->since()))
                chosen = connection;
        }
        if (!chosen)
            return false;
        qCInfo(lcUpload) << "every connection place" << (peer ? "of an address" : "") << "is taken:"
                         << (chosen->giveWayRank() == 0 ? "one that sent no whole request" : "an idle one")
                         << "is closed for a new one";
        chosen->close();
        return true;
    }

    void tick()
    {
        const auto now = VZUploadConnection::Clock::now();
        // A connection that ends leaves the list.
        const auto connections = m_connections + m_refused;
        // Refused connections are checked too, so one whose answer stalls is ended by its own
        // deadlines.
        for (VZUploadConnection* connection : connections)
            connection->checkTime(now);
    }

    // References into the owning VZUploadListener, which outlive the Loop since stop() deletes it
    // before the members go.
    const PeerCheck& m_peerAllowed;
    const Router& m_router;
    const Limits m_limits;
    QList<QTcpServer*> m_servers;
    QList<VZUploadConnection*> m_connections;
    // Those answered 503 at a cap, until their answer has gone.
    QList<VZUploadConnection*> m_refused;
    QTimer* m_tick = nullptr;
};

VZUploadListener::VZUploadListener(PeerCheck peerAllowed, Router router, const Limits& limits)
    : m_peerAllowed(std::move(peerAllowed))
    , m_router(std::move(router))
    , m_limits(limits)
{
    m_thread.setObjectName(QStringLiteral("upload server"));
}

VZUploadListener::~VZUploadListener()
{
    stop();
}

// The blocking queued call runs listen() on the started thread while this one waits, so addresses
// and port may be captured by reference.
quint16 VZUploadListener::start(const QList<QHostAddress>& addresses)
{
    stop();
    m_thread.start();
    m_loop = new Loop(m_peerAllowed, m_router, m_limits);
    m_loop->moveToThread(&m_thread);
    quint16 port = 0;
    QMetaObject::invokeMethod(
        m_loop, [this, &addresses, &port] { port = m_loop->listen(addresses); },
        Qt::BlockingQueuedConnection);
    if (port == 0)
        stop();
    return port;
}

void VZUploadListener::stop()
{
    // Does nothing when not started or already stopped, so the destructor may follow an explicit
    // stop.
    if (!m_loop)
        return;
    // closeAll runs on the loop's thread, where its servers, timer and connections live, and
    // returns before the thread quits; the Loop is deleted only after wait().
    QMetaObject::invokeMethod(
        m_loop, [loop = m_loop] { loop->closeAll(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_loop;
    m_loop = nullptr;
}
