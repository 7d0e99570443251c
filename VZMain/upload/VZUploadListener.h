#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>

// The HTTP server of the upload screen, hardened against clients that hold connections without
// sending a request: the peer is checked as soon as a connection is taken, before anything is read;
// a request's headers (and the wait for them) must arrive within a whole deadline, however slowly
// the bytes trickle in; a body, and an answer, must keep up a minimum rate after a grace time. When
// every worker is busy, a new connection frees one, taking first a connection that has not sent a
// whole request, then one kept alive and idle, then a transfer that has fallen below the rate
// floor, those of a client holding more than its share of the workers first. A transfer moving
// above the floor keeps its worker: the new connection waits until one is free.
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
    using Clock = std::chrono::steady_clock;
    // What a connection is doing, as far as making room goes: waiting for a request's head or
    // reading it, idle between requests, reading a body, or sending a long answer may be closed for
    // a new client; the start of an answer (a page, an upload's reply) may not.
    enum class Phase { Head, Idle, Body, Answering, Sending };
    // The bytes a phase moved over about its last second, so a transfer that was quick once and
    // then stops soon counts as stopped.
    struct Pace {
        void add(Clock::time_point since, Clock::time_point now, int64_t bytes);
        // Bytes a second over that time, or since the phase began when it is younger.
        double rate(Clock::time_point since, Clock::time_point now) const;

        // Bytes per quarter of a second, by the quarter's number since the phase began modulo 4.
        int64_t quarters[4] = {};
        // The newest quarter counted.
        int64_t newest = 0;
    };
    struct Slot {
        int socket = -1;
        std::string peer;
        Phase phase = Phase::Head;
        // When the phase began, and what it moved since.
        Clock::time_point since;
        Pace pace;
        // Of an answer being sent: the bytes handed to the socket, and of them those the peer has
        // taken and the pace has counted. The socket's own buffer takes much at once, so only what
        // has left it counts.
        int64_t handed = 0;
        int64_t taken = 0;
        // Shut down to make room, not yet gone.
        bool closing = false;
    };
    class Workers;
    class Connection;

    bool process_and_close_socket(socket_t sock) override;
    std::list<Slot>::iterator enter(int socket, const std::string& peer);
    void setPhase(std::list<Slot>::iterator entry, Phase phase);
    void moved(std::list<Slot>::iterator entry, int64_t bytes);
    // With m_mutex held. Counts what the peer of an answer has taken since last asked.
    static void countTaken(Slot& slot, Clock::time_point now);
    // The connection is done with its worker; entry is the list's end for a peer refused at once.
    void leave(std::list<Slot>::iterator entry);
    // With m_mutex held. Whether a connection waits for a worker that none being closed will free.
    bool waiting() const;
    // With m_mutex held. While connections wait, closes one that may give way for each; false when
    // one still waits because none may.
    bool makeRoom();

    PeerCheck m_peerAllowed;
    Limits m_limits;
    std::mutex m_mutex;
    // Woken when a connection comes or goes, so that waiting ones are looked after.
    std::condition_variable m_changed;
    std::list<Slot> m_connections;
    // Connections handed to the workers and not yet done, and those of them being closed.
    int m_taken = 0;
    int m_closing = 0;
};
