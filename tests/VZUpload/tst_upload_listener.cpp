#include "PacedClient.h"
#include "SmallWindowGet.h"
#include "TestHome.h"
#include "upload/VZUploadExchange.h"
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

using namespace fixture;

// Clients that connect and then send nothing, their headers a byte at a time, a body a byte at a
// time, or that take a download slowly, must never keep another client out; a transfer that keeps
// moving, however slowly and in whatever bursts, is never cut, and one that stops ends after the
// silence time.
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

// Reads one whole answer of the server (its head and as many bytes as it says follow), into
// *read when given.
bool readAnswer(int socket, QByteArray* read = nullptr)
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
    if (read)
        *read = answer;
    return true;
}

// A file of that size in the upload folder, taken by downloads; sparse, so it costs no disk.
bool makeDownload(const QString& name, qint64 size)
{
    QDir().mkpath(VZUploadServer::uploadFolder());
    QFile file(QDir(VZUploadServer::uploadFolder()).filePath(name));
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

// An upload's head and the start of its body, sent without waiting for "100 Continue": the
// answer's first bytes tell whether it was taken in.
QByteArray stalledUpload()
{
    return uploadHead(1024 * 1024).chopped(2) + "Expect: 100-continue\r\n\r\n" + partHead("held.zip")
        + QByteArray(512, 'b');
}

// The first twelve bytes of the first answer on socket ("HTTP/1.1 100"), left there to be read;
// shorter when none came within ten seconds.
QByteArray peekStatus(int socket)
{
    const timeval wait { 10, 0 };
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char status[12] = {};
    const ssize_t got = ::recv(socket, status, sizeof status, MSG_PEEK | MSG_WAITALL);
    return QByteArray(status, int(std::max<ssize_t>(got, 0)));
}

qint64 storedSize(const QString& name)
{
    return QFileInfo(QDir(VZUploadServer::uploadFolder()).filePath(name)).size();
}

// Crowds in which a pool of workers used to close an honest upload to make room.
enum class Crowd { PhoneThenFasterUploads, PhoneThenNewcomers };

// What a connection is doing when a newcomer comes to a server holding all it may: idle after a
// request, halfway through a request's head, or stalled after that many bytes of an upload's body.
enum class Hold { Idle, HalfHead, Body };
struct Holder {
    const char* from;
    Hold hold;
    int bytes = 0;
};

// The pace of a download as curl --limit-rate 32K keeps it, and of a slow phone.
constexpr int kSlowRate = 32 * 1024;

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
        VZUploadServer::silenceMs = 30000;
        VZUploadServer::maxConnections = VZUploadListener::Limits().maxConnections;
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

    // Eight connections held by slow clients leave a newcomer answered at once, and none of them
    // is closed to make room.
    void newClientIsAnsweredBesideHeldConnections_data()
    {
        QTest::addColumn<Holders>("holding");
        QTest::addColumn<bool>("upload");
        QTest::newRow("headers trickle, an upload comes") << Holders::Headers << true;
        QTest::newRow("bodies trickle, an upload comes") << Holders::Bodies << true;
        QTest::newRow("bodies trickle, the form page is asked") << Holders::Bodies << false;
        QTest::newRow("downloads taken slowly, an upload comes") << Holders::Readers << true;
        QTest::newRow("downloads taken slowly, the form page is asked") << Holders::Readers << false;
    }
    void newClientIsAnsweredBesideHeldConnections()
    {
        QFETCH(Holders, holding);
        QFETCH(bool, upload);
        TestHome home;
        // Past any wait here: no deadline closes a holder.
        VZUploadServer::headerDeadlineMs = 120000;
        VZUploadServer::silenceMs = 120000;
        VZUploadServer server;
        QVERIFY(server.start());
        constexpr int kHolders = 8;
        std::vector<std::unique_ptr<QTcpSocket>> holders;
        std::vector<std::unique_ptr<SlowReader>> readers;
        if (holding == Holders::Readers) {
            // Far more than the socket buffers take, so each answer waits on its reader.
            QVERIFY(makeDownload("big.bin", qint64(32) * 1024 * 1024));
            for (int i = 0; i < kHolders; ++i) {
                readers.push_back(std::make_unique<SlowReader>(server.port(), "/upload/big.bin"));
                QVERIFY(readers.back()->sent());
            }
            for (const auto& reader : readers)
                QTRY_VERIFY_WITH_TIMEOUT(reader->answering(), 10000);
        }
        for (int i = 0; holding != Holders::Readers && i < kHolders; ++i) {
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
        QTest::qWait(300);
        for (const auto& holder : holders)
            QVERIFY2(!closedByServer(*holder), "a held connection was closed for the newcomer");
        for (const auto& reader : readers)
            QVERIFY2(!reader->closedByServer(), "a slow download was closed for the newcomer");
        server.stop();
        for (const auto& holder : holders)
            QTRY_VERIFY_WITH_TIMEOUT(closedByServer(*holder), 5000);
        for (const auto& reader : readers)
            QTRY_VERIFY_WITH_TIMEOUT(reader->closedByServer(), 5000);
    }

    // Eight slow downloads, in bursts or steady, then nine uploads and a browser at once: the
    // page is answered and every upload starts (here within a generous bound; the benchmark
    // holds the second), every upload is stored, and no download is cut.
    void slowTransfersGoOnInACrowd_data()
    {
        QTest::addColumn<int>("downloadBurstMs");
        QTest::addColumn<int>("uploadRate");
        QTest::addColumn<int>("uploadBurstMs");
        QTest::newRow("downloads in bursts, uploads at full speed") << 1500 << 0 << 0;
        QTest::newRow("steady downloads, uploads at full speed") << 0 << 0 << 0;
        QTest::newRow("steady downloads, uploads in bursts") << 0 << kSlowRate << 1500;
    }
    void slowTransfersGoOnInACrowd()
    {
        QFETCH(int, downloadBurstMs);
        QFETCH(int, uploadRate);
        QFETCH(int, uploadBurstMs);
        TestHome home;
        VZUploadServer server;
        QVERIFY(server.start());
        const quint16 port = server.port();
        QVERIFY(makeDownload("big.bin", qint64(32) * 1024 * 1024));
        std::vector<std::unique_ptr<PacedClient>> downloads;
        for (int i = 0; i < 8; ++i) {
            downloads.push_back(std::make_unique<PacedClient>(
                "127.0.0.2", port, PacedClient::Download, "big.bin", 0, Pace { kSlowRate, downloadBurstMs }));
            QVERIFY(downloads.back()->connected());
        }
        for (const auto& download : downloads)
            QTRY_VERIFY_WITH_TIMEOUT(download->moved() > 0, 10000);

        // Slow uploads pause twice on the way.
        const qint64 uploadBytes
            = uploadRate > 0 ? qint64(uploadRate) * uploadBurstMs * 2 / 1000 + 1024 : qint64(4) * 1024 * 1024;
        std::vector<std::unique_ptr<PacedClient>> uploads;
        for (int i = 0; i < 9; ++i) {
            uploads.push_back(std::make_unique<PacedClient>("127.0.0.4", port, PacedClient::Upload,
                "crowd" + QByteArray::number(i) + ".zip", uploadBytes, Pace { uploadRate, uploadBurstMs },
                true));
            QVERIFY(uploads.back()->connected());
        }
        PacedClient browser("127.0.0.3", port, PacedClient::Page, {});
        QVERIFY(browser.connected());
        QTRY_COMPARE_WITH_TIMEOUT(browser.status(), QByteArray("HTTP/1.1 200 OK"), 10000);
        for (const auto& upload : uploads)
            QTRY_VERIFY_WITH_TIMEOUT(upload->started(), 10000);

        std::vector<qint64> before;
        for (const auto& download : downloads)
            before.push_back(download->moved());
        for (size_t i = 0; i < uploads.size(); ++i) {
            QTRY_VERIFY_WITH_TIMEOUT(uploads[i]->ended(), 60000);
            QVERIFY2(!uploads[i]->cut(), "an upload was cut");
            QCOMPARE(uploads[i]->status(), QByteArray("HTTP/1.1 200 OK"));
            QCOMPARE(storedSize(QStringLiteral("crowd%1.zip").arg(i)), uploadBytes);
        }
        // Each download goes on past another burst of its own.
        for (size_t i = 0; i < downloads.size(); ++i) {
            QTRY_VERIFY_WITH_TIMEOUT(
                downloads[i]->moved() > before[i] + kSlowRate || downloads[i]->cut(), 15000);
            QVERIFY2(!downloads[i]->cut(), "a slow download was cut");
        }
        for (const auto& download : downloads)
            QVERIFY2(!download->cut(), "a slow download was cut");
    }

    // A phone's upload keeps going whoever comes after it: a computer's faster uploads, or
    // newcomers that send a little and stop.
    void anHonestUploadIsNeverCut_data()
    {
        QTest::addColumn<Crowd>("crowd");
        QTest::newRow("a phone's upload, then eight faster ones from a computer")
            << Crowd::PhoneThenFasterUploads;
        QTest::newRow("a phone's upload, then newcomers that each send 1 KB") << Crowd::PhoneThenNewcomers;
    }
    void anHonestUploadIsNeverCut()
    {
        QFETCH(Crowd, crowd);
        TestHome home;
        VZUploadServer server;
        QVERIFY(server.start());
        const quint16 port = server.port();
        constexpr int kRate = 64 * 1024;
        std::vector<std::unique_ptr<PacedClient>> others;
        std::vector<int> newcomers;
        const auto closeNewcomers = qScopeGuard([&newcomers] {
            for (const int socket : newcomers)
                ::close(socket);
        });

        // Slower than a newcomer's first 1 KB looks for a while.
        constexpr qint64 kPhoneBytes = 64 * 1024;
        PacedClient phone(
            "127.0.0.3", port, PacedClient::Upload, "phone.zip", kPhoneBytes, Pace { kRate / 4 });
        QVERIFY(phone.connected());
        QTRY_VERIFY_WITH_TIMEOUT(phone.moved() >= 8 * 1024, 10000);
        constexpr qint64 kFastBytes = 512 * 1024;
        if (crowd == Crowd::PhoneThenFasterUploads) {
            for (int i = 0; i < 8; ++i) {
                others.push_back(std::make_unique<PacedClient>("127.0.0.2", port, PacedClient::Upload,
                    "fast" + QByteArray::number(i) + ".zip", kFastBytes, Pace { 4 * kRate }));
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

    // With every connection place taken, a newcomer takes the place of one that has not sent a
    // whole request before an older idle one; when every place holds a transfer, the newcomer is
    // answered 503 with the reason and no transfer is cut.
    void whoGivesWayAtTheCap_data()
    {
        QTest::addColumn<QList<Holder>>("holders");
        // The holder closed for the newcomer; -1: none, the newcomer is turned away.
        QTest::addColumn<int>("gives");
        QList<Holder> idleThenHead { { "127.0.0.2", Hold::Idle }, { "127.0.0.3", Hold::HalfHead } };
        for (int i = 0; i < 6; ++i)
            idleThenHead.append({ "127.0.0.4", Hold::Body, 512 });
        QTest::newRow("a head sent halfway before an older idle connection") << idleThenHead << 1;
        QList<Holder> bodies;
        for (int i = 0; i < 7; ++i)
            bodies.append({ "127.0.0.2", Hold::Body, 512 });
        bodies.append({ "127.0.0.3", Hold::Body, 64 });
        QTest::newRow("every place holds a stalled body") << bodies << -1;
    }
    void whoGivesWayAtTheCap()
    {
        QFETCH(QList<Holder>, holders);
        QFETCH(int, gives);
        TestHome home;
        VZUploadServer::headerDeadlineMs = 120000;
        VZUploadServer::silenceMs = 120000;
        VZUploadServer::maxConnections = int(holders.size());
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
        QTest::qWait(300);
        const int newcomer = connectFrom("127.0.0.5", server.port());
        sockets.push_back(newcomer);
        QVERIFY(newcomer >= 0);
        const timeval wait { 10, 0 };
        setsockopt(newcomer, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        QVERIFY(sendAll(newcomer, "GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
        QByteArray answer;
        QVERIFY(readAnswer(newcomer, &answer));
        QVERIFY2(answer.startsWith(gives >= 0 ? "HTTP/1.1 200" : "HTTP/1.1 503"), answer.constData());
        sockets.pop_back();
        ::close(newcomer);
        QTest::qWait(300);
        QList<int> closed;
        for (int i = 0; i < int(sockets.size()); ++i) {
            if (closedByServer(sockets[size_t(i)]))
                closed.append(i);
        }
        QCOMPARE(closed, gives >= 0 ? QList<int> { gives } : QList<int> {});
    }

    // Sixty-four connections of one machine, each holding a request's head half sent, an upload's
    // body that stalls, or a download taken slowly: another machine's browser is answered the
    // form page, the crowded machine is answered 503 with the reason instead of a reset, and
    // none of the transfers it holds is cut.
    void oneMachineLeavesRoomForTheOthers_data()
    {
        QTest::addColumn<Holders>("holding");
        // What a newcomer of the crowded machine is answered.
        QTest::addColumn<QByteArray>("crowded");
        // A half-sent head gives way, in that machine's own places too.
        QTest::newRow("heads half sent") << Holders::Headers << QByteArray("HTTP/1.1 200");
        QTest::newRow("upload bodies stalled") << Holders::Bodies << QByteArray("HTTP/1.1 503");
        QTest::newRow("downloads taken slowly") << Holders::Readers << QByteArray("HTTP/1.1 503");
    }
    void oneMachineLeavesRoomForTheOthers()
    {
        QFETCH(Holders, holding);
        QFETCH(QByteArray, crowded);
        TestHome home;
        VZUploadServer::headerDeadlineMs = 120000;
        VZUploadServer::silenceMs = 120000;
        VZUploadServer server;
        QVERIFY(server.start());
        const quint16 port = server.port();
        QVERIFY(makeDownload("big.bin", qint64(32) * 1024 * 1024));
        QByteArray sent = "GET /upload/big.bin HTTP/1.1\r\nHost: x\r\n\r\n";
        if (holding == Holders::Headers)
            sent = "POST /upload.html HTTP/1.1\r\nHost: x\r\n";
        else if (holding == Holders::Bodies)
            sent = stalledUpload();
        std::vector<int> sockets;
        const auto closeSockets = qScopeGuard([&sockets] {
            for (const int socket : sockets)
                ::close(socket);
        });
        // One after another, each taken in (its "100 Continue" or its download's head) or turned
        // away before the next comes: one not yet read would give way.
        constexpr int kCrowd = 64;
        QByteArrayList firstAnswers;
        for (int i = 0; i < kCrowd; ++i) {
            sockets.push_back(connectFrom("127.0.0.2", port, holding == Holders::Readers ? 4096 : 0));
            const int socket = sockets.back();
            QVERIFY(socket >= 0);
            QVERIFY(sendAll(socket, sent));
            if (holding != Holders::Headers)
                firstAnswers.append(peekStatus(socket));
        }

        PacedClient browser("127.0.0.3", port, PacedClient::Page, {});
        QVERIFY(browser.connected());
        QTRY_COMPARE_WITH_TIMEOUT(browser.status(), QByteArray("HTTP/1.1 200 OK"), 10000);
        const int newcomer = connectFrom("127.0.0.2", port);
        QVERIFY(newcomer >= 0);
        sockets.push_back(newcomer);
        const timeval wait { 10, 0 };
        setsockopt(newcomer, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        QVERIFY(sendAll(newcomer, "GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
        QByteArray answer;
        QVERIFY2(readAnswer(newcomer, &answer), "the crowded machine's newcomer was reset");
        QVERIFY2(answer.startsWith(crowded), answer.constData());
        if (crowded.endsWith("503"))
            QVERIFY2(answer.contains("transfers under way"), answer.constData());
        if (holding == Holders::Headers)
            return;
        // The machine's first sixteen are taken in and go on; those past its share are answered
        // and closed.
        const QByteArray taken = holding == Holders::Bodies ? "HTTP/1.1 100" : "HTTP/1.1 200";
        QTest::qWait(300);
        for (int i = 0; i < kCrowd; ++i) {
            QCOMPARE(firstAnswers.at(i), i < 16 ? taken : QByteArray("HTTP/1.1 503"));
            if (i < 16)
                QVERIFY2(!closedByServer(sockets[size_t(i)]), "a transfer was cut");
            else
                QTRY_VERIFY_WITH_TIMEOUT(closedByServer(sockets[size_t(i)]), 10000);
        }
    }

    // A few machines each send more slow uploads than they may hold: a machine that comes after
    // them still has its upload stored, and none of the uploads held is cut.
    void aFewBusyMachinesLeaveRoomForANewOne_data()
    {
        QTest::addColumn<int>("machines");
        QTest::addColumn<int>("each");
        QTest::newRow("64 uploads from 4 machines") << 4 << 16;
        QTest::newRow("200 uploads from 8 machines") << 8 << 25;
    }
    void aFewBusyMachinesLeaveRoomForANewOne()
    {
        QFETCH(int, machines);
        QFETCH(int, each);
        TestHome home;
        // They stand for slow transfers: no deadline ends them here.
        VZUploadServer::headerDeadlineMs = 120000;
        VZUploadServer::silenceMs = 120000;
        VZUploadServer server;
        QVERIFY(server.start());
        const quint16 port = server.port();
        std::vector<int> held;
        std::vector<int> sockets;
        const auto closeSockets = qScopeGuard([&sockets] {
            for (const int socket : sockets)
                ::close(socket);
        });
        // The machines take turns, each upload taken in or turned away before the next comes.
        for (int i = 0; i < each; ++i) {
            for (int machine = 1; machine <= machines; ++machine) {
                const QByteArray from = "127.0.1." + QByteArray::number(machine);
                sockets.push_back(connectFrom(from.constData(), port));
                const int socket = sockets.back();
                QVERIFY(socket >= 0);
                QVERIFY(sendAll(socket, stalledUpload()));
                const QByteArray status = peekStatus(socket);
                QVERIFY2(status == "HTTP/1.1 100" || status == "HTTP/1.1 503", status.constData());
                if (status.endsWith("100"))
                    held.push_back(socket);
            }
        }
        constexpr qint64 kBytes = 64 * 1024;
        PacedClient newcomer("127.0.2.1", port, PacedClient::Upload, "newcomer.zip", kBytes);
        QVERIFY(newcomer.connected());
        QTRY_VERIFY_WITH_TIMEOUT(newcomer.ended(), 20000);
        QVERIFY2(newcomer.status() == "HTTP/1.1 200 OK", newcomer.status().constData());
        QCOMPARE(storedSize("newcomer.zip"), kBytes);
        for (const int socket : held)
            QVERIFY2(!closedByServer(socket), "a held upload was cut");
    }

    // A body that keeps coming, however slowly, is never cut; once it stops, it ends after the
    // silence time with a clear error, and nothing of it is left.
    void aBodyEndsOnlyWhenItFallsSilent()
    {
        TestHome home;
        VZUploadServer::silenceMs = 1000;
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
        // Ten bytes a second for three times the silence time.
        drip.start(100);
        QTest::qWait(3000);
        drip.stop();
        QVERIFY2(answer.isEmpty(), answer.constData());
        QVERIFY(!closedByServer(*trickling));
        QTRY_VERIFY_WITH_TIMEOUT((answer += trickling->readAll()).contains("\r\n\r\n"), 10000);
        QVERIFY2(answer.startsWith("HTTP/1.1 408"), answer.constData());
        QTRY_VERIFY_WITH_TIMEOUT((answer += trickling->readAll()).contains("stopped"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(closedByServer(*trickling), 5000);
        QCOMPARE(QDir(VZUploadServer::uploadFolder()).entryList(QDir::Files | QDir::Hidden), QStringList {});
    }

    // A download whose peer stops taking it ends after the silence time: what follows is cut
    // short, far before the file's end.
    void aDownloadEndsWhenItsPeerTakesNothing()
    {
        TestHome home;
        VZUploadServer::silenceMs = 1000;
        VZUploadServer server;
        QVERIFY(server.start());
        constexpr qint64 kSize = qint64(64) * 1024 * 1024;
        QVERIFY(makeDownload("big.bin", kSize));
        const int socket = fixture::smallWindowGet(server.port(), "/upload/big.bin");
        QVERIFY(socket >= 0);
        const auto closeSocket = qScopeGuard([socket] { ::close(socket); });
        QTest::qWait(4000);
        const timeval wait { 5, 0 };
        setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        qint64 read = 0;
        char buffer[64 * 1024];
        for (ssize_t got = 1; got > 0 && read < kSize;) {
            got = ::recv(socket, buffer, sizeof buffer, 0);
            read += std::max<ssize_t>(got, 0);
        }
        QVERIFY2(read < kSize / 2, qPrintable(QStringLiteral("%1 bytes read").arg(read)));
    }

    void refusedPeerIsClosedBeforeAnythingIsRead()
    {
        VZUploadListener::Limits limits;
        limits.headerDeadline = std::chrono::milliseconds(120000);
        VZUploadListener listener([](const QHostAddress&) { return false; },
            [](const VZUploadRequest&) {
                return VZUploadExchange::replying(VZUploadReply::text(200, "form"));
            },
            limits);
        const quint16 port = listener.start({ QHostAddress(QHostAddress::LocalHost) });
        QVERIFY(port > 0);
        auto socket = connectTo(port, "GET / HTTP/1.1\r\nHost: x\r\n\r\n");
        QVERIFY(socket);
        QTRY_VERIFY_WITH_TIMEOUT(closedByServer(*socket), 10000);
        QVERIFY(socket->readAll().isEmpty());
        listener.stop();
    }
};

QTEST_GUILESS_MAIN(TestUploadListener)
#include "tst_upload_listener.moc"
