#include "upload/VZUploadListener.h"

#include "upload/VZUploadLog.h"

#include <QLoggingCategory>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <thread>

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::string addressOf(const sockaddr_storage& address, socklen_t length, int* port)
{
    char host[NI_MAXHOST] = {};
    char service[NI_MAXSERV] = {};
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, service,
            sizeof service, NI_NUMERICHOST | NI_NUMERICSERV)
        != 0)
        return {};
    if (port)
        *port = std::atoi(service);
    return host;
}

std::string peerOf(int socket, int* port = nullptr)
{
    sockaddr_storage address {};
    socklen_t length = sizeof address;
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return {};
    return addressOf(address, length, port);
}

// Waits until socket can be read (events POLLIN) or written (POLLOUT); false on time-out or error.
bool waitFor(int socket, short events, milliseconds timeout)
{
    const Clock::time_point end = Clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now()).count();
        pollfd entry { socket, events, 0 };
        const int ready = poll(&entry, 1, int(std::max<long long>(left, 0)));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

thread_local bool t_bodyTooSlow = false;

// A transfer's pace is counted over the last four quarters of a second.
constexpr milliseconds kQuarter { 250 };
constexpr int64_t kQuarters = 4;
// A transfer just begun has moved too little to be judged by its pace.
constexpr milliseconds kJudgedAfter { 100 };
// How often a connection waiting for a worker is looked after.
constexpr milliseconds kLookAgain { 100 };

// An answer this long is a file being downloaded, no longer the start of a page or a reply: its
// connection may be closed for a new client.
constexpr int64_t kSendingAfterBytes = 64 * 1024;

// The length of the body a request's headers announce: 0 for none, -1 when chunked (its end is
// known only once read).
int64_t announcedBody(const httplib::Request& request)
{
    std::string coding = request.get_header_value("Transfer-Encoding");
    std::transform(
        coding.begin(), coding.end(), coding.begin(), [](unsigned char c) { return std::tolower(c); });
    if (coding.find("chunked") != std::string::npos)
        return -1;
    const std::string length = request.get_header_value("Content-Length");
    return length.empty() ? 0 : int64_t(std::strtoull(length.c_str(), nullptr, 10));
}

}

// Counts the connections handed to the workers; one more than there are workers (beside those being
// closed) waits for a worker, so one is freed for it, now or once one may give way.
class VZUploadListener::Workers : public httplib::ThreadPool {
public:
    Workers(VZUploadListener& owner, int count)
        : httplib::ThreadPool(size_t(count))
        , m_owner(owner)
        , m_usher([this] { usher(); })
    {
    }
    ~Workers() override { stopUsher(); }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    void enqueue(std::function<void()> work) override
    {
        {
            std::lock_guard<std::mutex> lock(m_owner.m_mutex);
            ++m_owner.m_taken;
            if (!m_owner.makeRoom())
                qCInfo(lcUpload) << "no upload slot may be freed: each moves data above"
                                 << m_owner.m_limits.bodyMinRate
                                 << "bytes a second or is answering, so a new connection waits for one";
        }
        m_owner.m_changed.notify_all();
        httplib::ThreadPool::enqueue(std::move(work));
    }

    void shutdown() override
    {
        stopUsher();
        httplib::ThreadPool::shutdown();
    }

private:
    // While a connection waits for a worker, looks again every little while: a transfer may have
    // fallen below the floor, and a newcomer is judged by its pace only once it had a moment.
    void usher()
    {
        std::unique_lock<std::mutex> lock(m_owner.m_mutex);
        while (!m_stopping) {
            if (m_owner.waiting()) {
                m_owner.makeRoom();
                m_owner.m_changed.wait_for(lock, kLookAgain);
            } else {
                m_owner.m_changed.wait(lock);
            }
        }
    }

    void stopUsher()
    {
        {
            std::lock_guard<std::mutex> lock(m_owner.m_mutex);
            m_stopping = true;
        }
        m_owner.m_changed.notify_all();
        if (m_usher.joinable())
            m_usher.join();
    }

    VZUploadListener& m_owner;
    // Guarded by the owner's mutex.
    bool m_stopping = false;
    std::thread m_usher;
};

// A socket stream with a read buffer whose reads stop at a deadline while one is set, and, while
// a body is read, at the body's own deadline, which each byte received moves on; an answer's
// writes likewise stop at the answer's deadline, which each byte the peer takes moves on.
class VZUploadListener::Connection : public httplib::Stream {
public:
    Connection(int socket, const Limits& limits, VZUploadListener& owner, std::list<Slot>::iterator entry)
        : m_socket(socket)
        , m_limits(limits)
        , m_owner(owner)
        , m_entry(entry)
    {
    }

    void setDeadline(Clock::time_point deadline) { m_deadline = deadline; }
    void clearDeadline() { m_deadline = Clock::time_point::max(); }

    // length: -1 when unknown.
    void beginBody(int64_t length)
    {
        m_inBody = true;
        m_bodyStart = Clock::now();
        m_bodyBytes = 0;
        m_bodyLength = length;
    }
    void endBody() { m_inBody = false; }
    // A request's headers are in: what is written after its body is its answer.
    void beginRequest()
    {
        m_answering = false;
        m_sending = false;
    }

    // Waits for the next request's first byte, at most timeout and never past the deadline.
    bool waitForRequest(milliseconds timeout) { return m_end > m_begin || waitReadable(timeout); }

    bool is_readable() const override { return m_end > m_begin || waitReadable(m_limits.readTimeout); }
    bool is_writable() const override { return waitWritable(); }

    ssize_t read(char* ptr, size_t size) override
    {
        if (m_end == m_begin) {
            if (!waitReadable(m_limits.readTimeout))
                return -1;
            const ssize_t got = receive(m_buffer, sizeof m_buffer);
            if (got <= 0)
                return got;
            m_begin = 0;
            m_end = size_t(got);
        }
        const size_t n = std::min(size, m_end - m_begin);
        std::memcpy(ptr, m_buffer + m_begin, n);
        m_begin += n;
        if (m_inBody) {
            m_bodyBytes += int64_t(n);
            m_owner.moved(m_entry, int64_t(n));
            // The whole body is in: the connection is no longer one to close for a new client.
            if (m_bodyLength >= 0 && m_bodyBytes >= m_bodyLength) {
                m_inBody = false;
                m_owner.setPhase(m_entry, Phase::Answering);
            }
        }
        return ssize_t(n);
    }

    ssize_t write(const char* ptr, size_t size) override
    {
        // A "100 Continue" goes out while the body is still to come: not part of the answer.
        if (!m_inBody && !m_answering) {
            m_answering = true;
            m_answerStart = Clock::now();
            m_answerBytes = 0;
        }
        if (!waitWritable())
            return -1;
        ssize_t sent = -1;
        do
            sent = send(m_socket, ptr, size, MSG_NOSIGNAL);
        while (sent < 0 && errno == EINTR);
        if (sent > 0 && m_answering) {
            m_answerBytes += sent;
            if (m_sending) {
                m_owner.moved(m_entry, sent);
            } else if (m_answerBytes >= kSendingAfterBytes) {
                m_sending = true;
                m_owner.setPhase(m_entry, Phase::Sending);
            }
        }
        return sent;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { ip = peerOf(m_socket, &port); }

    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        sockaddr_storage address {};
        socklen_t length = sizeof address;
        if (getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            ip = addressOf(address, length, &port);
    }

    socket_t socket() const override { return m_socket; }

private:
    // When a transfer that began at start and has moved bytes is due.
    Clock::time_point dueAt(Clock::time_point start, int64_t bytes) const
    {
        const auto earned = milliseconds(bytes * 1000 / std::max<int64_t>(1, m_limits.bodyMinRate));
        return start + m_limits.bodyGrace + earned;
    }
    Clock::time_point bodyDeadline() const { return dueAt(m_bodyStart, m_bodyBytes); }

    bool waitWritable() const
    {
        milliseconds timeout = m_limits.writeTimeout;
        // Whether the answer's deadline, not the time-out, ends this wait.
        bool answerEnds = false;
        if (m_answering) {
            const auto left
                = std::chrono::ceil<milliseconds>(dueAt(m_answerStart, m_answerBytes) - Clock::now());
            if (left < timeout) {
                timeout = std::max(left, milliseconds(0));
                answerEnds = true;
            }
        }
        if (timeout.count() > 0 && waitFor(m_socket, POLLOUT, timeout))
            return true;
        if (answerEnds)
            qCInfo(lcUpload) << "an answer was taken slower than" << m_limits.bodyMinRate
                             << "bytes a second: it is stopped";
        return false;
    }

    bool waitReadable(milliseconds timeout) const
    {
        const Clock::time_point now = Clock::now();
        // Whether the body's deadline, not another, ends this wait.
        const bool bodyEnds = m_inBody && bodyDeadline() <= std::min(m_deadline, now + timeout);
        Clock::time_point deadline = m_deadline;
        if (m_inBody)
            deadline = std::min(deadline, bodyDeadline());
        if (deadline != Clock::time_point::max()) {
            const auto left = std::chrono::ceil<milliseconds>(deadline - now);
            timeout = std::min(timeout, std::max(left, milliseconds(0)));
        }
        if (timeout.count() > 0 && waitFor(m_socket, POLLIN, timeout))
            return true;
        if (bodyEnds) {
            t_bodyTooSlow = true;
            qCInfo(lcUpload) << "a body came slower than" << m_limits.bodyMinRate
                             << "bytes a second: it is stopped";
        }
        return false;
    }

    ssize_t receive(char* ptr, size_t size)
    {
        for (;;) {
            const ssize_t got = recv(m_socket, ptr, size, 0);
            if (got >= 0 || errno != EINTR)
                return got;
        }
    }

    const int m_socket;
    const Limits m_limits;
    VZUploadListener& m_owner;
    const std::list<Slot>::iterator m_entry;
    Clock::time_point m_deadline = Clock::time_point::max();
    bool m_inBody = false;
    Clock::time_point m_bodyStart;
    int64_t m_bodyBytes = 0;
    int64_t m_bodyLength = -1;
    bool m_answering = false;
    bool m_sending = false;
    Clock::time_point m_answerStart;
    int64_t m_answerBytes = 0;
    char m_buffer[16 * 1024];
    size_t m_begin = 0;
    size_t m_end = 0;
};

VZUploadListener::VZUploadListener(PeerCheck peerAllowed, const Limits& limits)
    : m_peerAllowed(std::move(peerAllowed))
    , m_limits(limits)
{
    new_task_queue = [this] { return new Workers(*this, std::max(1, m_limits.workers)); };
}

bool VZUploadListener::bodyTooSlow()
{
    return t_bodyTooSlow;
}

void VZUploadListener::Pace::add(Clock::time_point since, Clock::time_point now, int64_t bytes)
{
    const int64_t quarter = std::max<int64_t>(newest, (now - since) / kQuarter);
    for (int64_t i = newest + 1; i <= quarter && i <= newest + kQuarters; ++i)
        quarters[i % kQuarters] = 0;
    newest = quarter;
    quarters[quarter % kQuarters] += bytes;
}

double VZUploadListener::Pace::rate(Clock::time_point since, Clock::time_point now) const
{
    const int64_t quarter = std::max<int64_t>(newest, (now - since) / kQuarter);
    const int64_t oldest = std::max<int64_t>(0, quarter - kQuarters + 1);
    int64_t bytes = 0;
    for (int64_t i = oldest; i <= newest; ++i)
        bytes += quarters[i % kQuarters];
    const auto span = std::chrono::duration_cast<milliseconds>(now - (since + oldest * kQuarter)).count();
    return double(bytes) * 1000.0 / double(std::max<long long>(span, 1));
}

std::list<VZUploadListener::Slot>::iterator VZUploadListener::enter(int socket, const std::string& peer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Slot slot;
    slot.socket = socket;
    slot.peer = peer;
    slot.since = Clock::now();
    return m_connections.insert(m_connections.end(), std::move(slot));
}

void VZUploadListener::setPhase(std::list<Slot>::iterator entry, Phase phase)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    entry->phase = phase;
    entry->since = Clock::now();
    entry->pace = {};
    entry->handed = 0;
    entry->taken = 0;
    if (phase != Phase::Answering)
        makeRoom();
}

void VZUploadListener::moved(std::list<Slot>::iterator entry, int64_t bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (entry->phase == Phase::Sending) {
        entry->handed += bytes;
        countTaken(*entry, Clock::now());
    } else {
        entry->pace.add(entry->since, Clock::now(), bytes);
    }
}

void VZUploadListener::countTaken(Slot& slot, Clock::time_point now)
{
    int queued = 0;
    if (ioctl(slot.socket, SIOCOUTQ, &queued) != 0)
        return;
    // The queue may still hold bytes handed before the phase began.
    const int64_t taken = slot.handed - queued;
    if (taken > slot.taken) {
        slot.pace.add(slot.since, now, taken - slot.taken);
        slot.taken = taken;
    }
}

void VZUploadListener::closeConnections()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Slot& slot : m_connections)
        shutdown(slot.socket, SHUT_RDWR);
}

void VZUploadListener::leave(std::list<Slot>::iterator entry)
{
    // Gone from the list before the socket closes, so makeRoom never reaches a reused number.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (entry != m_connections.end()) {
        if (entry->closing)
            --m_closing;
        m_connections.erase(entry);
    }
    --m_taken;
}

bool VZUploadListener::waiting() const
{
    return m_taken - m_closing > std::max(1, m_limits.workers);
}

bool VZUploadListener::makeRoom()
{
    while (waiting()) {
        const Clock::time_point now = Clock::now();
        std::map<std::string, int> held;
        for (const Slot& slot : m_connections) {
            if (!slot.closing)
                ++held[slot.peer];
        }
        const auto clients = int64_t(held.size());
        // Who gives way, by rank: a connection that has sent no whole request (0), an idle one (1),
        // a transfer below the floor of a client holding more than its share (2) or of another (3);
        // within a rank the one waiting longest, or the slowest.
        struct Choice {
            std::list<Slot>::iterator slot;
            int rank;
            double key;
            double rate;
        };
        std::optional<Choice> chosen;
        for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
            if (it->closing || it->phase == Phase::Answering)
                continue;
            Choice choice { it, 0, double(it->since.time_since_epoch().count()), 0 };
            if (it->phase == Phase::Idle) {
                choice.rank = 1;
            } else if (it->phase == Phase::Body || it->phase == Phase::Sending) {
                if (it->phase == Phase::Sending)
                    countTaken(*it, now);
                choice.rate = it->pace.rate(it->since, now);
                if (now - it->since < kJudgedAfter || choice.rate >= double(m_limits.bodyMinRate))
                    continue;
                choice.rank = held[it->peer] * clients > m_limits.workers ? 2 : 3;
                choice.key = choice.rate;
            }
            if (!chosen || choice.rank < chosen->rank
                || (choice.rank == chosen->rank && choice.key < chosen->key))
                chosen = choice;
        }
        if (!chosen)
            return false;
        switch (chosen->rank) {
        case 0:
            qCInfo(lcUpload)
                << "every upload slot is taken: a connection that sent no whole request is closed";
            break;
        case 1:
            qCInfo(lcUpload) << "every upload slot is taken: an idle connection is closed";
            break;
        case 2:
            qCInfo(lcUpload) << "every upload slot is taken: a transfer at" << chosen->rate
                             << "bytes a second, of a client holding more than its share, is stopped";
            break;
        default:
            qCInfo(lcUpload) << "every upload slot is taken: the slowest transfer, at" << chosen->rate
                             << "bytes a second, is stopped";
        }
        chosen->slot->closing = true;
        ++m_closing;
        shutdown(chosen->slot->socket, SHUT_RDWR);
    }
    return true;
}

bool VZUploadListener::process_and_close_socket(socket_t sock)
{
    bool ok = false;
    const std::string peer = peerOf(sock);
    if (peer.empty() || !m_peerAllowed(peer)) {
        qCInfo(lcUpload) << "connection refused from" << peer.c_str();
        leave(m_connections.end());
    } else {
        const auto entry = enter(sock, peer);
        Connection connection(sock, m_limits, *this, entry);
        // The first request's headers are due within the deadline of the connection being taken; a
        // later one on the same connection may take the keep-alive time to start, then has the
        // deadline for its headers.
        connection.setDeadline(Clock::now() + m_limits.headerDeadline);
        milliseconds idle = m_limits.headerDeadline;
        for (int left = m_limits.keepAliveMaxCount; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
            const bool first = left == m_limits.keepAliveMaxCount;
            connection.endBody();
            connection.beginRequest();
            setPhase(entry, first ? Phase::Head : Phase::Idle);
            if (!connection.waitForRequest(idle))
                break;
            if (!first) {
                connection.setDeadline(Clock::now() + m_limits.headerDeadline);
                setPhase(entry, Phase::Head);
            }
            bool closed = false;
            ok = process_request(
                connection, left == 1, closed, [this, &connection, entry](httplib::Request& request) {
                    // The headers are in: a body has its own deadline, and so will the answer.
                    connection.clearDeadline();
                    connection.beginRequest();
                    t_bodyTooSlow = false;
                    const int64_t length = announcedBody(request);
                    if (length != 0)
                        connection.beginBody(length);
                    setPhase(entry, length != 0 ? Phase::Body : Phase::Answering);
                });
            // The rest of a body that came too slowly is not read as a next request.
            if (!ok || closed || t_bodyTooSlow)
                break;
            idle = m_limits.keepAliveTimeout;
        }
        leave(entry);
    }
    shutdown(sock, SHUT_RDWR);
    close(sock);
    return ok;
}
