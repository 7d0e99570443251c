#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Clients of the upload server that keep to a pace, each on a thread of its own, from loopback
// addresses of their own as machines of the network would be.
namespace fixture {

// A socket connected to the server from a loopback address of its own ("127.0.0.2" and so on), as
// another machine of the network would be; -1 when it could not connect.
inline int connectFrom(const char* from, quint16 port, int receiveWindow = 0)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket < 0)
        return -1;
    if (receiveWindow > 0)
        setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &receiveWindow, sizeof receiveWindow);
    sockaddr_in local {};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in server {};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0
        || ::connect(socket, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

inline bool sendAll(int socket, const QByteArray& bytes)
{
    return ::send(socket, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
}

inline const QByteArray kPacedBoundary = "KestrellePaced";

// The head of an upload of one file whose body is length bytes long.
inline QByteArray uploadHead(qint64 length)
{
    return "POST /upload.html HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary="
        + kPacedBoundary + "\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n";
}

inline QByteArray partHead(const QByteArray& name)
{
    return "--" + kPacedBoundary + "\r\nContent-Disposition: form-data; name=\"files\"; filename=\"" + name
        + "\"\r\n\r\n";
}

// How a client keeps to its rate: none (as fast as it goes), steadily, or in bursts of a period's
// bytes at once followed by a pause, as curl --limit-rate does.
struct Pace {
    int bytesPerSecond = 0;
    int burstMs = 0;
};

// A client on a thread of its own that keeps to a pace, as a phone or a computer on the network
// does: it sends an upload of one file (after the server's "100 Continue" when it asks first), or
// reads a download, or asks for the form page. It notes how far it came and what the server
// answered.
class PacedClient {
public:
    enum Kind { Upload, Download, Page };

    PacedClient(const char* from, quint16 port, Kind kind, const QByteArray& name, qint64 bytes = 0,
        Pace pace = {}, bool askFirst = false)
        : m_socket(connectFrom(from, port, kind == Download ? 4096 : 0))
        , m_pace(pace)
    {
        if (m_socket < 0)
            return;
        const timeval wait { 0, 100000 };
        setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        setsockopt(m_socket, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        m_thread = std::thread([this, kind, name, bytes, askFirst] {
            if (kind == Upload)
                upload(name, bytes, askFirst);
            else if (kind == Download)
                download("GET /upload/" + name + " HTTP/1.1\r\nHost: x\r\n\r\n");
            else
                page();
            m_ended = true;
        });
    }
    ~PacedClient()
    {
        stop();
        if (m_socket >= 0)
            ::close(m_socket);
    }
    PacedClient(const PacedClient&) = delete;
    PacedClient& operator=(const PacedClient&) = delete;

    bool connected() const { return m_socket >= 0; }
    // Bytes of the body sent, or of the answer read.
    qint64 moved() const { return m_moved; }
    bool ended() const { return m_ended; }
    // The server took the upload's head and asked for its body.
    bool started() const { return m_started; }
    // The server closed the connection before the upload was answered or the download was over.
    bool cut() const { return m_cut; }
    // The first line of the answer, once read.
    QByteArray status() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_status;
    }
    // Gives up from this end.
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    using Clock = std::chrono::steady_clock;

    // Repeats step (a send or a receive) until done says so or this end stops, keeping to the
    // pace when paced is set; false when the server closed the connection.
    template <class Step, class Done> bool repeat(Step step, Done done, bool paced = false)
    {
        const Clock::time_point begun = Clock::now();
        const qint64 rate = m_pace.bytesPerSecond;
        const qint64 burst = std::max<qint64>(1, rate * m_pace.burstMs / 1000);
        qint64 moved = 0;
        while (!m_stop && !done()) {
            const ssize_t n = step();
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                continue;
            if (n <= 0) {
                m_cut = true;
                return false;
            }
            moved += n;
            if (!paced)
                continue;
            m_moved = moved;
            if (rate > 0) {
                const qint64 due = m_pace.burstMs > 0 ? moved / burst * m_pace.burstMs : moved * 1000 / rate;
                std::this_thread::sleep_until(begun + std::chrono::milliseconds(due));
            }
        }
        return !m_stop;
    }

    void upload(const QByteArray& name, qint64 bytes, bool askFirst)
    {
        const QByteArray start = partHead(name);
        const QByteArray end = "\r\n--" + kPacedBoundary + "--\r\n";
        QByteArray head = uploadHead(start.size() + bytes + end.size());
        if (askFirst)
            head.insert(head.size() - 2, "Expect: 100-continue\r\n");
        if (!sendAll(m_socket, head)) {
            m_cut = true;
            return;
        }
        if (askFirst) {
            readStatus();
            if (status() != "HTTP/1.1 100 Continue")
                return;
        }
        m_started = true;
        if (!sendAll(m_socket, start)) {
            m_cut = true;
            return;
        }
        const QByteArray chunk(m_pace.bytesPerSecond > 0 ? 512 : 16 * 1024, 'p');
        const bool sent = repeat(
            [&] {
                const auto size = size_t(std::min<qint64>(chunk.size(), bytes - m_moved));
                return ::send(m_socket, chunk.constData(), size, MSG_NOSIGNAL);
            },
            [&] { return m_moved >= bytes; }, true);
        if (!sent)
            return;
        if (!sendAll(m_socket, end))
            m_cut = true;
        else
            readStatus();
    }

    void download(const QByteArray& request)
    {
        char buffer[4096];
        if (!sendAll(m_socket, request))
            m_cut = true;
        else
            repeat([&] { return ::recv(m_socket, buffer, sizeof buffer, 0); }, [] { return false; }, true);
    }

    void page()
    {
        if (!sendAll(m_socket, "GET / HTTP/1.1\r\nHost: x\r\n\r\n"))
            m_cut = true;
        else
            readStatus();
    }

    // Reads an answer's head, byte by byte so nothing after it is taken.
    void readStatus()
    {
        QByteArray answer;
        char byte = 0;
        const auto step = [&] {
            const ssize_t got = ::recv(m_socket, &byte, 1, 0);
            if (got > 0)
                answer.append(byte);
            return got;
        };
        if (!repeat(step, [&] { return answer.endsWith("\r\n\r\n"); }))
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_status = answer.left(answer.indexOf("\r\n"));
    }

    const int m_socket;
    const Pace m_pace;
    std::thread m_thread;
    std::atomic<bool> m_stop { false };
    std::atomic<bool> m_ended { false };
    std::atomic<bool> m_started { false };
    std::atomic<bool> m_cut { false };
    std::atomic<qint64> m_moved { 0 };
    mutable std::mutex m_mutex;
    QByteArray m_status;
};

} // namespace fixture
