/*
 * Exercises the shared VZNetWork engine against a local fixture server, mostly through its default
 * page session, with rows also using the second session it hands out. Each request starts through
 * run, which spins the event loop for up to 30 s until the success or failure callback fires, then
 * returns the body or the VZNetError. The rows cover header building and filtering, content types
 * accepted per session, error kinds and statuses, idle time-outs, answer deadlines and size
 * limits, TLS failure, URL encoding, redirects and form bodies. Both sessions are shared by every
 * test, so any test that changes a limit restores the default before it asserts.
 */
#include "FixtureServer.h"
#include "engine/VZNetWork.h"

#include "app/KSDispatch.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTest>
#include <QThread>

#include <atomic>

namespace {

using Dictionary = QMap<QString, QString>;

// done is set by whichever callback fires; body is filled on success and error on failure.
struct Outcome {
    bool done = false;
    QByteArray body;
    VZNetErrorPtr error;
};

// Runs one request and waits for its callback on the main thread.
Outcome run(std::function<void(VZHTTPSession::Success, VZHTTPSession::Failure)> start)
{
    auto out = std::make_shared<Outcome>();
    // Both callbacks capture the shared Outcome, so a callback that arrives after the wait has
    // timed out still writes to live memory.
    start([out](const QByteArray& body) { out->body = body, out->done = true; },
        [out](const VZNetErrorPtr& error) { out->error = error, out->done = true; });
    // A timed-out wait only warns; the returned Outcome then has done false, which callers check.
    if (!QTest::qWaitFor([out] { return out->done; }, 30000))
        qWarning("request did not finish");
    return *out;
}

// The echo route answers with JSON whose "headers" member maps each lower-cased header name to an
// array of its values, as the tests read it.
QJsonObject echoHeaders(const QByteArray& body)
{
    return QJsonDocument::fromJson(body).object().value("headers").toObject();
}

}

// A delegate with empty search callbacks, used only to see how the engine holds its delegate.
class SearchScreen : public QObject, public VZNetWorkDelegate {
public:
    void VZ_Class_SearchReturnArr(const VZListModelArr&) override { }
    void VZ_Class_SearchReturnFished() override { }
};

class tst_network_session : public QObject {
    Q_OBJECT

    fixture::Server server;

private slots:
    void initTestCase()
    {
        QVERIFY(server.isListening());
        server.addEchoRoute("/echo");
    }

    void singletonIsOneObjectAcrossThreads()
    {
        std::atomic<VZNetWork*> fromWorker { nullptr };
        // The worker asks for the singleton at the same time as the main thread, so both threads
        // race to obtain it.
        QThread* worker = QThread::create([&] { fromWorker = VZNetWork::VZ_Class_DefaultNetWork(); });
        worker->start();
        VZNetWork* here = VZNetWork::VZ_Class_DefaultNetWork();
        QVERIFY(worker->wait(5000));
        delete worker;
        QCOMPARE(fromWorker.load(), here);
        // Whichever thread asked first, the engine must live on the main thread.
        QCOMPARE(here->thread(), QCoreApplication::instance()->thread());
        // Repeated calls return the same page session, and the page session and the second session
        // are distinct objects.
        QCOMPARE(here->vzsessionManger(), here->vzsessionManger());
        QVERIFY(here->vzsessionManger() != here->vzBooksessionManger());
    }

    void delegateIsHeldWeakly()
    {
        VZNetWork* engine = VZNetWork::VZ_Class_DefaultNetWork();
        auto* screen = new SearchScreen;
        engine->setDelegate(screen);
        QCOMPARE(engine->delegate(), static_cast<VZNetWorkDelegate*>(screen));
        // Deleting the screen alone, with no call to setDelegate(nullptr), must clear the engine's
        // pointer.
        delete screen;
        QVERIFY(!engine->delegate());
    }

    void twoSourcesAtOnceKeepTheirOwnHeaders()
    {
        // Ten requests of two sources started together from worker threads: each echo must show
        // exactly its own source's headers.
        VZHTTPSession* session = VZNetWork::VZ_Class_DefaultNetWork()->vzsessionManger();
        const QMap<QString, QString> a { { "X-Source", "a" }, { "Referer", "http://a.example/" } };
        const QMap<QString, QString> b { { "X-Source", "b" }, { "Cookie", "sid=b" } };
        auto results = std::make_shared<QList<QPair<QString, QByteArray>>>();
        for (int i = 0; i < 10; ++i) {
            // Even-numbered requests use source a and odd-numbered ones use source b, five of
            // each.
            const bool first = i % 2 == 0;
            const QUrl url(server.url(QStringLiteral("/echo?n=%1").arg(i)));
            // Headers are built on the main thread and copied into each pool task by value.
            const VZRequestHeaders headers = VZNetWork::VZ_Class_RequestHeaders(first ? a : b);
            // The GET is issued from a pool thread, not from the session's own thread.
            KSDispatch::globalAsync([session, url, headers, first, results] {
                session->GET(
                    url, {}, headers,
                    [results, first](const QByteArray& body) {
                        results->append({ first ? "a" : "b", body });
                    },
                    [results](const VZNetErrorPtr&) {
                        results->append({ QStringLiteral("error"), QByteArray() });
                    });
            });
        }
        // Spins the event loop until all ten callbacks have reported or 10 s have passed.
        QTRY_COMPARE_WITH_TIMEOUT(results->size(), 10, 10000);
        for (const auto& [source, body] : *results) {
            QVERIFY(source != "error");
            const QJsonObject headers = echoHeaders(body);
            // Exactly one x-source value, equal to the request's own source, shows that no header
            // from the other source was added or merged.
            QCOMPARE(headers.value("x-source").toArray(), QJsonArray { source });
            QCOMPARE(headers.contains("referer"), source == "a");
            QCOMPARE(headers.contains("cookie"), source == "b");
        }
    }

    void manyRequestsToOneHostWaitWithoutTimingOut()
    {
        // Sixty answers of 0.3 s to one host take about 3 s six at a time: longer than the idle
        // time-out and the deadline, which count from when a request is sent, not while it waits.
        server.addRoute("/unhurried", fixture::Response { 200, "text/plain", "late", {}, 300 });
        VZHTTPSession* session = VZNetWork::VZ_Class_DefaultNetWork()->vzsessionManger();
        // Both limits are 2 s: far above one 300 ms answer but below the whole batch, so any
        // failure would come from counting time spent queued.
        session->setTransferTimeout(2000);
        session->setAnswerDeadline(2000);
        auto failures = std::make_shared<QStringList>();
        auto ended = std::make_shared<int>(0);
        for (int i = 0; i < 60; ++i)
            session->GET(
                QUrl(server.url(QStringLiteral("/unhurried?n=%1").arg(i))), {}, {},
                [ended](const QByteArray&) { ++*ended; },
                [ended, failures](const VZNetErrorPtr& error) { ++*ended, *failures << error->message; });
        // The generous 120 s bound covers slow machines; each callback raises ended exactly once.
        QTRY_COMPARE_WITH_TIMEOUT(*ended, 60, 120000);
        session->setTransferTimeout(VZHTTPSession::kDefaultTransferTimeoutMs);
        session->setAnswerDeadline(VZHTTPSession::kDefaultAnswerDeadlineMs);
        // Compared only after the defaults are restored, so a failure cannot leave the shared
        // session with 2 s limits.
        QCOMPARE(*failures, QStringList());
    }

    void requestHeaders_data()
    {
        // The Dictionary alias exists because a type containing a comma cannot be passed to
        // QFETCH.
        QTest::addColumn<Dictionary>("dictionary");
        QTest::addColumn<QStringList>("expected"); // "name=value" as seen by the site
        QTest::addColumn<QStringList>("absent");

        // Without headers only the HTTP stack's generic agent goes out, nothing naming this client.
        QTest::newRow("no headers") << QMap<QString, QString>() << QStringList { "user-agent=Mozilla/5.0" }
                                    << QStringList { "referer", "cookie", "x-requested-with" };
        QTest::newRow("own agent replaces the generic one")
            << QMap<QString, QString> { { "User-Agent", "SiteAgent/1.0" } }
            << QStringList { "user-agent=SiteAgent/1.0" } << QStringList();
        // Headers whose values contain CR LF or NUL are dropped entirely, while a clean header in
        // the same map is still sent.
        QTest::newRow("line breaks cannot smuggle headers") << QMap<QString, QString> {
            { "X-Ok", "fine" }, { "X-Bad", "v\r\nX-Injected: 1" }, { "X-Nul", QString("a") + QChar(0) + "b" }
        } << QStringList { "x-ok=fine" } << QStringList { "x-bad", "x-injected", "x-nul" };
        // Both lists are empty here; the accept-encoding checks below cover this row.
        QTest::newRow("accept-encoding stays the client's")
            << QMap<QString, QString> { { "Accept-Encoding", "br" } } << QStringList() << QStringList();
    }

    void requestHeaders()
    {
        QFETCH(Dictionary, dictionary);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, absent);
        VZHTTPSession* session = VZNetWork::VZ_Class_DefaultNetWork()->vzsessionManger();
        const Outcome out = run([&](auto ok, auto fail) {
            session->GET(
                QUrl(server.url("/echo")), {}, VZNetWork::VZ_Class_RequestHeaders(dictionary), ok, fail);
        });
        QVERIFY(!out.error);
        const QJsonObject headers = echoHeaders(out.body);
        for (const QString& pair : expected) {
            const QString name = pair.section('=', 0, 0);
            // section('=', 1) keeps everything after the first "=", so values that contain "="
            // compare whole; each header must have exactly one value.
            QCOMPARE(headers.value(name).toArray(), QJsonArray { pair.section('=', 1) });
        }
        for (const QString& name : absent)
            QVERIFY2(!headers.contains(name), qPrintable(name));
        // The agent actually sent must name neither the toolkit nor the application.
        const QString agent = headers.value("user-agent").toArray().first().toString();
        QVERIFY(!agent.contains("Qt") && !agent.contains("Kestrelle", Qt::CaseInsensitive));
        // The client's own value, so it still decompresses what it asked for.
        QCOMPARE(headers.value("accept-encoding").toArray().size(), 1);
        QVERIFY(headers.value("accept-encoding").toArray().first().toString() != "br");
    }

    void answerTypes_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<bool>("textSession");
        QTest::addColumn<bool>("succeeds");
        // Type matching ignores parameters such as charset and letter case, as the "TEXT/PLAIN"
        // row shows.
        QTest::newRow("html on page") << QByteArray("text/html; charset=gbk") << false << true;
        QTest::newRow("json on page") << QByteArray("application/json") << false << true;
        QTest::newRow("text json on page") << QByteArray("text/json") << false << true;
        QTest::newRow("javascript on page") << QByteArray("text/javascript") << false << true;
        QTest::newRow("plain on page") << QByteArray("TEXT/PLAIN") << false << true;
        // XML and octet-stream answers are refused on the page session with a ContentType error,
        // but the second session accepts them.
        QTest::newRow("xml on page") << QByteArray("application/xml") << false << false;
        QTest::newRow("octet on page") << QByteArray("application/octet-stream") << false << false;
        QTest::newRow("xml on text") << QByteArray("application/xml") << true << true;
        QTest::newRow("octet on text") << QByteArray("application/octet-stream") << true << true;
    }

    void answerTypes()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(bool, textSession);
        QFETCH(bool, succeeds);
        fixture::Response r;
        r.contentType = contentType;
        r.body = "<a>body</a>";
        // Each row registers /typed again with its own content type.
        server.addRoute("/typed", r);
        VZNetWork* engine = VZNetWork::VZ_Class_DefaultNetWork();
        VZHTTPSession* session = textSession ? engine->vzBooksessionManger() : engine->vzsessionManger();
        const Outcome out
            = run([&](auto ok, auto fail) { session->GET(QUrl(server.url("/typed")), {}, {}, ok, fail); });
        QCOMPARE(!out.error, succeeds);
        if (succeeds)
            QCOMPARE(out.body, r.body);
        else
            QCOMPARE(out.error->kind, VZNetError::ContentType);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("status");
        // Kind and status are stored as int columns and compared as ints.
        QTest::newRow("404") << "/missing/page.html" << int(VZNetError::Status) << 404;
        QTest::newRow("500") << "/status500" << int(VZNetError::Status) << 500;
        // /slow answers only after 1500 ms while the idle limit is 300 ms, so the request ends as
        // a Transport error with no HTTP status.
        QTest::newRow("time-out") << "/slow" << int(VZNetError::Transport) << 0;
        // A non-HTTP scheme, or input with no scheme at all, fails as BadAddress before anything
        // is sent.
        QTest::newRow("file scheme") << "file:///etc/passwd" << int(VZNetError::BadAddress) << 0;
        QTest::newRow("no scheme") << "just words" << int(VZNetError::BadAddress) << 0;
        // Port 1 on loopback has no listener, so the connection is refused and reported as
        // Transport.
        QTest::newRow("refused") << "http://127.0.0.1:1/x" << int(VZNetError::Transport) << 0;
        // A 302 pointing at a file URL is not followed; it is reported as a Status error carrying
        // 302.
        QTest::newRow("redirect to a file is not followed") << "/to-file" << int(VZNetError::Status) << 302;
    }

    void failures()
    {
        QFETCH(QString, address);
        QFETCH(int, kind);
        QFETCH(int, status);
        // All three routes are registered on every row, since each row is a separate call.
        fixture::Response slow;
        slow.body = "late";
        slow.delayMs = 1500;
        server.addRoute("/slow", slow);
        fixture::Response broken;
        broken.status = 500;
        server.addRoute("/status500", broken);
        server.addRoute("/to-file",
            fixture::Response { 302, "text/html", "", { { "Location", "file:///etc/hostname" } }, 0 });
        VZHTTPSession* session = VZNetWork::VZ_Class_DefaultNetWork()->vzsessionManger();
        // 300 ms suits only the /slow row; it is restored before the checks, so a failed assertion
        // cannot leave it set.
        session->setTransferTimeout(300);
        // Paths starting with "/" go to the fixture server; other addresses go through
        // VZ_Class_RequestUrl without extra encoding.
        const QUrl url = address.startsWith('/') ? QUrl(server.url(address))
                                                 : VZNetWork::VZ_Class_RequestUrl(address, false);
        const Outcome out = run([&](auto ok, auto fail) { session->GET(url, {}, {}, ok, fail); });
        session->setTransferTimeout(VZHTTPSession::kDefaultTransferTimeoutMs);
        QVERIFY(out.done && out.error);
        QCOMPARE(int(out.error->kind), kind);
        QCOMPARE(out.error->httpStatus, status);
    }

    void hostileServersEndInTime_data()
    {
        QTest::addColumn<QByteArray>("piece");
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<qint64>("pieces");
        QTest::addColumn<int>("idleMs");
        QTest::addColumn<int>("deadlineMs");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("code");
        // One byte at a time, each well inside the idle time-out, for longer than the deadline.
        QTest::newRow("slow sender") << QByteArray("x") << 100 << qint64(100) << 1000 << 1500
                                     << int(VZNetError::Transport) << int(QNetworkReply::TimeoutError);
        // An answer without end: refused at the size limit, not read whole first (the idle
        // time-out is long, so that a busy machine's pauses do not end it first).
        QTest::newRow("endless chunked answer")
            << QByteArray(1024 * 1024, 'z') << 0 << qint64(1000) << 10000 << 60000
            << int(VZNetError::TooLarge) << int(QNetworkReply::OperationCanceledError);
    }

    void hostileServersEndInTime()
    {
        QFETCH(QByteArray, piece);
        QFETCH(int, pauseMs);
        QFETCH(qint64, pieces);
        QFETCH(int, idleMs);
        QFETCH(int, deadlineMs);
        QFETCH(int, kind);
        QFETCH(int, code);
        auto sent = std::make_shared<std::atomic<qint64>>(0);
        // The route writes pieces until they run out or write returns false, which ends the loop
        // once the client has gone.
        server.addStreamRoute(
            "/hostile", "application/octet-stream", [=](const std::function<bool(const QByteArray&)>& write) {
                for (qint64 i = 0; i < pieces; ++i) {
                    if (!write(piece))
                        return;
                    *sent += piece.size();
                    if (pauseMs)
                        QThread::msleep(pauseMs);
                }
            });
        VZHTTPSession* session = VZNetWork::VZ_Class_DefaultNetWork()->vzsessionManger();
        // Both limits are set for this row only and restored before any assertion.
        session->setTransferTimeout(idleMs);
        session->setAnswerDeadline(deadlineMs);
        const Outcome out
            = run([&](auto ok, auto fail) { session->GET(QUrl(server.url("/hostile")), {}, {}, ok, fail); });
        session->setTransferTimeout(VZHTTPSession::kDefaultTransferTimeoutMs);
        session->setAnswerDeadline(VZHTTPSession::kDefaultAnswerDeadlineMs);
        QVERIFY(out.done && out.error);
        QCOMPARE(int(out.error->kind), kind);
        QCOMPARE(out.error->code, code);
        QVERIFY(out.body.isEmpty());
        if (kind == VZNetError::TooLarge)
            QVERIFY(out.error->received > VZHTTPSession::kMaxAnswerBytes
                && out.error->received <= VZHTTPSession::kMaxAnswerBytes + VZHTTPSession::kReadBufferBytes);
        // The server was cut off long before it had sent everything.
        QVERIFY(*sent < pieces * piece.size() / 2);
    }

    void selfSignedCertificateFails()
    {
        // A site whose certificate no authority vouches for is not read: the request fails.
        QFile certFile(QStringLiteral(KESTRELLE_FIXTURES_DIR "/tls/self-signed.crt"));
        QFile keyFile(QStringLiteral(KESTRELLE_FIXTURES_DIR "/tls/self-signed.key"));
        QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(QSslCertificate(certFile.readAll()));
        tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
        QSslServer https;
        https.setSslConfiguration(tls);
        QVERIFY(https.listen(QHostAddress::LocalHost));
        auto served = std::make_shared<bool>(false);
        // served turns true on the first request bytes read after a handshake; if it stays false,
        // nothing of the request reached the server.
        connect(&https, &QSslServer::pendingConnectionAvailable, &https, [&https, served] {
            while (https.hasPendingConnections()) {
                QSslSocket* socket = qobject_cast<QSslSocket*>(https.nextPendingConnection());
                if (!socket)
                    continue;
                connect(socket, &QSslSocket::readyRead, socket, [socket, served] {
                    *served = true;
                    socket->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 2\r\n\r\nok");
                });
            }
        });
        VZHTTPSession* session = VZNetWork::VZ_Class_DefaultNetWork()->vzsessionManger();
        // The address uses the loopback IP and the port the server picked.
        const QUrl url(QStringLiteral("https://127.0.0.1:%1/").arg(https.serverPort()));
        const Outcome out = run([&](auto ok, auto fail) { session->GET(url, {}, {}, ok, fail); });
        QVERIFY(out.done && out.error);
        QCOMPARE(out.error->kind, VZNetError::Transport);
        // The failure must be the handshake itself, and its message must name the self-signed
        // certificate.
        QCOMPARE(out.error->code, int(QNetworkReply::SslHandshakeFailedError));
        QVERIFY(!*served);
        QVERIFY2(out.error->message.contains("self-signed"), qPrintable(out.error->message));
    }

    void addressBytesOnTheWire_data()
    {
        QTest::addColumn<QString>("address"); // after "/echo"
        QTest::addColumn<bool>("encode");
        QTest::addColumn<QByteArray>("target");
        // Without encoding, existing percent escapes are sent as written, including %2F.
        QTest::newRow("escapes kept as written")
            << "?q=%E4%B8%AD&b=a%2Fb" << false << QByteArray("/echo?q=%E4%B8%AD&b=a%2Fb");
        // With encoding, "%" itself is escaped, so "%E4" becomes "%25E4".
        QTest::newRow("escapes encoded again")
            << "?q=%E4%B8%AD" << true << QByteArray("/echo?q=%25E4%25B8%25AD");
        // A space becomes %20, not "+", and Chinese text is sent as percent-encoded UTF-8.
        QTest::newRow("chinese encoded") << "?q=中 文" << true << QByteArray("/echo?q=%E4%B8%AD%20%E6%96%87");
        QTest::newRow("chinese as written") << "?q=中" << false << QByteArray("/echo?q=%E4%B8%AD");
        // Path and query delimiters such as $ , ; : @ ! * ' ( ) + stay literal even when encoding.
        QTest::newRow("query set stays")
            << "/a?x=1&y=$,;:@!*'()+" << true << QByteArray("/echo/a?x=1&y=$,;:@!*'()+");
        // When encoding, brackets and "#" are escaped; when not, "#" starts a fragment that is
        // never sent.
        QTest::newRow("hash and brackets encoded") << "?k=[1]#2" << true << QByteArray("/echo?k=%5B1%5D%232");
        QTest::newRow("hash as written is a fragment") << "?k=1#frag" << false << QByteArray("/echo?k=1");
    }

    void addressBytesOnTheWire()
    {
        QFETCH(QString, address);
        QFETCH(bool, encode);
        QFETCH(QByteArray, target);
        // The /echo/a route serves the "query set stays" row and is registered again on every row.
        server.addEchoRoute("/echo/a");
        VZHTTPSession* session = VZNetWork::VZ_Class_DefaultNetWork()->vzsessionManger();
        const QUrl url = VZNetWork::VZ_Class_RequestUrl(server.url("/echo") + address, encode);
        const Outcome out = run([&](auto ok, auto fail) { session->GET(url, {}, {}, ok, fail); });
        QVERIFY(!out.error);
        // target is the request-target exactly as the server received it, compared as bytes.
        QCOMPARE(QJsonDocument::fromJson(out.body).object().value("target").toString().toLatin1(), target);
    }

    void redirectsAreFollowed()
    {
        // The relative Location must be resolved against the fixture server before it is followed.
        server.addRoute(
            "/moved", fixture::Response { 301, "text/html", "", { { "Location", "/echo?moved=1" } }, 0 });
        VZHTTPSession* session = VZNetWork::VZ_Class_DefaultNetWork()->vzsessionManger();
        const Outcome out
            = run([&](auto ok, auto fail) { session->GET(QUrl(server.url("/moved")), {}, {}, ok, fail); });
        QVERIFY(!out.error);
        QCOMPARE(
            QJsonDocument::fromJson(out.body).object().value("target").toString(), QString("/echo?moved=1"));
    }

    void postSendsAFormBody()
    {
        VZHTTPSession* session = VZNetWork::VZ_Class_DefaultNetWork()->vzsessionManger();
        // The expected body shows keys sorted, the int sent as "2", "/" left literal, and "&",
        // "=", "#" and space escaped as %26, %3D, %23 and %20.
        const VZRequestParameters parameters { { "page", 2 }, { "kw", "C# 中" }, { "a/b", "x&y=z" } };
        const Outcome out = run(
            [&](auto ok, auto fail) { session->POST(QUrl(server.url("/echo")), parameters, {}, ok, fail); });
        QVERIFY(!out.error);
        const QJsonObject echo = QJsonDocument::fromJson(out.body).object();
        QCOMPARE(echo.value("method").toString(), QString("POST"));
        QCOMPARE(echo.value("body").toString(), QString("a/b=x%26y%3Dz&kw=C%23%20%E4%B8%AD&page=2"));
        QCOMPARE(echo.value("headers").toObject().value("content-type").toArray().first().toString(),
            QString("application/x-www-form-urlencoded"));
    }
};

QTEST_GUILESS_MAIN(tst_network_session)
#include "tst_network_session.moc"
