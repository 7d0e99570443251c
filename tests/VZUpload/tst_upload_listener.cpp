#include "SmallWindowGet.h"
#include "TestHome.h"
#include "upload/VZUploadListener.h"
#include "upload/VZUploadServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

// Clients that connect and then send nothing, their headers a byte at a time, a body a byte at a
// time, or that take a download slowly, must neither hold a worker past their deadline nor keep
// another client out; a transfer moving above the rate floor keeps its worker all the same.
namespace {

std::unique_ptr<QTcpSocket> connectTo(quint16 port, const QByteArray& firstBytes = {})
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, port);
    if (!socket->waitForConnected(5000))
        return nullptr;
    if (!firstBytes.isEmpty()) {
        socket->write(firstBytes);
        socket->waitForBytesWritten(5000);
    }
    return socket;
}

// An upload's complete headers and the start of its body; null unless the server has read
// the headers (its "100 Continue" says so).
std::unique_ptr<QTcpSocket> slowBody(quint16 port)
{
    auto socket = connectTo(port,
        "POST /upload.html HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=B\r\n"
        "Content-Length: 1000000\r\nExpect: 100-continue\r\n\r\n");
    QByteArray answer;
    while (socket && !answer.contains("\r\n\r\n") && socket->waitForReadyRead(10000))
        answer += socket->readAll();
    if (!answer.startsWith("HTTP/1.1 100"))
        return nullptr;
    socket->write("--B\r\nContent-Disposition: form-data; name=\"files\"; filename=\"slow.zip\"\r\n\r\n");
    socket->waitForBytesWritten(5000);
    return socket;
}

bool closedByServer(QTcpSocket& socket)
{
    socket.waitForReadyRead(50);
    return socket.state() == QAbstractSocket::UnconnectedState;
}

// Reads what has come without waiting; true once the server has closed the connection.
bool closedByServer(int socket)
{
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return true;
        if (got < 0)
            return false;
    }
}

// A download taken slowly: a socket with a small receive window that asks for the file and reads
// nothing until asked whether the server closed it. Once its first bytes are in, the server is
// sending the file and waits on it.
class SlowReader {
public:
    SlowReader(quint16 port, const QByteArray& path)
        : m_socket(fixture::smallWindowGet(port, path))
    {
    }
    ~SlowReader()
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    SlowReader(const SlowReader&) = delete;
    SlowReader& operator=(const SlowReader&) = delete;

    bool sent() const { return m_socket >= 0; }
    bool answering() const
    {
        int waiting = 0;
        return ::ioctl(m_socket, FIONREAD, &waiting) == 0 && waiting > 0;
    }
    bool closedByServer() const { return ::closedByServer(m_socket); }

private:
    const int m_socket;
};

enum class Holders { Headers, Bodies, Readers };

// A socket connected to the server from a loopback address of its own ("127.0.0.2" and so on), as
// another machine of the network would be; -1 when it could not connect.
int connectFrom(const char* from, quint16 port, int receiveWindow = 0)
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

bool sendAll(int socket, const QByteArray& bytes)
{
    return ::send(socket, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
}

const QByteArray kPacedBoundary = "KestrellePaced";

// The head of an upload of one file whose body is length bytes long.
QByteArray uploadHead(qint64 length)
{
    return "POST /upload.html HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary="
        + kPacedBoundary + "\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n";
}

QByteArray partHead(const QByteArray& name)
{
    return "--" + kPacedBoundary + "\r\nContent-Disposition: form-data; name=\"files\"; filename=\"" + name
        + "\"\r\n\r\n";
}

// A client on a thread of its own that keeps to a steady rate, as a phone or a computer on the
// network does: it sends an upload of one file, or reads a download, at bytesPerSecond, or asks
// for the form page. It notes how far it came and what the server answered.
class PacedClient {
public:
    enum Kind { Upload, Download, Page };

    PacedClient(const char* from, quint16 port, Kind kind, const QByteArray& name, qint64 bytes = 0,
        int bytesPerSecond = 0)
        : m_socket(connectFrom(from, port, kind == Download ? 4096 : 0))
    {
        if (m_socket < 0)
            return;
        const timeval wait { 0, 100000 };
        setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        setsockopt(m_socket, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        m_thread = std::thread([this, kind, name, bytes, bytesPerSecond] {
            if (kind == Upload)
                upload(name, bytes, bytesPerSecond);
            else if (kind == Download)
                download("GET /upload/" + name + " HTTP/1.1\r\nHost: x\r\n\r\n", bytesPerSecond);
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

    // Repeats step (a send or a receive) until done says so or this end stops, keeping to
    // bytesPerSecond when one is given; false when the server closed the connection.
    template <class Step, class Done> bool repeat(Step step, Done done, int bytesPerSecond = 0)
    {
        const Clock::time_point begun = Clock::now();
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
            if (bytesPerSecond > 0) {
                m_moved = moved;
                std::this_thread::sleep_until(
                    begun + std::chrono::milliseconds(moved * 1000 / bytesPerSecond));
            }
        }
        return !m_stop;
    }

    void upload(const QByteArray& name, qint64 bytes, int bytesPerSecond)
    {
        const QByteArray start = partHead(name);
        const QByteArray end = "\r\n--" + kPacedBoundary + "--\r\n";
        if (!sendAll(m_socket, uploadHead(start.size() + bytes + end.size()) + start)) {
            m_cut = true;
            return;
        }
        const QByteArray chunk(512, 'p');
        const bool sent = repeat(
            [&] {
                const auto size = size_t(std::min<qint64>(chunk.size(), bytes - m_moved));
                return ::send(m_socket, chunk.constData(), size, MSG_NOSIGNAL);
            },
            [&] { return m_moved >= bytes; }, bytesPerSecond);
        if (!sent)
            return;
        if (!sendAll(m_socket, end))
            m_cut = true;
        else
            readStatus();
    }

    void download(const QByteArray& request, int bytesPerSecond)
    {
        char buffer[4096];
        if (!sendAll(m_socket, request))
            m_cut = true;
        else
            repeat([&] { return ::recv(m_socket, buffer, sizeof buffer, 0); }, [] { return false; },
                bytesPerSecond);
    }

    void page()
    {
        if (!sendAll(m_socket, "GET / HTTP/1.1\r\nHost: x\r\n\r\n"))
            m_cut = true;
        else
            readStatus();
    }

    void readStatus()
    {
        QByteArray answer;
        char buffer[4096];
        const auto step = [&] {
            const ssize_t got = ::recv(m_socket, buffer, sizeof buffer, 0);
            if (got > 0)
                answer.append(buffer, got);
            return got;
        };
        if (!repeat(step, [&] { return answer.contains("\r\n"); }))
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_status = answer.left(answer.indexOf("\r\n"));
    }

    const int m_socket;
    std::thread m_thread;
    std::atomic<bool> m_stop { false };
    std::atomic<bool> m_ended { false };
    std::atomic<bool> m_cut { false };
    std::atomic<qint64> m_moved { 0 };
    mutable std::mutex m_mutex;
    QByteArray m_status;
};

// Reads one whole answer of the server (its head and as many bytes as it says follow).
bool readAnswer(int socket)
{
    QByteArray answer;
    char buffer[4096];
    qsizetype end = -1;
    qint64 length = 0;
    while (end < 0 || answer.size() < end + 4 + length) {
        const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got <= 0)
            return false;
        answer.append(buffer, got);
        if (end < 0 && (end = answer.indexOf("\r\n\r\n")) >= 0) {
            const qsizetype at = answer.toLower().indexOf("content-length:");
            if (at < 0 || at > end)
                return false;
            length = answer.mid(at + 15, answer.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
        }
    }
    return true;
}

// A file of that size in the upload folder, taken by downloads; sparse, so it costs no disk.
bool makeDownload(const QString& name, qint64 size)
{
    QDir().mkpath(VZUploadServer::uploadFolder());
    QFile file(QDir(VZUploadServer::uploadFolder()).filePath(name));
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

qint64 storedSize(const QString& name)
{
    return QFileInfo(QDir(VZUploadServer::uploadFolder()).filePath(name)).size();
}

// The situations in which the server used to close an honest transfer to make room.
enum class Crowd { DownloadsThenBrowser, PhoneThenFasterUploads, PhoneThenNewcomers };

// What a connection holding a worker is doing when a newcomer needs one: idle after a request,
// halfway through a request's head, or stalled after that many bytes of an upload's body.
enum class Hold { Idle, HalfHead, Body };
struct Holder {
    const char* from;
    Hold hold;
    int bytes = 0;
};

}

Q_DECLARE_METATYPE(Holders)
Q_DECLARE_METATYPE(Crowd)
Q_DECLARE_METATYPE(QList<Holder>)

class TestUploadListener : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        VZUploadServer::headerDeadlineMs = 10000;
        VZUploadServer::bodyGraceMs = 10000;
    }

    void stalledHeadersEndAtTheirDeadline()
    {
        TestHome home;
        // Far below the 30 s that each byte would win back under a read time-out alone.
        VZUploadServer::headerDeadlineMs = 1000;
        VZUploadServer server;
        QVERIFY(server.start());
        auto silent = connectTo(server.port());
        auto trickling = connectTo(server.port(), "GET / HTTP/1.1\r\n");
        QVERIFY(silent && trickling);
        QTimer drip;
        QObject::connect(&drip, &QTimer::timeout, trickling.get(), [&trickling] { trickling->write("X"); });
        drip.start(100);
        QTRY_VERIFY_WITH_TIMEOUT(closedByServer(*silent), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(closedByServer(*trickling), 10000);
    }

    void newClientGetsASlotWhileEveryWorkerIsHeld_data()
    {
        QTest::addColumn<Holders>("holding");
        QTest::addColumn<bool>("upload");
        QTest::newRow("headers trickle, an upload comes") << Holders::Headers << true;
        QTest::newRow("bodies trickle, an upload comes") << Holders::Bodies << true;
        QTest::newRow("bodies trickle, the form page is asked") << Holders::Bodies << false;
        QTest::newRow("downloads taken slowly, an upload comes") << Holders::Readers << true;
        QTest::newRow("downloads taken slowly, the form page is asked") << Holders::Readers << false;
    }
    void newClientGetsASlotWhileEveryWorkerIsHeld()
    {
        QFETCH(Holders, holding);
        QFETCH(bool, upload);
        TestHome home;
        // Past any wait here: only making room lets the new client in.
        VZUploadServer::headerDeadlineMs = 120000;
        VZUploadServer::bodyGraceMs = 120000;
        VZUploadServer server;
        QVERIFY(server.start());
        std::vector<std::unique_ptr<QTcpSocket>> holders;
        std::vector<std::unique_ptr<SlowReader>> readers;
        if (holding == Holders::Readers) {
            // Far more than the socket buffers take, so each worker waits on its reader.
            QVERIFY(QDir().mkpath(VZUploadServer::uploadFolder()));
            QFile file(QDir(VZUploadServer::uploadFolder()).filePath("big.bin"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(qint64(32) * 1024 * 1024));
            file.close();
            for (int i = 0; i < VZUploadServer::MaxConnections; ++i) {
                readers.push_back(std::make_unique<SlowReader>(server.port(), "/upload/big.bin"));
                QVERIFY(readers.back()->sent());
            }
            for (const auto& reader : readers)
                QTRY_VERIFY_WITH_TIMEOUT(reader->answering(), 10000);
        }
        for (int i = 0; holding != Holders::Readers && i < VZUploadServer::MaxConnections; ++i) {
            holders.push_back(holding == Holders::Bodies
                    ? slowBody(server.port())
                    : connectTo(server.port(), "POST /upload.html HTTP/1.1\r\nHost: x\r\n"));
            QVERIFY(holders.back());
        }
        httplib::Client client("127.0.0.1", server.port());
        client.set_read_timeout(20, 0);
        const std::string boundary = "KestrelleSlot";
        const std::string body = "--" + boundary
            + "\r\nContent-Disposition: form-data; name=\"files\"; filename=\"slot.zip\"\r\n\r\nPK\r\n--"
            + boundary + "--\r\n";
        auto res = upload ? client.Post("/upload.html", body, "multipart/form-data; boundary=" + boundary)
                          : client.Get("/");
        QVERIFY(res);
        QCOMPARE(res->status, 200);
        if (upload)
            QVERIFY(QDir(VZUploadServer::uploadFolder()).entryList(QDir::Files).contains("slot.zip"));
        else
            QVERIFY(res->body.find("multipart/form-data") != std::string::npos);
        // The room was made by closing one of the connections that held a worker.
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(holders.begin(), holders.end(),
                                     [](const auto& holder) { return closedByServer(*holder); })
                || std::any_of(readers.begin(), readers.end(),
                    [](const auto& reader) { return reader->closedByServer(); }),
            5000);
        server.stop();
        for (const auto& holder : holders)
            QTRY_VERIFY_WITH_TIMEOUT(closedByServer(*holder), 5000);
        for (const auto& reader : readers)
            QTRY_VERIFY_WITH_TIMEOUT(reader->closedByServer(), 5000);
    }

    // Transfers that keep well above the rate floor hold their workers whoever comes: a browser
    // asking for the page, more uploads from another machine, newcomers that send a little and
    // stop. A newcomer waits for a worker instead, and gets one when a transfer ends.
    void anHonestTransferKeepsItsSlot_data()
    {
        QTest::addColumn<Crowd>("crowd");
        QTest::newRow("eight downloads, then a browser asks for the page") << Crowd::DownloadsThenBrowser;
        QTest::newRow("a phone's upload, then eight faster ones from a computer")
            << Crowd::PhoneThenFasterUploads;
        QTest::newRow("a phone's upload, then newcomers that each send 1 KB") << Crowd::PhoneThenNewcomers;
    }
    void anHonestTransferKeepsItsSlot()
    {
        QFETCH(Crowd, crowd);
        TestHome home;
        VZUploadServer server;
        QVERIFY(server.start());
        const quint16 port = server.port();
        // Sixteen times the floor a transfer must keep.
        constexpr int kRate = 64 * 1024;
        std::vector<std::unique_ptr<PacedClient>> others;
        std::vector<int> newcomers;
        const auto closeNewcomers = qScopeGuard([&newcomers] {
            for (const int socket : newcomers)
                ::close(socket);
        });

        if (crowd == Crowd::DownloadsThenBrowser) {
            QVERIFY(makeDownload("big.bin", qint64(32) * 1024 * 1024));
            for (int i = 0; i < VZUploadServer::MaxConnections; ++i) {
                others.push_back(std::make_unique<PacedClient>(
                    "127.0.0.2", port, PacedClient::Download, "big.bin", 0, kRate));
                QVERIFY(others.back()->connected());
            }
            // Past the start of their answers: every worker is sending the file.
            for (const auto& download : others)
                QTRY_VERIFY_WITH_TIMEOUT(download->moved() > 128 * 1024, 30000);
            PacedClient browser("127.0.0.3", port, PacedClient::Page, {});
            QVERIFY(browser.connected());
            std::vector<qint64> before;
            for (const auto& download : others)
                before.push_back(download->moved());
            QTest::qWait(1500);
            // Every worker sends a download still, so the page has not been answered.
            QCOMPARE(browser.status(), QByteArray());
            for (size_t i = 0; i < others.size(); ++i) {
                QVERIFY2(!others[i]->cut(), "a download above the floor was cut");
                QVERIFY(others[i]->moved() > before[i]);
            }
            // A download given up frees its worker for the page.
            others.front().reset();
            QTRY_COMPARE_WITH_TIMEOUT(browser.status(), QByteArray("HTTP/1.1 200 OK"), 30000);
            for (size_t i = 1; i < others.size(); ++i)
                QVERIFY2(!others[i]->cut(), "a download above the floor was cut");
            return;
        }

        // Four times the floor, yet slower than a newcomer's first 1 KB looks for a while.
        constexpr qint64 kPhoneBytes = 64 * 1024;
        PacedClient phone("127.0.0.3", port, PacedClient::Upload, "phone.zip", kPhoneBytes, kRate / 4);
        QVERIFY(phone.connected());
        QTRY_VERIFY_WITH_TIMEOUT(phone.moved() >= 8 * 1024, 10000);
        constexpr qint64 kFastBytes = 512 * 1024;
        if (crowd == Crowd::PhoneThenFasterUploads) {
            for (int i = 0; i < VZUploadServer::MaxConnections; ++i) {
                others.push_back(std::make_unique<PacedClient>("127.0.0.2", port, PacedClient::Upload,
                    "fast" + QByteArray::number(i) + ".zip", kFastBytes, 4 * kRate));
                // One after another, as a browser sends them.
                QTRY_VERIFY_WITH_TIMEOUT(others.back()->moved() >= 16 * 1024 || i == 7, 10000);
            }
        } else {
            // Rounds of newcomers that each send an upload's head and its first 1 KB, then stop:
            // seven connect and send together, and an eighth comes while their bytes are fresh.
            const QByteArray sent
                = uploadHead(1024 * 1024) + partHead("newcomer.zip") + QByteArray(1024, 'n');
            auto send = [&sent](int socket) {
                ::send(socket, sent.constData(), size_t(sent.size()), MSG_NOSIGNAL);
            };
            while (!phone.ended()) {
                const auto round = qsizetype(newcomers.size());
                for (int i = 0; i < 7; ++i) {
                    newcomers.push_back(connectFrom("127.0.0.2", port));
                    QVERIFY(newcomers.back() >= 0);
                }
                QTest::qWait(100);
                std::for_each(newcomers.begin() + round, newcomers.end(), send);
                QTest::qWait(20);
                newcomers.push_back(connectFrom("127.0.0.2", port));
                QVERIFY(newcomers.back() >= 0);
                send(newcomers.back());
                QTest::qWait(300);
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(phone.ended(), 60000);
        QVERIFY2(!phone.cut(), "the phone's upload was cut");
        QCOMPARE(phone.status(), QByteArray("HTTP/1.1 200 OK"));
        QCOMPARE(storedSize("phone.zip"), kPhoneBytes);
        for (size_t i = 0; i < others.size(); ++i) {
            QTRY_VERIFY_WITH_TIMEOUT(others[i]->ended(), 60000);
            QVERIFY2(!others[i]->cut(), "a faster upload was cut");
            QCOMPARE(others[i]->status(), QByteArray("HTTP/1.1 200 OK"));
            QCOMPARE(storedSize(QStringLiteral("fast%1.zip").arg(i)), kFastBytes);
        }
    }

    // When a newcomer needs a worker and none is moving data, a connection that has not sent a
    // whole request goes before an idle one kept alive, and a stalled body of a client holding
    // more than its share of the workers before another client's, though that one is slower.
    void whoGivesWayFirst_data()
    {
        QTest::addColumn<QList<Holder>>("holders");
        // Exactly one of these is closed; the others stay.
        QTest::addColumn<QList<int>>("mayGo");
        QList<Holder> idleThenHead { { "127.0.0.2", Hold::Idle }, { "127.0.0.3", Hold::HalfHead } };
        for (int i = 0; i < 6; ++i)
            idleThenHead.append({ "127.0.0.4", Hold::Body, 512 });
        QTest::newRow("a head sent halfway before an older idle connection")
            << idleThenHead << QList<int> { 1 };
        QList<Holder> greedy;
        for (int i = 0; i < 7; ++i)
            greedy.append({ "127.0.0.2", Hold::Body, 512 });
        greedy.append({ "127.0.0.3", Hold::Body, 64 });
        QTest::newRow("a stalled body of a client holding most workers before a slower one")
            << greedy << QList<int> { 0, 1, 2, 3, 4, 5, 6 };
    }
    void whoGivesWayFirst()
    {
        QFETCH(QList<Holder>, holders);
        QFETCH(QList<int>, mayGo);
        TestHome home;
        VZUploadServer::headerDeadlineMs = 120000;
        VZUploadServer::bodyGraceMs = 120000;
        VZUploadServer server;
        QVERIFY(server.start());
        std::vector<int> sockets;
        const auto closeSockets = qScopeGuard([&sockets] {
            for (const int socket : sockets)
                ::close(socket);
        });
        for (const Holder& holder : holders) {
            sockets.push_back(connectFrom(holder.from, server.port()));
            const int socket = sockets.back();
            QVERIFY(socket >= 0);
            if (holder.hold == Hold::Idle) {
                const timeval wait { 10, 0 };
                setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
                QVERIFY(sendAll(socket, "GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
                QVERIFY(readAnswer(socket));
                // Clearly the older of the two that have sent no request.
                QTest::qWait(200);
            } else if (holder.hold == Hold::HalfHead) {
                QVERIFY(sendAll(socket, "GET / HTTP/1.1\r\nHost: x\r\nX-Half: " + QByteArray(1000, 'h')));
            } else {
                const QByteArray body = partHead("held.zip").leftJustified(holder.bytes, 'b', true);
                QVERIFY(sendAll(socket, uploadHead(1024 * 1024) + body));
            }
        }
        // Long enough for every body to have fallen below the floor.
        QTest::qWait(600);
        httplib::Client client("127.0.0.1", server.port());
        client.set_read_timeout(20, 0);
        const auto res = client.Get("/");
        QVERIFY(res);
        QCOMPARE(res->status, 200);
        auto gone = [&sockets] {
            QList<int> closed;
            for (int i = 0; i < int(sockets.size()); ++i) {
                if (closedByServer(sockets[size_t(i)]))
                    closed.append(i);
            }
            return closed;
        };
        QTRY_VERIFY_WITH_TIMEOUT(!gone().isEmpty(), 10000);
        const QList<int> closed = gone();
        QCOMPARE(closed.size(), 1);
        QVERIFY2(mayGo.contains(closed.front()),
            qPrintable(QStringLiteral("holder %1 was closed").arg(closed.front())));
    }

    void tricklingBodyEndsWithAClearError()
    {
        TestHome home;
        // Far below the 30 s that each byte would win back under a read time-out alone.
        VZUploadServer::bodyGraceMs = 1000;
        VZUploadServer server;
        QVERIFY(server.start());
        auto trickling = slowBody(server.port());
        QVERIFY(trickling);
        QByteArray answer;
        QTimer drip;
        QObject::connect(&drip, &QTimer::timeout, trickling.get(), [&] {
            answer += trickling->readAll();
            trickling->write("X");
        });
        drip.start(100);
        QTRY_VERIFY_WITH_TIMEOUT(answer.contains("\r\n\r\n"), 15000);
        drip.stop();
        QVERIFY2(answer.startsWith("HTTP/1.1 408"), answer.constData());
        QTRY_VERIFY_WITH_TIMEOUT((answer += trickling->readAll()).contains("too slowly"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(closedByServer(*trickling), 5000);
        QCOMPARE(QDir(VZUploadServer::uploadFolder()).entryList(QDir::Files | QDir::Hidden), QStringList {});
    }

    void stalledDownloadEndsAtItsDeadline()
    {
        // An answer that the peer stops taking ends at its own deadline, far before the 30 s a
        // write may wait, and frees its worker.
        VZUploadListener::Limits limits;
        limits.bodyGrace = std::chrono::milliseconds(500);
        limits.bodyMinRate = 100 * 1024 * 1024;
        VZUploadListener listener([](const std::string&) { return true; }, limits);
        std::atomic<bool> stopped { false };
        listener.Get("/big", [&stopped](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(size_t(1) << 30, "application/octet-stream",
                [&stopped](size_t, size_t length, httplib::DataSink& sink) {
                    const std::string chunk(std::min<size_t>(length, 64 * 1024), '\0');
                    if (!sink.write(chunk.data(), chunk.size()))
                        stopped = true;
                    return !stopped;
                });
        });
        const int port = listener.bind_to_any_port("127.0.0.1");
        QVERIFY(port > 0);
        std::thread loop([&listener] { listener.listen_after_bind(); });
        SlowReader reader(quint16(port), "/big");
        QVERIFY(reader.sent());
        QTRY_VERIFY_WITH_TIMEOUT(stopped, 10000);
        listener.stop();
        listener.closeConnections();
        loop.join();
    }

    void refusedPeerIsClosedBeforeAnythingIsRead()
    {
        VZUploadListener::Limits limits;
        limits.headerDeadline = std::chrono::milliseconds(120000);
        VZUploadListener listener([](const std::string&) { return false; }, limits);
        listener.Get("/",
            [](const httplib::Request&, httplib::Response& res) { res.set_content("form", "text/plain"); });
        const int port = listener.bind_to_any_port("127.0.0.1");
        QVERIFY(port > 0);
        std::thread loop([&listener] { listener.listen_after_bind(); });
        auto socket = connectTo(quint16(port), "GET / HTTP/1.1\r\nHost: x\r\n\r\n");
        QVERIFY(socket);
        QTRY_VERIFY_WITH_TIMEOUT(closedByServer(*socket), 10000);
        QVERIFY(socket->readAll().isEmpty());
        listener.stop();
        loop.join();
    }
};

QTEST_GUILESS_MAIN(TestUploadListener)
#include "tst_upload_listener.moc"
