#pragma once

#include "upload/VZUploadConnection.h"

#include <QHostAddress>
#include <QList>
#include <QThread>

#include <functional>

// The HTTP server of the upload screen: one event loop on a thread of its own holds every
// connection (VZUploadConnection), so a slow peer costs a socket and a little memory, never a
// worker that others wait for. Peers are checked as soon as they connect, before anything is
// read. Connections are held up to a cap, and one address holds at most its own far smaller cap,
// so a few machines holding many slow transfers leave room for the others. At a cap a newcomer
// takes the place of one (of that address, at its cap) that has not sent a whole request or is
// idle between requests, or is answered 503 with the reason: a transfer under way is never closed
// for it.
class VZUploadListener {
public:
    using PeerCheck = std::function<bool(const QHostAddress& peer)>;
    using Router = VZUploadConnection::Router;
    struct Limits : VZUploadConnection::Limits {
        // Sixteen machines at their own cap, before anyone else is turned away.
        int maxConnections = 256;
        // A few more than a browser opens to one server.
        int maxPerAddress = 16;
    };

    VZUploadListener(PeerCheck peerAllowed, Router router, const Limits& limits);
    ~VZUploadListener();
    VZUploadListener(const VZUploadListener&) = delete;
    VZUploadListener& operator=(const VZUploadListener&) = delete;

    // Listens on every address on one port that the system chooses; 0 when none could be bound.
    quint16 start(const QList<QHostAddress>& addresses);
    // Closes every connection, those in the middle of a transfer too, and ends the thread.
    void stop();

private:
    class Loop;

    PeerCheck m_peerAllowed;
    Router m_router;
    Limits m_limits;
    QThread m_thread;
    Loop* m_loop = nullptr;
};
