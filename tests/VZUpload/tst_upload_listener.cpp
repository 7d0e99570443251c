#include "SmallWindowGet.h"
#include "TestHome.h"
#include "upload/VZUploadListener.h"
#include "upload/VZUploadServer.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

// Clients that connect and then send nothing, their headers a byte at a time, a body a byte at a
// time, or that take a download slowly, must neither hold a worker past their deadline nor keep
// another client out.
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
    // Reads what has come; true once the server has closed the connection.
    bool closedByServer()
    {
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = ::recv(m_socket, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                return true;
            if (got < 0)
                return false;
        }
    }

private:
    const int m_socket;
};

enum class Holders { Headers, Bodies, Readers };

}

Q_DECLARE_METATYPE(Holders)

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
