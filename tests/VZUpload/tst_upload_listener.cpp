#include "TestHome.h"
#include "upload/VZUploadListener.h"
#include "upload/VZUploadServer.h"

#include <QDir>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <httplib.h>

#include <algorithm>
#include <memory>
#include <thread>

// Clients that connect and then send nothing, their headers a byte at a time, or a body a byte at
// a time, must neither hold a worker past their deadline nor keep another client out.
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

}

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
        QTest::addColumn<bool>("slowBodies");
        QTest::addColumn<bool>("upload");
        QTest::newRow("headers trickle, an upload comes") << false << true;
        QTest::newRow("bodies trickle, an upload comes") << true << true;
        QTest::newRow("bodies trickle, the form page is asked") << true << false;
    }
    void newClientGetsASlotWhileEveryWorkerIsHeld()
    {
        QFETCH(bool, slowBodies);
        QFETCH(bool, upload);
        TestHome home;
        // Past any wait here: only making room lets the new client in.
        VZUploadServer::headerDeadlineMs = 120000;
        VZUploadServer::bodyGraceMs = 120000;
        VZUploadServer server;
        QVERIFY(server.start());
        std::vector<std::unique_ptr<QTcpSocket>> holders;
        for (int i = 0; i < VZUploadServer::MaxConnections; ++i) {
            holders.push_back(slowBodies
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
            QCOMPARE(QDir(VZUploadServer::uploadFolder()).entryList(QDir::Files), QStringList { "slot.zip" });
        else
            QVERIFY(res->body.find("multipart/form-data") != std::string::npos);
        // The room was made by closing one of the connections that held a worker.
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(holders.begin(), holders.end(),
                                     [](const auto& holder) { return closedByServer(*holder); }),
            5000);
        server.stop();
        for (const auto& holder : holders)
            QTRY_VERIFY_WITH_TIMEOUT(closedByServer(*holder), 5000);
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
