#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>

// The HTTP server of the upload screen, hardened against clients that hold connections without
// sending a request: the peer is checked as soon as a connection is taken, before anything is
// read; a request's headers (and the wait for them) must arrive within a whole deadline, however
// slowly the bytes trickle in; and when every worker is busy, a new connection frees the worker of
// the connection that has waited longest for its headers, so an uploader always gets a slot.
class VZUploadListener : public httplib::Server {
public:
    using PeerCheck = std::function<bool(const std::string& address)>;
    struct Limits {
        int workers = 8;
        std::chrono::milliseconds headerDeadline { 10000 };
        std::chrono::milliseconds readTimeout { 30000 };
        std::chrono::milliseconds writeTimeout { 30000 };
        std::chrono::milliseconds keepAliveTimeout { 5000 };
        int keepAliveMaxCount = 20;
    };

    VZUploadListener(PeerCheck peerAllowed, const Limits& limits);
    // Closes every connection, those in the middle of an upload too; after stop(), so that the
    // workers end at once instead of at their time-outs.
    void closeConnections();

private:
    // One connection while it waits for a request or reads its headers: the only state in which
    // it may be closed to make room.
    struct Slot {
        int socket = -1;
        std::chrono::steady_clock::time_point since;
        bool waiting = false;
    };
    class Workers;
    class Connection;

    bool process_and_close_socket(socket_t sock) override;
    std::list<Slot>::iterator enter(int socket);
    void setWaiting(std::list<Slot>::iterator entry, bool waiting);
    void leave(std::list<Slot>::iterator entry);
    // Shuts the connection down that has waited longest; false when none waits.
    bool makeRoom();

    PeerCheck m_peerAllowed;
    Limits m_limits;
    std::mutex m_mutex;
    std::list<Slot> m_connections;
    // Connections handed to the workers and not yet finished.
    std::atomic<int> m_taken { 0 };
};
