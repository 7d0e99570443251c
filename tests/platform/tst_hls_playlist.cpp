/*
 * Qt test cases that pin down how KSPlaylist reads HLS text, how KSSegmentRemux moves
 * transport-stream timestamps, and how KSPlaylistRelay serves rewritten playlists. Each
 * data-driven pair works the same way: a `_data` slot adds typed columns and rows, and the slot of
 * the same name QFETCHes those columns by name and type. Playlist cases parse against a base URL,
 * because every relative address is resolved against it. Remux cases read real segments from the
 * fixtures directory, then feed in deliberately broken bytes.
 */
#include "media/KSPlaylist.h"
#include "media/KSPlaylistRelay.h"
#include "media/KSSegmentRemux.h"

#include <QFile>
#include <QTcpSocket>
#include <QTest>

namespace {

// Reads a fixture segment whole; a missing or unreadable file yields an empty array, so a test
// using it fails at its first check on the content instead of here.
QByteArray segment(const QString& name)
{
    // The macro is joined to the literal by adjacent string-literal concatenation, so it must
    // expand to a string literal.
    QFile file(QStringLiteral(KESTRELLE_FIXTURES_DIR "/sites/video/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class tst_hls_playlist : public QObject {
    Q_OBJECT

private slots:
    // What gets a length (and so a timeline and seeking), and what the backend is left alone with.
    void length_data()
    {
        // QFETCH in length() must name these columns with the same types, or the test aborts at
        // run time.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<double>("duration");
        // The three EXTINF lengths sum to 2.0 + 2.5 + 0.5 = 5.0 s, the duration most rows expect.
        const QByteArray vod = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\na.ts\n#EXTINF:2.5,\nb.ts\n"
                               "#EXTINF:0.5,\nc.ts\n#EXT-X-ENDLIST\n";
        QTest::newRow("finished") << vod << "http://h/v/list.m3u8" << true << 5.0;
        // The row name's byte-order mark and CRLF line ends must give the same result as the plain
        // text.
        QTest::newRow("CRLF and BOM") << QByteArray("\xEF\xBB\xBF" + QByteArray(vod).replace("\n", "\r\n"))
                                      << "http://h/v/list.m3u8" << true << 5.0;
        // Without EXT-X-ENDLIST the list is not complete, yet its known segments still sum to 5.0.
        QTest::newRow("live: no end")
            << QByteArray(vod).replace("#EXT-X-ENDLIST\n", "") << "http://h/v/list.m3u8" << false << 5.0;
        // A segment with no EXTINF leaves nothing to sum, so the length is 0 and the list is not
        // complete.
        QTest::newRow("segment without length")
            << QByteArray("#EXTM3U\na.ts\n#EXT-X-ENDLIST\n") << "http://h/v/list.m3u8" << false << 0.0;
        // The backend would open a local file named by a page on the web.
        QTest::newRow("web playlist naming a file")
            << QByteArray("#EXTM3U\n#EXTINF:2,\nfile:///etc/passwd.ts\n#EXT-X-ENDLIST\n")
            << "http://h/v/list.m3u8" << false << 2.0;
        // A key on a local file taints a web playlist just as a file segment does: the duration is
        // still summed, but the list is not complete.
        QTest::newRow("key from a file")
            << QByteArray("#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"file:///k\"\n#EXTINF:2,\na.ts\n"
                          "#EXT-X-ENDLIST\n")
            << "http://h/v/list.m3u8" << false << 2.0;
        // The same text loaded from a file base counts as complete, so file segments are refused
        // only under a web address.
        QTest::newRow("file beside a file") << vod << "file:///tmp/v/list.m3u8" << true << 5.0;
        // The timeline counts milliseconds in an int: a longer length is taken as unknown.
        QTest::newRow("endless segment")
            << QByteArray("#EXTM3U\n#EXTINF:2,\na.ts\n#EXTINF:inf,\nb.ts\n#EXT-X-ENDLIST\n")
            << "http://h/v/list.m3u8" << false << 2.0;
        // 2,200,000 s is 2,200,000,000 ms, above the int maximum of 2,147,483,647, so the list is
        // not complete even though the sum is still reported.
        QTest::newRow("past 24.8 days")
            << QByteArray("#EXTM3U\n#EXTINF:1000000,\na.ts\n#EXTINF:1000000,\nb.ts\n#EXTINF:200000,\nc.ts\n"
                          "#EXT-X-ENDLIST\n")
            << "http://h/v/list.m3u8" << false << 2200000.0;
        // 2,147,483 s is 2,147,483,000 ms, just under the int maximum, so this list stays
        // complete.
        QTest::newRow("just within") << QByteArray(
            "#EXTM3U\n#EXTINF:2000000,\na.ts\n#EXTINF:147483,\nb.ts\n#EXT-X-ENDLIST\n")
                                     << "http://h/v/list.m3u8" << true << 2147483.0;
        QTest::newRow("not a playlist")
            << QByteArray("<html>404</html>") << "http://h/v/list.m3u8" << false << 0.0;
    }
    void length()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, address);
        QFETCH(bool, complete);
        QFETCH(double, duration);
        // The base address decides both how relative entries resolve and whether file addresses
        // are refused.
        const KSPlaylist list = KSPlaylist::parse(text, QUrl(address));
        QCOMPARE(list.isComplete(), complete);
        QCOMPARE(list.duration(), duration);
    }

    // The first stream, and the sound it takes from a rendition of its own: the group's default
    // one, else its first; none when the sound is in the stream itself.
    void masterNamesItsStreams_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("audio");
        // Only the first stream names the audio group, and the expected variant is always that
        // first stream, low/index.m3u8.
        const QByteArray streams = "#EXT-X-STREAM-INF:BANDWIDTH=1,AUDIO=\"aud\"\nlow/index.m3u8\n"
                                   "#EXT-X-STREAM-INF:BANDWIDTH=2\nhigh/index.m3u8\n";
        QTest::newRow("no sound of its own") << QByteArray("#EXTM3U\n" + streams) << QString();
        // The relative URI resolves against the master's directory, and the master's ?t=1 query is
        // not carried over to it.
        QTest::newRow("as ffmpeg writes it") << QByteArray(
            "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"a_1\","
            "DEFAULT=YES,URI=\"a/1.m3u8\"\n"
            + streams) << "https://h/show/a/1.m3u8";
        // The comma inside the quoted NAME must not end the attribute, or DEFAULT and URI would be
        // misread.
        QTest::newRow("the default of two") << QByteArray(
            "#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"en\",URI=\"en.m3u8\"\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"zh, 中文\",DEFAULT=YES,URI=\"zh.m3u8\"\n"
            + streams) << "https://h/show/zh.m3u8";
        QTest::newRow("first without a default") << QByteArray(
            "#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"en\",URI=\"en.m3u8\"\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"fr\",URI=\"fr.m3u8\"\n"
            + streams) << "https://h/show/en.m3u8";
        // A rendition with no URI means the sound is muxed into the stream, so no separate audio
        // address is expected.
        QTest::newRow("sound in the stream") << QByteArray(
            "#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"en\",DEFAULT=YES\n" + streams)
                                             << QString();
        // A rendition is used only if its GROUP-ID matches the AUDIO value of the chosen stream.
        QTest::newRow("another group") << QByteArray(
            "#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"other\",NAME=\"en\",URI=\"en.m3u8\"\n" + streams)
                                       << QString();
        QTest::newRow("subtitles are no sound") << QByteArray(
            "#EXTM3U\n#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"aud\",NAME=\"en\",URI=\"en.m3u8\"\n" + streams)
                                                << QString();
        // A file URI under a web master is refused, which gives an empty audio address.
        QTest::newRow("sound from a file") << QByteArray(
            "#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"en\",URI=\"file:///a.m3u8\"\n"
            + streams) << QString();
    }
    void masterNamesItsStreams()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, audio);
        const KSPlaylist list = KSPlaylist::parse(text, QUrl("https://h/show/master.m3u8?t=1"));
        QVERIFY(list.isMaster());
        // A master lists streams rather than segments, so it is never reported as complete.
        QVERIFY(!list.isComplete());
        QCOMPARE(list.variant(), QUrl("https://h/show/low/index.m3u8"));
        QCOMPARE(list.audio(), QUrl(audio));
    }

    // A later start keeps what the segments need: their key, their map, explicit ranges and the
    // sequence number the key's IV comes from; every address is absolute.
    void startsAtTheSegmentThatHoldsTheTime()
    {
        // The byte ranges chain: 100@0, then 150 starting at 100, then 120 starting at 250. A
        // later start must therefore write the offset explicitly.
        const QByteArray text
            = "#EXTM3U\n#EXT-X-VERSION:4\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:7\n"
              "#EXT-X-MAP:URI=\"init.mp4\"\n"
              "#EXT-X-KEY:METHOD=AES-128,URI=\"/keys/1\"\n"
              "#EXTINF:2,\n#EXT-X-BYTERANGE:100@0\nall.ts\n"
              "#EXTINF:2,\n#EXT-X-BYTERANGE:150\nall.ts\n"
              "#EXTINF:2,\n#EXT-X-BYTERANGE:120\nall.ts\n"
              "#EXT-X-ENDLIST\n";
        const KSPlaylist list = KSPlaylist::parse(text, QUrl("http://h/v/list.m3u8"));
        QVERIFY(list.isComplete());
        QCOMPARE(list.segmentCount(), 3);
        // The segments start at 0, 2 and 4 s. A time on a boundary, such as 4.0, belongs to the
        // later segment. A time past the end, such as 99, clamps to the last segment.
        QCOMPARE(list.segmentAt(0), 0);
        QCOMPARE(list.segmentAt(3.9), 1);
        QCOMPARE(list.segmentAt(4.0), 2);
        QCOMPARE(list.segmentAt(99), 2);
        QCOMPARE(list.segmentStart(2), 4.0);
        // Starting at segment 2 raises the media sequence from 7 to 9, keeps the key and map the
        // segment needs, and turns 120 into 120@250. Here the key is written before the map.
        QCOMPARE(QString::fromUtf8(list.from(2)),
            QStringLiteral("#EXTM3U\n#EXT-X-VERSION:4\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:9\n"
                           "#EXT-X-KEY:METHOD=AES-128,URI=\"http://h/keys/1\"\n"
                           "#EXT-X-MAP:URI=\"http://h/v/init.mp4\"\n"
                           "#EXTINF:2,\n#EXT-X-BYTERANGE:120@250\nhttp://h/v/all.ts\n"
                           "#EXT-X-ENDLIST\n"));
        // Its first segments alone, as a live playlist whose rest comes when it is read again.
        QCOMPARE(QString::fromUtf8(list.from(0, 1)),
            QStringLiteral("#EXTM3U\n#EXT-X-VERSION:4\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:7\n"
                           "#EXT-X-MAP:URI=\"http://h/v/init.mp4\"\n"
                           "#EXT-X-KEY:METHOD=AES-128,URI=\"http://h/keys/1\"\n"
                           "#EXTINF:2,\n#EXT-X-BYTERANGE:100@0\nhttp://h/v/all.ts\n"));
        // From segment 1, two segments already reach the end, so the limited text equals the full
        // one, EXT-X-ENDLIST included.
        QCOMPARE(list.from(1, 2), list.from(1));
        const QString whole = QString::fromUtf8(list.from(0));
        // A start at segment 0 keeps the source order of map before key, and keeps sequence 7.
        QVERIFY(whole.contains("#EXT-X-MEDIA-SEQUENCE:7\n#EXT-X-MAP:URI=\"http://h/v/init.mp4\"\n"
                               "#EXT-X-KEY:METHOD=AES-128,URI=\"http://h/keys/1\"\n#EXTINF:2,\n"
                               "#EXT-X-BYTERANGE:100@0\nhttp://h/v/all.ts\n"));
    }

    void onlyPlaylistAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("playlist");
        // The extension check ignores case and the query string; the last row shows that only the
        // path counts.
        QTest::newRow("m3u8") << "http://h/a/index.m3u8" << true;
        QTest::newRow("with a query") << "http://h/a/index.M3U8?token=1" << true;
        QTest::newRow("mp4") << "http://h/a/clip.mp4" << false;
        QTest::newRow("m3u8 in the query only") << "http://h/play?f=x.m3u8" << false;
    }
    void onlyPlaylistAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, playlist);
        QCOMPARE(KSPlaylist::isPlaylistUrl(QUrl(address)), playlist);
    }
    // A playlist whose segments go through the relay names each by its number under the relay's
    // address and keeps their tags; only plain segments (no keys, maps, ranges, files) go there.
    void relayedSegments_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("plain");
        // The discontinuity before b.ts is the tag that the rows below swap for a key, map or
        // range, and c.ts is already absolute with a query.
        const QByteArray vod = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\na.ts\n#EXT-X-DISCONTINUITY\n"
                               "#EXTINF:2.5,\nb.ts\n#EXTINF:0.5,\nhttps://cdn/c.ts?x=1\n#EXT-X-ENDLIST\n";
        QTest::newRow("plain") << vod << "http://h/v/list.m3u8" << true;
        QTest::newRow("key") << QByteArray(vod).replace(
            "#EXT-X-DISCONTINUITY\n", "#EXT-X-KEY:METHOD=AES-128,URI=\"k\"\n")
                             << "http://h/v/list.m3u8" << false;
        QTest::newRow("map") << QByteArray(vod).replace(
            "#EXT-X-DISCONTINUITY\n", "#EXT-X-MAP:URI=\"i.mp4\"\n")
                             << "http://h/v/list.m3u8" << false;
        QTest::newRow("range") << QByteArray(vod).replace(
            "#EXT-X-DISCONTINUITY\n", "#EXT-X-BYTERANGE:100@0\n")
                               << "http://h/v/list.m3u8" << false;
        // The same plain text loaded from a file base is not relayed.
        QTest::newRow("files") << vod << "file:///tmp/v/list.m3u8" << false;
        QTest::newRow("live") << QByteArray(vod).replace("#EXT-X-ENDLIST\n", "") << "http://h/v/list.m3u8"
                              << false;
    }
    void relayedSegments()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, address);
        QFETCH(bool, plain);
        const KSPlaylist list = KSPlaylist::parse(text, QUrl(address));
        QCOMPARE(list.hasPlainSegments(), plain);
        // Rows that are not plain only check the flag; addresses and rewriting are not tried for
        // them.
        if (!plain)
            return;
        // Relative segments resolve against the playlist's directory; the absolute CDN address
        // keeps its query unchanged.
        QCOMPARE(list.segmentAddresses(),
            QList<QByteArray>({ "http://h/v/a.ts", "http://h/v/b.ts", "https://cdn/c.ts?x=1" }));
        // A count of -1 runs to the end. Relayed names use each segment's index in the whole list,
        // so b.ts becomes 1.ts, not 0.ts. The discontinuity tag stays attached to it.
        const QByteArray relayed = list.from(1, -1, "http://127.0.0.1:9/p/v");
        QVERIFY2(relayed.contains("#EXT-X-DISCONTINUITY\n#EXTINF:2.5,\nhttp://127.0.0.1:9/p/v/1.ts\n"
                                  "#EXTINF:0.5,\nhttp://127.0.0.1:9/p/v/2.ts\n#EXT-X-ENDLIST\n"),
            relayed.constData());
        // The rewritten text must not leak any original segment address.
        QVERIFY(!relayed.contains("a.ts") && !relayed.contains("cdn"));
        // The first text of a long one: its first segments, no end.
        const QByteArray opening = list.from(0, 2, "http://127.0.0.1:9/p/v");
        QVERIFY(opening.contains("/p/v/0.ts\n") && opening.contains("/p/v/1.ts\n"));
        QVERIFY(!opening.contains("/p/v/2.ts") && !opening.contains("ENDLIST"));
    }

    // Segments moved by the start of the first one played keep their order and their distance:
    // that one starts at zero, the next 4 s on; played from inside it, or with a sound segment of
    // its own rendition that started before it, what comes before zero stays below zero.
    void segmentTimesMoveToZero()
    {
        // The 4 s check below is written as 4'000'000, so these times are microseconds; this
        // fixture's first time lies between 13 and 14 s.
        const QByteArray anchor = segment(QStringLiteral("ticks3.ts"));
        const std::optional<qint64> start = KSSegmentRemux::firstTime(anchor);
        QVERIFY(start);
        QVERIFY2(*start >= 13'000'000 && *start <= 14'000'000, qPrintable(QString::number(*start)));
        // Shifting subtracts the given time from every timestamp, so the anchor's own first time
        // becomes 0.
        const QByteArray moved = KSSegmentRemux::shifted(anchor, *start);
        QVERIFY(!moved.isEmpty());
        QCOMPARE(KSSegmentRemux::firstTime(moved), 0);
        // The next segment, moved by the same anchor start, must land about 4 s on (within 100
        // ms), which keeps the spacing between segments.
        const std::optional<qint64> next = KSSegmentRemux::firstTime(
            KSSegmentRemux::shifted(segment(QStringLiteral("ticks4.ts")), *start));
        QVERIFY(next && qAbs(*next - 4'000'000) < 100'000);
        // Played from 1.5 s into it: the pictures before that stay, below zero, to be decoded.
        const std::optional<qint64> inside
            = KSSegmentRemux::firstTime(KSSegmentRemux::shifted(anchor, *start + 1'500'000));
        QVERIFY2(
            inside && qAbs(*inside + 1'500'000) < 50'000, qPrintable(QString::number(inside.value_or(0))));

        const std::optional<qint64> picture
            = KSSegmentRemux::firstTime(segment(QStringLiteral("tsplit0-5.ts")));
        QVERIFY(picture);
        const QByteArray earlierSound = segment(QStringLiteral("tsplit1-4.ts")); // 16.02 to 20.02 s
        // The expected -1.98 s follows from the sound's 16.02 s start: the picture segment starts
        // near 20.00 s, the offset is 20.00 - 2 = 18.00 s, and 16.02 - 18.00 = -1.98 s.
        const QByteArray sound = KSSegmentRemux::shifted(earlierSound, *picture - 2'000'000);
        const std::optional<qint64> soundStart = KSSegmentRemux::firstTime(sound);
        QVERIFY2(soundStart && qAbs(*soundStart + 1'980'000) < 100'000,
            qPrintable(QString::number(soundStart.value_or(0))));
        // Shifting must not grow the output to double the input size.
        QVERIFY(sound.size() < earlierSound.size() * 2);
    }

    // Connections to the relay that send no request are closed after a short grace and held to a
    // cap, so another program cannot use up the application's descriptors; a HEAD leaves the first
    // text to the GET; a request still gets its answer.
    void relayHoldsNoIdleConnections()
    {
        // The relay is already listening once constructed; the port is read from the address that
        // put returns.
        KSPlaylistRelay relay;
        QVERIFY(relay.isListening());
        // put stores two texts under one name: the first GET receives the second text (the
        // opening), and later GETs receive the first (the whole list).
        const QUrl url = relay.put(QStringLiteral("a.m3u8"), "#EXTM3U\nwhole\n", "#EXTM3U\nfirst\n");
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        // These 100 sockets connect and never send a request, which tests both the grace timeout
        // and the connection cap.
        for (int i = 0; i < 100; ++i) {
            idle.push_back(std::make_unique<QTcpSocket>());
            idle.back()->connectToHost(QStringLiteral("127.0.0.1"), quint16(url.port()));
        }
        auto open = [&] {
            return std::count_if(idle.begin(), idle.end(),
                [](const auto& socket) { return socket->state() == QAbstractSocket::ConnectedState; });
        };
        // QTRY spins the event loop, so socket states update. First every socket must finish
        // connecting, whether it is accepted or turned away.
        QTRY_VERIFY_WITH_TIMEOUT(std::none_of(idle.begin(), idle.end(),
                                     [](const auto& socket) {
                                         return socket->state() == QAbstractSocket::ConnectingState
                                             || socket->state() == QAbstractSocket::HostLookupState;
                                     }),
            30000);
        // Then, within 60 s, the relay must have closed every idle connection it accepted.
        QTRY_COMPARE_WITH_TIMEOUT(open(), 0, 60000);
        // Each call opens a fresh connection and reads until the relay closes it or 30 s pass with
        // no data. The reply is returned raw, status line included.
        auto ask = [&](const QByteArray& method) {
            QTcpSocket socket;
            socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(url.port()));
            if (!socket.waitForConnected(30000))
                return QByteArray();
            socket.write(method + ' ' + url.path().toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            QByteArray answer;
            while (socket.waitForReadyRead(30000))
                answer += socket.readAll();
            return answer + socket.readAll();
        };
        // HEAD is answered but does not use up the opening text, so the next GET still receives
        // it.
        QVERIFY(ask("HEAD").startsWith("HTTP/1.1 200"));
        QVERIFY(ask("GET").endsWith("first\n"));
        QVERIFY(ask("GET").endsWith("whole\n"));
        // After clear, the name is gone and a GET gets 404.
        relay.clear(); // the player stopped
        QVERIFY(ask("GET").startsWith("HTTP/1.1 404"));
    }

    // Segments come from sites: whatever they hold is refused or remuxed within bounds, never a crash.
    void hostileSegments_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray real = segment(QStringLiteral("ticks3.ts"));
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("a web page") << QByteArray("<html><body>404</body></html>").repeated(20);
        // Each block is a 188-byte transport packet that starts with the sync byte 0x47 and
        // continues with noise.
        QTest::newRow("sync bytes, then noise") << QByteArray("\x47" + QByteArray(187, '\xff')).repeated(50);
        QTest::newRow("cut short") << real.left(5000);
        QByteArray flipped = real;
        // Every 97th byte from offset 5 is XORed with 0x5a, which corrupts packets throughout the
        // segment while keeping its length.
        for (qsizetype i = 5; i < flipped.size(); i += 97)
            flipped[i] = char(flipped.at(i) ^ 0x5a);
        QTest::newRow("bits flipped") << flipped;
        // The first four 188-byte packets, with tables but no media.
        QByteArray headersOnly = real.left(188 * 4);
        QTest::newRow("tables only") << headersOnly;
        // One packet over the limit must be refused without being parsed.
        QTest::newRow("too large") << QByteArray(KSSegmentRemux::kMaxBytes + 188, '\x47');
    }
    void hostileSegments()
    {
        QFETCH(QByteArray, bytes);
        // When no first time is found, 0 is used, so shifting is still tried on bytes that have
        // none.
        const std::optional<qint64> first = KSSegmentRemux::firstTime(bytes);
        QString error;
        const QByteArray moved = KSSegmentRemux::shifted(bytes, first.value_or(0), &error);
        // Exactly one of output and error text is set, never both and never neither.
        QVERIFY(moved.isEmpty() != error.isEmpty());
        // Output is bounded by twice the input plus 64 KiB, whatever the input holds.
        QVERIFY(moved.size() <= bytes.size() * 2 + 64 * 1024);
        // Input over kMaxBytes gives neither a first time nor output.
        if (bytes.size() > KSSegmentRemux::kMaxBytes)
            QVERIFY(!first && moved.isEmpty());
    }
};

// QTEST_GUILESS_MAIN supplies main with a QCoreApplication, which gives the relay and the sockets
// an event loop without a GUI.
QTEST_GUILESS_MAIN(tst_hls_playlist)
#include "tst_hls_playlist.moc"
