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
// slowly the bytes trickle in; a body, and an answer, must keep up a minimum rate after a grace
// time; and when every worker is busy, a new connection frees the worker of the connection that
// has waited longest for its headers or, when none waits, of the slowest answer being sent (a
// file being downloaded) or else of the slowest body, so a client always gets a slot.
class VZUploadListener : public httplib::Server {
public:
    using PeerCheck = std::function<bool(const std::string& address)>;
    struct Limits {
        int workers = 8;
        std::chrono::milliseconds headerDeadline { 10000 };
        // A body is due at bodyGrace plus one second per bodyMinRate bytes already received; an
        // answer likewise from its first byte, per byte the peer has taken.
        std::chrono::milliseconds bodyGrace { 10000 };
        int64_t bodyMinRate = 4096;
        std::chrono::milliseconds readTimeout { 30000 };
        std::chrono::milliseconds writeTimeout { 30000 };
        std::chrono::milliseconds keepAliveTimeout { 5000 };
        int keepAliveMaxCount = 20;
    };

    VZUploadListener(PeerCheck peerAllowed, const Limits& limits);
    // Closes every connection, those in the middle of an upload too; after stop(), so that the
    // workers end at once instead of at their time-outs.
    void closeConnections();

    // On the worker running a request's handler: the body stopped because it came too slowly.
    static bool bodyTooSlow();

private:
    // What a connection is doing, as far as making room goes: waiting for a request or reading its
    // headers, reading a body, or sending a long answer may be closed for a new client; the start
    // of an answer (a page, an upload's reply) may not.
    enum class Phase { Waiting, Body, Answering, Sending };
    struct Slot {
        int socket = -1;
        Phase phase = Phase::Waiting;
        // When the phase began.
        std::chrono::steady_clock::time_point since;
        // Of the body read, or of the answer sent, since then.
        int64_t bytes = 0;
        // Shut down to make room, not yet gone.
        bool closing = false;
    };
    class Workers;
    class Connection;

    bool process_and_close_socket(socket_t sock) override;
    std::list<Slot>::iterator enter(int socket);
    void setPhase(std::list<Slot>::iterator entry, Phase phase);
    void moved(std::list<Slot>::iterator entry, int64_t bytes);
    void leave(std::list<Slot>::iterator entry);
    // Shuts down the connection that has waited longest for a request or, when none waits, the one
    // whose answer is taken slowest, or else the one whose body comes slowest; false when every
    // connection is starting an answer. With whenShort, only while more connections are taken than
    // there are workers beside those already closing: a connection that found no room when it came
    // finds it as soon as one may be closed.
    bool makeRoom(bool whenShort = false);

    PeerCheck m_peerAllowed;
    Limits m_limits;
    std::mutex m_mutex;
    std::list<Slot> m_connections;
    // Connections handed to the workers and not yet finished.
    std::atomic<int> m_taken { 0 };
};
