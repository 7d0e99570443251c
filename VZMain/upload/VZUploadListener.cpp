#include "upload/VZUploadListener.h"

#include "upload/VZUploadLog.h"

#include <QLoggingCategory>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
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

}

// Counts the connections handed to the workers; one more than there are workers means a new
// connection waits for a worker, so one is freed for it.
class VZUploadListener::Workers : public httplib::ThreadPool {
public:
    Workers(VZUploadListener& owner, int count)
        : httplib::ThreadPool(size_t(count))
        , m_owner(owner)
        , m_count(count)
    {
    }

    void enqueue(std::function<void()> work) override
    {
        if (++m_owner.m_taken > m_count)
            m_owner.makeRoom();
        httplib::ThreadPool::enqueue([this, work = std::move(work)] {
            work();
            --m_owner.m_taken;
        });
    }

private:
    VZUploadListener& m_owner;
    const int m_count;
};

// A socket stream with a read buffer whose reads stop at a deadline while one is set.
class VZUploadListener::Connection : public httplib::Stream {
public:
    Connection(int socket, const Limits& limits)
        : m_socket(socket)
        , m_limits(limits)
    {
    }

    void setDeadline(Clock::time_point deadline) { m_deadline = deadline; }
    void clearDeadline() { m_deadline = Clock::time_point::max(); }

    // Waits for the next request's first byte, at most timeout and never past the deadline.
    bool waitForRequest(milliseconds timeout) { return m_end > m_begin || waitReadable(timeout); }

    bool is_readable() const override { return m_end > m_begin || waitReadable(m_limits.readTimeout); }
    bool is_writable() const override { return waitFor(m_socket, POLLOUT, m_limits.writeTimeout); }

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
        return ssize_t(n);
    }

    ssize_t write(const char* ptr, size_t size) override
    {
        if (!is_writable())
            return -1;
        for (;;) {
            const ssize_t sent = send(m_socket, ptr, size, MSG_NOSIGNAL);
            if (sent >= 0 || errno != EINTR)
                return sent;
        }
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
    bool waitReadable(milliseconds timeout) const
    {
        if (m_deadline != Clock::time_point::max()) {
            const auto left = std::chrono::duration_cast<milliseconds>(m_deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            timeout = std::min(timeout, left);
        }
        return waitFor(m_socket, POLLIN, timeout);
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
    Clock::time_point m_deadline = Clock::time_point::max();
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

std::list<VZUploadListener::Slot>::iterator VZUploadListener::enter(int socket)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connections.insert(m_connections.end(), Slot { socket, Clock::now(), true });
}

void VZUploadListener::setWaiting(std::list<Slot>::iterator entry, bool waiting)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    entry->waiting = waiting;
    entry->since = Clock::now();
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
    m_connections.erase(entry);
}

bool VZUploadListener::makeRoom()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto oldest = m_connections.end();
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        if (it->waiting && (oldest == m_connections.end() || it->since < oldest->since))
            oldest = it;
    }
    if (oldest == m_connections.end())
        return false;
    qCInfo(lcUpload) << "every upload slot is taken: the connection waiting longest for a request is closed";
    oldest->waiting = false;
    shutdown(oldest->socket, SHUT_RDWR);
    return true;
}

bool VZUploadListener::process_and_close_socket(socket_t sock)
{
    bool ok = false;
    const std::string peer = peerOf(sock);
    if (peer.empty() || !m_peerAllowed(peer)) {
        qCInfo(lcUpload) << "connection refused from" << peer.c_str();
    } else {
        Connection connection(sock, m_limits);
        const auto entry = enter(sock);
        // A connection that came while every worker was held, and found none waiting to close
        // then, may find one now.
        if (m_taken > std::max(1, m_limits.workers))
            makeRoom();
        // The first request's headers are due within the deadline of the connection being taken;
        // a later one on the same connection may take the keep-alive time to start, then has the
        // deadline for its headers.
        connection.setDeadline(Clock::now() + m_limits.headerDeadline);
        milliseconds idle = m_limits.headerDeadline;
        for (int left = m_limits.keepAliveMaxCount; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
            setWaiting(entry, true);
            if (!connection.waitForRequest(idle))
                break;
            if (left != m_limits.keepAliveMaxCount)
                connection.setDeadline(Clock::now() + m_limits.headerDeadline);
            bool closed = false;
            ok = process_request(
                connection, left == 1, closed, [this, &connection, entry](httplib::Request&) {
                    // The headers are in: the body and the answer have their own time-outs.
                    connection.clearDeadline();
                    setWaiting(entry, false);
                });
            if (!ok || closed)
                break;
            idle = m_limits.keepAliveTimeout;
        }
        leave(entry);
    }
    shutdown(sock, SHUT_RDWR);
    close(sock);
    return ok;
}
