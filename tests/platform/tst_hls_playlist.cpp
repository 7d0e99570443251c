#include "media/KSPlaylist.h"

#include <QTest>

class tst_hls_playlist : public QObject {
    Q_OBJECT

private slots:
    // What gets a length (and so a timeline and seeking), and what the backend is left alone with.
    void length_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<double>("duration");
        const QByteArray vod = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\na.ts\n#EXTINF:2.5,\nb.ts\n"
                               "#EXTINF:0.5,\nc.ts\n#EXT-X-ENDLIST\n";
        QTest::newRow("finished") << vod << "http://h/v/list.m3u8" << true << 5.0;
        QTest::newRow("CRLF and BOM") << QByteArray("\xEF\xBB\xBF" + QByteArray(vod).replace("\n", "\r\n"))
                                      << "http://h/v/list.m3u8" << true << 5.0;
        QTest::newRow("live: no end")
            << QByteArray(vod).replace("#EXT-X-ENDLIST\n", "") << "http://h/v/list.m3u8" << false << 5.0;
        QTest::newRow("segment without length")
            << QByteArray("#EXTM3U\na.ts\n#EXT-X-ENDLIST\n") << "http://h/v/list.m3u8" << false << 0.0;
        // The backend would open a local file named by a page on the web.
        QTest::newRow("web playlist naming a file")
            << QByteArray("#EXTM3U\n#EXTINF:2,\nfile:///etc/passwd.ts\n#EXT-X-ENDLIST\n")
            << "http://h/v/list.m3u8" << false << 2.0;
        QTest::newRow("key from a file")
            << QByteArray("#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"file:///k\"\n#EXTINF:2,\na.ts\n"
                          "#EXT-X-ENDLIST\n")
            << "http://h/v/list.m3u8" << false << 2.0;
        QTest::newRow("file beside a file") << vod << "file:///tmp/v/list.m3u8" << true << 5.0;
        // The timeline counts milliseconds in an int: a longer length is taken as unknown.
        QTest::newRow("endless segment")
            << QByteArray("#EXTM3U\n#EXTINF:2,\na.ts\n#EXTINF:inf,\nb.ts\n#EXT-X-ENDLIST\n")
            << "http://h/v/list.m3u8" << false << 2.0;
        QTest::newRow("past 24.8 days")
            << QByteArray("#EXTM3U\n#EXTINF:1000000,\na.ts\n#EXTINF:1000000,\nb.ts\n#EXTINF:200000,\nc.ts\n"
                          "#EXT-X-ENDLIST\n")
            << "http://h/v/list.m3u8" << false << 2200000.0;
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
        const QByteArray streams = "#EXT-X-STREAM-INF:BANDWIDTH=1,AUDIO=\"aud\"\nlow/index.m3u8\n"
                                   "#EXT-X-STREAM-INF:BANDWIDTH=2\nhigh/index.m3u8\n";
        QTest::newRow("no sound of its own") << QByteArray("#EXTM3U\n" + streams) << QString();
        QTest::newRow("as ffmpeg writes it") << QByteArray(
            "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"a_1\","
            "DEFAULT=YES,URI=\"a/1.m3u8\"\n"
            + streams) << "https://h/show/a/1.m3u8";
        QTest::newRow("the default of two") << QByteArray(
            "#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"en\",URI=\"en.m3u8\"\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"zh, 中文\",DEFAULT=YES,URI=\"zh.m3u8\"\n"
            + streams) << "https://h/show/zh.m3u8";
        QTest::newRow("first without a default") << QByteArray(
            "#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"en\",URI=\"en.m3u8\"\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"fr\",URI=\"fr.m3u8\"\n"
            + streams) << "https://h/show/en.m3u8";
        QTest::newRow("sound in the stream") << QByteArray(
            "#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"en\",DEFAULT=YES\n" + streams)
                                             << QString();
        QTest::newRow("another group") << QByteArray(
            "#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"other\",NAME=\"en\",URI=\"en.m3u8\"\n" + streams)
                                       << QString();
        QTest::newRow("subtitles are no sound") << QByteArray(
            "#EXTM3U\n#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"aud\",NAME=\"en\",URI=\"en.m3u8\"\n" + streams)
                                                << QString();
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
        QVERIFY(!list.isComplete());
        QCOMPARE(list.variant(), QUrl("https://h/show/low/index.m3u8"));
        QCOMPARE(list.audio(), QUrl(audio));
    }

    // A later start keeps what the segments need: their key, their map, explicit ranges and the
    // sequence number the key's IV comes from; every address is absolute.
    void startsAtTheSegmentThatHoldsTheTime()
    {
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
        QCOMPARE(list.segmentAt(0), 0);
        QCOMPARE(list.segmentAt(3.9), 1);
        QCOMPARE(list.segmentAt(4.0), 2);
        QCOMPARE(list.segmentAt(99), 2);
        QCOMPARE(list.segmentStart(2), 4.0);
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
        QCOMPARE(list.from(1, 2), list.from(1));
        const QString whole = QString::fromUtf8(list.from(0));
        QVERIFY(whole.contains("#EXT-X-MEDIA-SEQUENCE:7\n#EXT-X-MAP:URI=\"http://h/v/init.mp4\"\n"
                               "#EXT-X-KEY:METHOD=AES-128,URI=\"http://h/keys/1\"\n#EXTINF:2,\n"
                               "#EXT-X-BYTERANGE:100@0\nhttp://h/v/all.ts\n"));
    }

    void onlyPlaylistAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("playlist");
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
};

QTEST_GUILESS_MAIN(tst_hls_playlist)
#include "tst_hls_playlist.moc"
