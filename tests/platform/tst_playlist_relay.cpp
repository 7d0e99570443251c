/*
 * Tests KSPlaylistRelay, the loopback server that serves playlist texts to the player's backend,
 * along with the KSVideoPlayerView and KSMediaNetwork behaviour around it. The tests cover
 * loopback names added to the no-proxy variables, relayed playlists playing while http_proxy
 * points at a closed port, and a failure text chosen for each cause. They also cover a first body
 * served once to a GET, silent connections dropped, and served texts removed when the player
 * stops. A fixture::Server whose routes are added in initTestCase serves a 2,000-segment playlist,
 * a 403 and an HTML page. Environment restores every variable a test sets, and ask speaks raw HTTP
 * so that the method and the connection close can be checked exactly.
 */
#include "FixtureServer.h"
#include "media/KSMediaNetwork.h"
#include "media/KSPlaylistRelay.h"
#include "media/KSVideoPlayerView.h"

#include <QMediaPlayer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// A port on 127.0.0.1 where nothing listens.
quint16 closedPort()
{
    // Lets the system pick a free port and closes it on return, so nothing listens there unless
    // another program takes it meanwhile.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

// Sends one request and gives the whole answer, once the relay has closed the connection.
QByteArray ask(const QUrl& url, const QByteArray& method)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(url.port()));
    // An empty answer stands for a failed connection; the callers' comparisons then fail.
    if (!socket.waitForConnected(10000))
        return QByteArray();
    // Sends only the encoded path in the request line, so any query in the URL is left out.
    socket.write(
        method + ' ' + url.path(QUrl::FullyEncoded).toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray answer;
    // Reads until the relay closes the connection or 10 s pass with no data. The final readAll
    // picks up bytes that arrived with the close.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
        answer += socket.readAll();
    return answer + socket.readAll();
}

QByteArray bodyOf(const QByteArray& answer)
{
    const qsizetype end = answer.indexOf("\r\n\r\n");
    // With no blank line the body is empty, as it is for a failed connection. For "HTTP/1.1 200
    // OK\r\n\r\nfirst", end points at the blank line and mid(end + 4) gives "first".
    return end < 0 ? QByteArray() : answer.mid(end + 4);
}

// Sets the variables for one test and puts back what was there.
class Environment {
public:
    void set(const char* name, const QByteArray& value)
    {
        // Only the first value seen for a name is saved, so setting a variable twice still
        // restores what was there before the test. A null entry records that the variable was
        // unset.
        if (!m_saved.contains(name))
            m_saved.insert(name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray());
        // A null QByteArray unsets the variable; an empty but non-null one would set it to an
        // empty string.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~Environment()
    {
        for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it) {
            // A saved null means the variable was absent, so it is removed rather than set to
            // empty.
            if (it.value().isNull())
                qunsetenv(it.key().constData());
            else
                qputenv(it.key().constData(), it.value());
        }
    }

private:
    QHash<QByteArray, QByteArray> m_saved;
};

} // namespace

class tst_playlist_relay : public QObject {
    Q_OBJECT
private:
    fixture::Server m_server;

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.isListening());
        // 2,000 segments: past the size the player hands the backend whole, so it goes through
        // the relay.
        QByteArray text = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-PLAYLIST-TYPE:VOD\n";
        for (int i = 0; i < 2000; ++i)
            text += "#EXTINF:2.000000,\n/video/bands" + QByteArray::number(i % 10) + ".ts\n";
        text += "#EXT-X-ENDLIST\n";
        fixture::Response list;
        list.contentType = "application/vnd.apple.mpegurl";
        list.body = text;
        m_server.addRoute("/video/long.m3u8", list);
        fixture::Response refused;
        refused.status = 403;
        m_server.addRoute("/video/refused.mp4", refused);
        fixture::Response page;
        page.body = "<html><body>not a video</body></html>";
        m_server.addRoute("/video/page.mp4", page);
    }

    void loopbackKeptOffProxy_data()
    {
        QTest::addColumn<QByteArray>("lower");
        QTest::addColumn<QByteArray>("upper");
        QTest::addColumn<QByteArray>("expectedLower");
        QTest::addColumn<QByteArray>("expectedUpper");
        // With neither variable set, both get the two loopback names.
        QTest::newRow("none") << QByteArray() << QByteArray() << QByteArray("127.0.0.1,localhost")
                              << QByteArray("127.0.0.1,localhost");
        // The user's entries keep their order with the spaces trimmed, and the loopback names are
        // appended once at the end.
        QTest::newRow("the user's own kept")
            << QByteArray("example.com, .corp") << QByteArray("intra")
            << QByteArray("example.com,.corp,127.0.0.1,localhost") << QByteArray("intra,127.0.0.1,localhost");
        // An empty lower variable takes the upper one's entries, so both end up with the same
        // list.
        QTest::newRow("only the upper one")
            << QByteArray() << QByteArray("intra") << QByteArray("intra,127.0.0.1,localhost")
            << QByteArray("intra,127.0.0.1,localhost");
        // Names already present are not added again and their order is kept; the unset upper
        // variable takes the lower one's list.
        QTest::newRow("already named")
            << QByteArray("localhost,127.0.0.1") << QByteArray() << QByteArray("localhost,127.0.0.1")
            << QByteArray("localhost,127.0.0.1");
    }
    void loopbackKeptOffProxy()
    {
        QFETCH(QByteArray, lower);
        QFETCH(QByteArray, upper);
        QFETCH(QByteArray, expectedLower);
        QFETCH(QByteArray, expectedUpper);
        // Declared before the calls, so its destructor restores both variables even when a
        // QCOMPARE returns early.
        Environment environment;
        environment.set("no_proxy", lower);
        environment.set("NO_PROXY", upper);
        KSMediaNetwork::keepLoopbackOffProxy();
        QCOMPARE(qgetenv("no_proxy"), expectedLower);
        QCOMPARE(qgetenv("NO_PROXY"), expectedUpper);
    }

    // The backend's requests to the relay never go to the user's proxy, here one that cannot be
    // reached: a long playlist, and one whose sound is a stream of its own, still play.
    void relayedPlaylistsPlayBehindAProxy_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("long") << "/video/long.m3u8";
        QTest::newRow("separate sound") << "/video/split.m3u8";
    }
    void relayedPlaylistsPlayBehindAProxy()
    {
        QFETCH(QString, path);
        Environment environment;
        environment.set("http_proxy", "http://127.0.0.1:" + QByteArray::number(closedPort()));
        // Cleared so that only keepLoopbackOffProxy puts loopback names into these variables.
        environment.set("no_proxy", QByteArray());
        environment.set("NO_PROXY", QByteArray());
        KSMediaNetwork::keepLoopbackOffProxy(); // as the application does before it starts
        KSVideoPlayerView view;
        view.resize(320, 240);
        view.show();
        QSignalSpy failed(&view, &KSVideoPlayerView::failed);
        QVERIFY(view.play(QUrl(m_server.url(path))));
        // Waits up to 30 s for either a frame or a failure, so a failure is reported with its text
        // rather than as a timeout.
        QTRY_VERIFY_WITH_TIMEOUT(!view.currentFrame().isNull() || !failed.isEmpty(), 30000);
        QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().first().toString()));
        QVERIFY(view.player()->source().host() == u"127.0.0.1"); // it went through the relay
    }

    // The backend gives one text for every failure; the user is told what failed where it is known.
    void failureSaysWhatFailed_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("unreachableProxy");
        QTest::addColumn<QString>("expected");
        // Both 404 rows, media and playlist, expect the same site-error text.
        const QString siteError = QStringLiteral("网站出错了（HTTP 404）\n请稍后重试，或更换其他源");
        QTest::newRow("media answers 404") << m_server.url("/video/missing.mp4") << false << siteError;
        QTest::newRow("playlist answers 404") << m_server.url("/video/missing.m3u8") << false << siteError;
        QTest::newRow("site refuses")
            << m_server.url("/video/refused.mp4") << false
            << QStringLiteral("网站拒绝了访问（HTTP 403）\n请稍后重试，或更换其他源");
        // 127.0.0.2 is no loopback name the proxy is skipped for.
        QTest::newRow("unreachable proxy")
            << QStringLiteral("http://127.0.0.2:%1/video/clip.mp4").arg(m_server.port()) << true
            << QStringLiteral("代理服务器连接失败\n请检查代理设置（http_proxy）后重试");
        QTest::newRow("site unreachable")
            << QStringLiteral("http://127.0.0.1:%1/video/clip.mp4").arg(closedPort()) << false
            << QStringLiteral("网络连接失败\n请检查网络是否正常后重试");
        // An HTML page served at a video path has no more specific cause, so the generic failure
        // text is expected.
        QTest::newRow("not a video") << m_server.url("/video/page.mp4") << false
                                     << QStringLiteral("播放失败");
    }
    void failureSaysWhatFailed()
    {
        QFETCH(QString, address);
        QFETCH(bool, unreachableProxy);
        QFETCH(QString, expected);
        Environment environment;
        environment.set("http_proxy",
            unreachableProxy ? "http://127.0.0.1:" + QByteArray::number(closedPort()) : QByteArray());
        environment.set("no_proxy", QByteArray());
        KSMediaNetwork::keepLoopbackOffProxy();
        KSVideoPlayerView view;
        QSignalSpy failed(&view, &KSVideoPlayerView::failed);
        QVERIFY(view.play(QUrl(address)));
        QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty(), 30000);
        QCOMPARE(failed.first().first().toString(), expected);
        // Besides sending the text, the view must move to the Failed state.
        QCOMPARE(view.playState(), KSVideoPlayerView::PlayState::Failed);
    }

    // A GET takes a first text once; a HEAD (the backend may probe) leaves it to the GET after it.
    void firstTextOnceToAGet_data()
    {
        QTest::addColumn<QByteArrayList>("methods");
        QTest::addColumn<QByteArrayList>("bodies");
        // put's second text is served from then on and the third only once: the first GET gets
        // "first" and every later GET gets "whole".
        QTest::newRow("two GETs") << QByteArrayList { "GET", "GET" } << QByteArrayList { "first", "whole" };
        QTest::newRow("HEAD before") << QByteArrayList { "HEAD", "GET", "GET" }
                                     << QByteArrayList { "", "first", "whole" };
        // A POST gets an empty body and does not use up the first text.
        QTest::newRow("other method") << QByteArrayList { "POST", "GET" } << QByteArrayList { "", "first" };
    }
    void firstTextOnceToAGet()
    {
        QFETCH(QByteArrayList, methods);
        QFETCH(QByteArrayList, bodies);
        KSPlaylistRelay relay;
        QVERIFY(relay.isListening());
        const QUrl url = relay.put(QStringLiteral("video.m3u8"), "whole", "first");
        for (int i = 0; i < methods.size(); ++i) {
            const QByteArray answer = ask(url, methods.at(i));
            QCOMPARE(bodyOf(answer), bodies.at(i));
            if (methods.at(i) == "HEAD")
                QVERIFY2(answer.contains("Content-Length: 5\r\n"), answer.constData());
        }
    }

    // Connections that say nothing, or not a whole request, go after a short grace, and never
    // more than a few are held: the backend's request is still answered meanwhile.
    void silentConnectionsGo()
    {
        KSPlaylistRelay relay;
        const QUrl url = relay.put(QStringLiteral("video.m3u8"), "#EXTM3U\n");
        std::vector<std::unique_ptr<QTcpSocket>> silent;
        // Opens 300 connections. Every tenth sends a request line but never the blank line that
        // ends the headers; the rest send nothing.
        for (int i = 0; i < 300; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QHostAddress::LocalHost, quint16(url.port()));
            QVERIFY(socket->waitForConnected(10000));
            if (i % 10 == 0)
                socket->write("GET " + url.path().toUtf8() + " HTTP/1.1\r\n"); // and no more
            silent.push_back(std::move(socket));
        }
        // With all 300 still open, the relay answers a whole request.
        QCOMPARE(bodyOf(ask(url, "GET")), QByteArray("#EXTM3U\n"));
        const auto open = [&] {
            return std::count_if(silent.cbegin(), silent.cend(),
                [](const auto& socket) { return socket->state() == QAbstractSocket::ConnectedState; });
        };
        // The relay must close every silent connection within 30 s; the failure message gives how
        // many are still open.
        QTRY_VERIFY2_WITH_TIMEOUT(open() == 0, qPrintable(QString::number(open())), 30000);
    }

    // What the relay served for a video goes when the player stops.
    void textsGoWhenThePlayerStops()
    {
        KSVideoPlayerView view;
        view.resize(320, 240);
        view.show();
        QVERIFY(view.play(QUrl(m_server.url("/video/long.m3u8")), 100));
        // The source moving off the fixture server's port shows that the player now reads the
        // playlist from the relay.
        QTRY_VERIFY_WITH_TIMEOUT(view.player() && view.player()->source().port() != m_server.port(), 30000);
        const QUrl relayed = view.player()->source();
        // Before stop, the relayed address answers with 200.
        QVERIFY(ask(relayed, "HEAD").startsWith("HTTP/1.1 200"));
        view.stop();
        const QByteArray answer = ask(relayed, "GET");
        // After stop, the same address gives 404, so the relay has dropped the text it served for
        // this video.
        QVERIFY2(answer.startsWith("HTTP/1.1 404"), answer.left(200).constData());
    }
};

QTEST_MAIN(tst_playlist_relay)
#include "tst_playlist_relay.moc"
