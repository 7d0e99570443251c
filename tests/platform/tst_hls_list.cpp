/*
 * Drives the HLS list reader and the media sniffer through data-driven tests. Each list row is
 * parsed against one fixed base address and turned into compact text by describe, so a whole
 * reading is compared as one string. Refused rows compare the error text instead. Rewriting and
 * cutting hand every address to a callback with its kind and a per-kind index, then compare the
 * bytes that come back. Sniffing rows give leading bytes and a flag saying whether more will
 * arrive, then check that shorter prefixes never reach the opposite verdict.
 */
#include "media/KSHlsList.h"
#include "media/KSMediaSniff.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

// An HLS list is read as its text says (segments, runs between discontinuities, ranges, keys,
// maps, variants, renditions) and given back with only its addresses replaced; what a site
// answers for a segment is told media or not from its first bytes.

namespace {

const QUrl address(QStringLiteral("https://s.example/v/list.m3u8"));

QString encoded(const QUrl& url)
{
    return QString::fromLatin1(url.toEncoded());
}

// Builds the expected-text form. First comes a header line, "media <length> s[, ended] from <media
// sequence>" or "master". Then there is one line per segment, variant and rendition in list order,
// all joined with newlines.
QString describe(const KSHlsList& list)
{
    QStringList lines;
    if (list.kind() == KSHlsList::Kind::Media) {
        lines << QStringLiteral("media %1 s%2 from %3")
                     .arg(list.length())
                     .arg(list.ended() ? ", ended" : "")
                     .arg(list.mediaSequence());
    } else {
        lines << QStringLiteral("master");
    }
    for (const KSHlsSegment& s : list.segments()) {
        QString line = QStringLiteral("%1 %2 s at %3 run %4")
                           .arg(encoded(s.url))
                           .arg(s.duration)
                           .arg(s.start)
                           .arg(s.run);
        // A negative length or offset means the segment has no byte range. The pair is printed as
        // length@offset when either part is set, for example bytes 500@1000.
        if (s.rangeLength >= 0 || s.rangeOffset >= 0)
            line += QStringLiteral(" bytes %1@%2").arg(s.rangeLength).arg(s.rangeOffset);
        if (s.encrypted)
            line += QStringLiteral(" encrypted");
        if (!s.map.isEmpty())
            line += QStringLiteral(" map ") + encoded(s.map);
        lines << line;
    }
    for (const KSHlsVariant& v : list.variants())
        lines << QStringLiteral("variant %1 %2 audio %3")
                     .arg(encoded(v.url))
                     .arg(v.bandwidth)
                     .arg(QString::fromLatin1(v.audioGroup));
    for (const KSHlsRendition& r : list.renditions()) {
        lines << QStringLiteral("rendition %1 %2 %3%4")
                     .arg(encoded(r.url), QString::fromLatin1(r.type), QString::fromLatin1(r.groupId))
                     .arg(r.isDefault ? " default" : "");
    }
    return lines.join(QLatin1Char('\n'));
}

// Reads a file from the video fixtures directory and gives an empty array when it cannot be
// opened. listsReadAsTheySay refuses empty text, so a missing fixture fails there instead of being
// read as a broken list.
QByteArray fixture(const QString& name)
{
    QFile file(QStringLiteral(KESTRELLE_FIXTURES_DIR "/sites/video/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray repeated(const QByteArray& bytes, int times)
{
    QByteArray out;
    for (int i = 0; i < times; ++i)
        out += bytes;
    return out;
}

// An elementary audio stream of two frames: a header, then zeros to the frame's length.
QByteArray twoFrames(const QByteArray& header, int length)
{
    // length must be at least the header's size. Repeating the frame puts a second header exactly
    // length bytes after the first, which the sniffing rows use to tell frames that follow each
    // other from stray bytes.
    const QByteArray frame = header + QByteArray(length - header.size(), '\0');
    return frame + frame;
}

} // namespace

// Registers the verdict enum with the meta-type system so it can be a QTest data column.
Q_DECLARE_METATYPE(KSMediaSniff::Verdict)

class tst_hls_list : public QObject {
    Q_OBJECT

private slots:
    void listsReadAsTheySay_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("read");

        QTest::newRow("master with an audio rendition")
            << fixture(QStringLiteral("tsplit.m3u8"))
            << "master\n"
               "variant https://s.example/v/tsplit0.m3u8 26400 audio group_aud\n"
               "variant https://s.example/v/tsplit1.m3u8 26400 audio group_aud\n"
               "rendition https://s.example/v/tsplit1.m3u8 AUDIO group_aud default";
        // Only entries with a URI show up. The closed-captions rendition has none and is left out,
        // and the I-frame stream and the session key are neither variants nor renditions. The
        // variant's absolute address on another host is kept as written, and DEFAULT=YES marks the
        // subtitles rendition.
        QTest::newRow("master with renditions without URI, I-frames and a session key")
            << QByteArray(
                   "#EXTM3U\n"
                   "#EXT-X-SESSION-KEY:METHOD=AES-128,URI=\"/keys/s.key\"\n"
                   "#EXT-X-MEDIA:TYPE=CLOSED-CAPTIONS,GROUP-ID=\"cc\",NAME=\"en\",INSTREAM-ID=\"CC1\"\n"
                   "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aac\",NAME=\"en, main\",DEFAULT=NO,URI=\"a/en.m3u8\"\n"
                   "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",NAME=\"fr\",DEFAULT=YES,URI=\"s/fr.m3u8\"\n"
                   "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=9000,URI=\"iframes.m3u8\"\n"
                   "#EXT-X-STREAM-INF:BANDWIDTH=1280000,CODECS=\"avc1.4d401f,mp4a.40.2\",AUDIO=\"aac\"\n"
                   "http://other.example/720.m3u8\n")
            << "master\n"
               "variant http://other.example/720.m3u8 1280000 audio aac\n"
               "rendition https://s.example/v/a/en.m3u8 AUDIO aac\n"
               "rendition https://s.example/v/s/fr.m3u8 SUBTITLES subs default";
        // Segment starts add up the durations before them (0, 4, 8 and so on), and every segment
        // after the discontinuity is in run 1.
        QTest::newRow("media with a discontinuity") << fixture(QStringLiteral("tdisc.m3u8"))
                                                    << "media 30 s, ended from 0\n"
                                                       "https://s.example/v/ticks0.ts 4 s at 0 run 0\n"
                                                       "https://s.example/v/ticks1.ts 4 s at 4 run 0\n"
                                                       "https://s.example/v/tdisc-0.ts 4 s at 8 run 1\n"
                                                       "https://s.example/v/tdisc-1.ts 4 s at 12 run 1\n"
                                                       "https://s.example/v/tdisc-2.ts 4 s at 16 run 1\n"
                                                       "https://s.example/v/tdisc-3.ts 4 s at 20 run 1\n"
                                                       "https://s.example/v/tdisc-4.ts 4 s at 24 run 1\n"
                                                       "https://s.example/v/tdisc-5.ts 2 s at 28 run 1";
        // Each discontinuity adds one to the run, so two in a row skip run 1: a is in run 0, b and
        // c in run 2, d in run 3. Starts accumulate as 0, 10, 12.5 and 13 for a length of 14 s.
        // The media sequence 7 comes from its tag, and with no end tag the header has no ",
        // ended".
        QTest::newRow("each discontinuity counts, even two in a row")
            << QByteArray("#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:7\n#EXTINF:10,\na.ts\n#EXT-X-DISCONTINUITY\n"
                          "#EXT-X-DISCONTINUITY\n#EXTINF:2.5,\nb.ts\n#EXTINF:0.5,\nc.ts\n"
                          "#EXT-X-DISCONTINUITY\n#EXTINF:1,\nd.ts\n")
            << "media 14 s from 7\n"
               "https://s.example/v/a.ts 10 s at 0 run 0\n"
               "https://s.example/v/b.ts 2.5 s at 10 run 2\n"
               "https://s.example/v/c.ts 0.5 s at 12.5 run 2\n"
               "https://s.example/v/d.ts 1 s at 13 run 3";
        // A range without an offset starts right after the previous range of the same address, not
        // of the previous segment. all.ts gets 1000@0, then 500 at 1000, and its later 200 at 1500
        // even though other.ts came between. The first other.ts starts at 0, and whole.ts has no
        // range at all.
        QTest::newRow("byte ranges follow the previous range of the same address")
            << QByteArray(
                   "#EXTM3U\n#EXTINF:1,\n#EXT-X-BYTERANGE:1000@0\nall.ts\n#EXT-X-BYTERANGE:500\n#EXTINF:1,\n"
                   "all.ts\n#EXTINF:1,\n#EXT-X-BYTERANGE:300\nother.ts\n#EXTINF:1,\n#EXT-X-BYTERANGE:"
                   "200\nall.ts\n"
                   "#EXTINF:1,\n#EXT-X-BYTERANGE:50@9000\nother.ts\n#EXTINF:1,\nwhole.ts\n#EXT-X-ENDLIST\n")
            << "media 6 s, ended from 0\n"
               "https://s.example/v/all.ts 1 s at 0 run 0 bytes 1000@0\n"
               "https://s.example/v/all.ts 1 s at 1 run 0 bytes 500@1000\n"
               "https://s.example/v/other.ts 1 s at 2 run 0 bytes 300@0\n"
               "https://s.example/v/all.ts 1 s at 3 run 0 bytes 200@1500\n"
               "https://s.example/v/other.ts 1 s at 4 run 0 bytes 50@9000\n"
               "https://s.example/v/whole.ts 1 s at 5 run 0";
        // A key stays in force until METHOD=NONE: b and c are encrypted, d is not, e is under the
        // SAMPLE-AES key that followed the NONE, and the last NONE clears it for f. A map applies
        // to every later segment, and the leading slash in /init2.mp4 resolves from the host's
        // root.
        QTest::newRow("keys and maps in force")
            << QByteArray(
                   "#EXTM3U\n#EXT-X-MAP:URI=\"init.mp4\",BYTERANGE=\"720@0\"\n#EXTINF:4,\na.m4s\n"
                   "#EXT-X-KEY:METHOD=AES-128,URI=\"k1.key\",IV=0x1\n#EXTINF:4,\nb.m4s\n#EXTINF:4,\nc.m4s\n"
                   "#EXT-X-KEY:METHOD=NONE\n#EXTINF:4,\nd.m4s\n"
                   "#EXT-X-KEY:METHOD=NONE\n"
                   "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://"
                   "x\",KEYFORMAT=\"com.apple.streamingkeydelivery\"\n"
                   "#EXT-X-MAP:URI=\"/"
                   "init2.mp4\"\n#EXTINF:4,\ne.m4s\n#EXT-X-KEY:METHOD=NONE\n#EXTINF:4,\nf.m4s\n")
            << "media 24 s from 0\n"
               "https://s.example/v/a.m4s 4 s at 0 run 0 map https://s.example/v/init.mp4\n"
               "https://s.example/v/b.m4s 4 s at 4 run 0 encrypted map https://s.example/v/init.mp4\n"
               "https://s.example/v/c.m4s 4 s at 8 run 0 encrypted map https://s.example/v/init.mp4\n"
               "https://s.example/v/d.m4s 4 s at 12 run 0 map https://s.example/v/init.mp4\n"
               "https://s.example/v/e.m4s 4 s at 16 run 0 encrypted map https://s.example/init2.mp4\n"
               "https://s.example/v/f.m4s 4 s at 20 run 0 map https://s.example/init2.mp4";
        // The reader skips the byte-order mark and leading blank lines, and accepts a space after
        // #EXTM3U, a duration with no comma and a title containing commas. The address line is
        // trimmed, its inner space is percent-encoded, and a comma in a query string is kept.
        QTest::newRow("CRLF, a BOM and blank space first, titles with commas")
            << QByteArray("\xEF\xBB\xBF\r\n  \r\n#EXTM3U \r\n#EXTINF:2.5,title, with comma\r\n seg 1.ts \r\n"
                          "\r\n#EXTINF:7\r\nhttps://cdn.example/x/seg2.ts?token=a,b\r\n#EXT-X-ENDLIST\r\n")
            << "media 9.5 s, ended from 0\n"
               "https://s.example/v/seg%201.ts 2.5 s at 0 run 0\n"
               "https://cdn.example/x/seg2.ts?token=a,b 7 s at 2.5 run 0";
        // The player's own reader ends a line at a lone CR too.
        QTest::newRow("lone CRs end lines")
            << QByteArray("#EXTM3U\r#EXTINF:1,\rhttp://other.example/a.ts\r#EXTINF:1,\rb.ts")
            << "media 2 s from 0\n"
               "http://other.example/a.ts 1 s at 0 run 0\n"
               "https://s.example/v/b.ts 1 s at 1 run 0";
        // The parser keeps non-http schemes rather than refusing them. A protocol-relative address
        // takes the list's https scheme, and the one key applies to both segments.
        QTest::newRow("addresses of other schemes are kept for the relay to refuse")
            << QByteArray("#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"file:///etc/key\"\n#EXTINF:1,\nfile:///"
                          "etc/passwd\n"
                          "#EXTINF:1,\n//third.example/p.ts\n")
            << "media 2 s from 0\n"
               "file:///etc/passwd 1 s at 0 run 0 encrypted\n"
               "https://third.example/p.ts 1 s at 1 run 0 encrypted";
        // A list with header tags but no segments reads as an empty media list, not an error.
        QTest::newRow("a list with no segments yet")
            << QByteArray("#EXTM3U\n#EXT-X-TARGETDURATION:4\n") << "media 0 s from 0";
    }

    // parse returns an optional and writes the reason to error when it refuses; the list keeps the
    // address it was read against.
    void listsReadAsTheySay()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, read);
        QVERIFY(!text.isEmpty());
        QString error;
        const std::optional<KSHlsList> list = KSHlsList::parse(text, address, &error);
        QVERIFY2(list, qPrintable(error));
        QCOMPARE(describe(*list), read);
        QCOMPARE(list->address(), address);
    }

    // The first non-blank line, after an optional byte-order mark, must be exactly #EXTM3U. HTML
    // or JSON that merely contains the tag, text before it, or a longer tag like #EXTM3U8 are all
    // refused with the same message, as is a NUL byte anywhere.
    void brokenListsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        const QString notList = QStringLiteral("not a playlist");
        QTest::newRow("empty") << QByteArray() << notList;
        QTest::newRow("a BOM and blank space alone") << QByteArray("\xEF\xBB\xBF \n\n") << notList;
        QTest::newRow("an HTML page")
            << QByteArray("<!DOCTYPE html><html><body>#EXTM3U</body></html>") << notList;
        QTest::newRow("JSON") << QByteArray("{\"error\":\"#EXTM3U\"}") << notList;
        QTest::newRow("text before #EXTM3U") << QByteArray("hello\n#EXTM3U\n") << notList;
        QTest::newRow("more on the first line") << QByteArray("#EXTM3U8\n#EXTINF:1,\na.ts\n") << notList;
        QTest::newRow("a NUL byte") << QByteArray("#EXTM3U\n#EXTINF:1,\na.ts") + '\0' + "http://x/b.ts\n"
                                    << notList;
        for (const char* duration :
            { "-1", "nan", "inf", "1e3", "86400.5", "", "0x10", "10 tvg-id=\"x\"", "+4" }) {
            QTest::newRow(qPrintable(QStringLiteral("#EXTINF:%1").arg(QLatin1String(duration))))
                << QByteArray("#EXTM3U\n#EXTINF:1,\na.ts\n#EXTINF:") + duration + ",\nb.ts\n"
                << QStringLiteral("line 4: a broken #EXTINF duration");
        }
        QTest::newRow("an address no tag announces")
            << QByteArray("#EXTM3U\n#EXTINF:1,\na.ts\nb.ts\n")
            << QStringLiteral("line 4: an address no #EXTINF or #EXT-X-STREAM-INF announces");
        // A list is either master or media; mixing both gives an error with no line number.
        QTest::newRow("variants and segments in one list")
            << QByteArray("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nv.m3u8\n#EXTINF:1,\na.ts\n")
            << QStringLiteral("variants and segments in one list");
        QTest::newRow("a byte range in words")
            << QByteArray("#EXTM3U\n#EXT-X-BYTERANGE:ten@0\n#EXTINF:1,\na.ts\n")
            << QStringLiteral("line 2: a broken #EXT-X-BYTERANGE");
        // The offset does not fit in 64 bits, so the range is refused rather than wrapped.
        QTest::newRow("a byte range past 64 bits")
            << QByteArray("#EXTM3U\n#EXT-X-BYTERANGE:1@99999999999999999999\n#EXTINF:1,\na.ts\n")
            << QStringLiteral("line 2: a broken #EXT-X-BYTERANGE");
        QTest::newRow("a media sequence in words")
            << QByteArray("#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:first\n")
            << QStringLiteral("line 2: a broken #EXT-X-MEDIA-SEQUENCE");
        // The header plus 8 MiB of newlines is 8 bytes over the size limit, which is checked
        // before any line is read.
        QTest::newRow("over 8 MiB") << QByteArray("#EXTM3U\n") + QByteArray(8 * 1024 * 1024, '\n')
                                    << QStringLiteral("too large");
        QTest::newRow("over 100000 segments")
            << QByteArray("#EXTM3U\n") + repeated("#EXTINF:1,\na.ts\n", 100001)
            << QStringLiteral("line 200003: more than 100000 addresses of one kind");
        // Variants are counted apart from segments but under the same limit, hence the same line
        // number.
        QTest::newRow("over 100000 variants")
            << QByteArray("#EXTM3U\n") + repeated("#EXT-X-STREAM-INF:BANDWIDTH=1\nv.m3u8\n", 100001)
            << QStringLiteral("line 200003: more than 100000 addresses of one kind");
    }

    // Parsing without an error pointer must refuse the same text.
    void brokenListsAreRefused()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        QString why;
        QVERIFY(!KSHlsList::parse(text, address, &why));
        QCOMPARE(why, error);
        QVERIFY(!KSHlsList::parse(text, address));
    }

    // Tries the largest accepted inputs: exactly 100000 segments and exactly 8 MiB. Mapping every
    // address back to a.ts must reproduce the input byte for byte. The elapsed time is only
    // logged, not checked.
    void theLimitsThemselvesAreRead()
    {
        const QByteArray segments = QByteArray("#EXTM3U\n") + repeated("#EXTINF:1,\na.ts\n", 100000);
        QElapsedTimer clock;
        clock.start();
        const std::optional<KSHlsList> list = KSHlsList::parse(segments, address);
        QVERIFY(list);
        QCOMPARE(list->segments().size(), 100000);
        QCOMPARE(list->length(), 100000.0);
        QCOMPARE(
            list->rewritten([](const QUrl&, KSHlsUriKind, int) { return QByteArray("a.ts"); }), segments);
        qInfo() << "100000 segments read and rewritten in" << clock.elapsed() << "ms";

        QByteArray largest = QByteArray("#EXTM3U\n#EXTINF:1,\na.ts\n");
        // Pads with newlines so the whole array is exactly 8 MiB, the largest size parse accepts.
        largest += QByteArray(8 * 1024 * 1024 - largest.size(), '\n');
        QVERIFY(KSHlsList::parse(largest, address));

        // Tags whose attributes never come: each line is read on its own, so this ends.
        QByteArray bare("#EXTM3U\n");
        // Each line is 22 bytes, so the lines fill 8 MiB up to less than one line's worth. The
        // attribute names carry no '=', so no URI value is found and the rewritten output equals
        // the input unchanged.
        bare += repeated("#EXT-X-KEY:METHOD,URI\n", (8 * 1024 * 1024 - bare.size()) / 22);
        const std::optional<KSHlsList> keys = KSHlsList::parse(bare, address);
        QVERIFY(keys);
        QCOMPARE(keys->rewritten([](const QUrl&, KSHlsUriKind, int) { return QByteArray(); }), bare);
    }

    void onlyTheAddressesAreRewritten_data()
    {
        QTest::addColumn<QByteArray>("text");
        // What the map returns: %k becomes the kind's letter, %i the index.
        QTest::addColumn<QByteArray>("replacement");
        QTest::addColumn<QByteArray>("rewritten");
        // Each URI as the map was given it: kind letter, index, address.
        QTest::addColumn<QStringList>("uris");

        // Only URI attributes of known tags and address lines are replaced. A comment and an
        // unknown tag keep theirs, the closed-captions rendition has no URI to give, and every
        // other byte stays in place. Indices count per kind, so the two variants are V0 and V1,
        // and the map is called in the order the addresses appear.
        QTest::newRow("master")
            << QByteArray(
                   "#EXTM3U\n"
                   "#EXT-X-SESSION-KEY:METHOD=AES-128,URI=\"/keys/s.key\"\n"
                   "#EXT-X-MEDIA:TYPE=CLOSED-CAPTIONS,GROUP-ID=\"cc\",NAME=\"en\",INSTREAM-ID=\"CC1\"\n"
                   "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aac\",NAME=\"en, main\",URI=\"a/en.m3u8\",DEFAULT=NO\n"
                   "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=9000,URI=\"iframes.m3u8\"\n"
                   "#EXT-X-STREAM-INF:BANDWIDTH=1280000,CODECS=\"avc1.4d401f,mp4a.40.2\",AUDIO=\"aac\"\n"
                   "http://other.example/720.m3u8\n"
                   "# a comment, URI=\"c.m3u8\"\n"
                   "#EXT-X-UNKNOWN:URI=\"u.m3u8\"\n"
                   "#EXT-X-STREAM-INF:BANDWIDTH=640000,AUDIO=\"aac\"\n"
                   "360.m3u8")
            << QByteArray("http://127.0.0.1:1/%k%i")
            << QByteArray(
                   "#EXTM3U\n"
                   "#EXT-X-SESSION-KEY:METHOD=AES-128,URI=\"http://127.0.0.1:1/K0\"\n"
                   "#EXT-X-MEDIA:TYPE=CLOSED-CAPTIONS,GROUP-ID=\"cc\",NAME=\"en\",INSTREAM-ID=\"CC1\"\n"
                   "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aac\",NAME=\"en, "
                   "main\",URI=\"http://127.0.0.1:1/R0\",DEFAULT=NO\n"
                   "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=9000,URI=\"http://127.0.0.1:1/I0\"\n"
                   "#EXT-X-STREAM-INF:BANDWIDTH=1280000,CODECS=\"avc1.4d401f,mp4a.40.2\",AUDIO=\"aac\"\n"
                   "http://127.0.0.1:1/V0\n"
                   "# a comment, URI=\"c.m3u8\"\n"
                   "#EXT-X-UNKNOWN:URI=\"u.m3u8\"\n"
                   "#EXT-X-STREAM-INF:BANDWIDTH=640000,AUDIO=\"aac\"\n"
                   "http://127.0.0.1:1/V1")
            << QStringList { "K 0 https://s.example/keys/s.key", "R 0 https://s.example/v/a/en.m3u8",
                   "I 0 https://s.example/v/iframes.m3u8", "V 0 http://other.example/720.m3u8",
                   "V 1 https://s.example/v/360.m3u8" };
        // Line endings, the byte-order mark, unrelated tags and titles come through untouched. The
        // address line loses its leading spaces but keeps the trailing tab, and a comma inside a
        // quoted URI belongs to the value.
        QTest::newRow("media with CRLF, a BOM, blank space and tags of every kind")
            << QByteArray("\xEF\xBB\xBF\r\n#EXTM3U\r\n#EXT-X-VERSION:7\r\n#EXT-X-MAP:URI=\"init.mp4\","
                          "BYTERANGE=\"720@0\"\r\n"
                          "#EXT-X-KEY:METHOD=AES-128,URI=\"k,1.key\",IV=0x1\r\n#EXTINF:4.0,a title\r\n"
                          "#EXT-X-PROGRAM-DATE-TIME:2024-01-01T00:00:00Z\r\n  a.m4s\t\r\n\r\n"
                          "#EXT-X-DISCONTINUITY\r\n#EXT-X-KEY:METHOD=NONE\r\n#EXTINF:4,\r\nb.m4s\r\n#EXT-X-"
                          "ENDLIST\r\n")
            << QByteArray("/%k%i")
            << QByteArray("\xEF\xBB\xBF\r\n#EXTM3U\r\n#EXT-X-VERSION:7\r\n#EXT-X-MAP:URI=\"/"
                          "M0\",BYTERANGE=\"720@0\"\r\n"
                          "#EXT-X-KEY:METHOD=AES-128,URI=\"/K0\",IV=0x1\r\n#EXTINF:4.0,a title\r\n"
                          "#EXT-X-PROGRAM-DATE-TIME:2024-01-01T00:00:00Z\r\n/S0\t\r\n\r\n"
                          "#EXT-X-DISCONTINUITY\r\n#EXT-X-KEY:METHOD=NONE\r\n#EXTINF:4,\r\n/"
                          "S1\r\n#EXT-X-ENDLIST\r\n")
            << QStringList { "M 0 https://s.example/v/init.mp4", "K 0 https://s.example/v/k,1.key",
                   "S 0 https://s.example/v/a.m4s", "S 1 https://s.example/v/b.m4s" };
        // The player splits attributes this way too: every URI it could take is replaced.
        QTest::newRow("bare values, repeated URIs and escaped quotes")
            << QByteArray("#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=k.key IV=0x1\n"
                          "#EXT-X-MAP:URI=\"a.mp4\",URI=\"b.mp4\"\n"
                          "#EXT-X-KEY:METHOD=AES-128,URI=\"x\\\",URI=\\\"http://evil.example/"
                          "k\"\n#EXTINF:1,\ns.ts\n")
            << QByteArray("r/%k%i")
            << QByteArray("#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=r/K0 IV=0x1\n"
                          "#EXT-X-MAP:URI=\"r/M0\",URI=\"r/M1\"\n"
                          "#EXT-X-KEY:METHOD=AES-128,URI=\"r/K1\"\n#EXTINF:1,\nr/S0\n")
            << QStringList { "K 0 https://s.example/v/k.key", "M 0 https://s.example/v/a.mp4",
                   "M 1 https://s.example/v/b.mp4",
                   "K 1 https://s.example/v/x%5C%22,URI=%5C%22http://evil.example/k",
                   "S 0 https://s.example/v/s.ts" };
        // Characters from the map that could end the value are percent-encoded, and which ones
        // depends on where the value goes. Inside quotes the quote and CR LF are escaped while
        // comma and space stay; an unquoted attribute also escapes comma and space; a segment line
        // escapes only CR LF.
        QTest::newRow("what the map returns cannot add lines or attributes")
            << QByteArray(
                   "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\"\n#EXT-X-MAP:URI=m\n#EXTINF:1,\ns.ts\n")
            << QByteArray("a\"b,c d\r\n#EXT-X-ENDLIST")
            << QByteArray("#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"a%22b,c d%0D%0A#EXT-X-ENDLIST\"\n"
                          "#EXT-X-MAP:URI=a%22b%2Cc%20d%0D%0A#EXT-X-ENDLIST\n#EXTINF:1,\n"
                          "a\"b,c d%0D%0A#EXT-X-ENDLIST\n")
            << QStringList { "K 0 https://s.example/v/k", "M 0 https://s.example/v/m",
                   "S 0 https://s.example/v/s.ts" };
    }

    void onlyTheAddressesAreRewritten()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, replacement);
        QFETCH(QByteArray, rewritten);
        QFETCH(QStringList, uris);
        QString error;
        const std::optional<KSHlsList> list = KSHlsList::parse(text, address, &error);
        QVERIFY2(list, qPrintable(error));
        QStringList given;
        const QByteArray out = list->rewritten([&](const QUrl& uri, KSHlsUriKind kind, int index) {
            // Letters are picked by the kind's integer value, so this string follows the order of
            // the enum.
            static const char letters[] = "SKMVRI";
            const char letter = letters[int(kind)];
            given << QStringLiteral("%1 %2 %3").arg(QLatin1Char(letter)).arg(index).arg(encoded(uri));
            // The index finds the same address in the lists the relay reads.
            if (kind == KSHlsUriKind::Segment)
                [&] { QCOMPARE(list->segments().value(index).url, uri); }();
            if (kind == KSHlsUriKind::Variant)
                [&] { QCOMPARE(list->variants().value(index).url, uri); }();
            if (kind == KSHlsUriKind::Rendition)
                [&] { QCOMPARE(list->renditions().value(index).url, uri); }();
            // For example, the template /%k%i gives /S1 for the second segment.
            return QByteArray(replacement)
                .replace("%k", QByteArray(1, letter))
                .replace("%i", QByteArray::number(index));
        });
        QCOMPARE(out, rewritten);
        QCOMPARE(given, uris);
    }

    // Cut at a place, a list begins with the segment playing there, under the init section and
    // in the run it is in; the runs after it still start with a discontinuity.
    void aListIsCutAtAPlace_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<QByteArray>("cut");
        // Every cut begins with version 7 and the target duration. Its media sequence is the
        // original 5 plus the index of the first kept segment, and VOD plus an end tag close it.
        const QByteArray head = "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:4\n";
        // Shared ending: a2, then the discontinuity and the second run under its own map, b0.
        // Durations are written with six decimals.
        const QByteArray tail = "#EXTINF:4.000000,\nr/S2\n#EXT-X-DISCONTINUITY\n#EXT-X-MAP:URI=\"r/M\"\n"
                                "#EXTINF:3.500000,\nr/S3\n#EXT-X-ENDLIST\n";
        // From 0 nothing is dropped: sequence 5 and all four segments.
        QTest::newRow("at the start") << 0.0
                                      << head
                + "#EXT-X-MEDIA-SEQUENCE:5\n#EXT-X-PLAYLIST-TYPE:VOD\n"
                  "#EXT-X-MAP:URI=\"r/M\"\n#EXTINF:4.000000,\nr/S0\n"
                  "#EXTINF:4.000000,\nr/S1\n"
                + tail;
        // 5.5 lies in a1, which spans 4 to 8, so a0 goes, the sequence becomes 6 and the map is
        // repeated ahead of a1. The map receives original indices, hence S1.
        QTest::newRow("inside a segment of the first run") << 5.5
                                                           << head
                + "#EXT-X-MEDIA-SEQUENCE:6\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXT-X-MAP:URI=\"r/M\"\n"
                  "#EXTINF:4.000000,\nr/S1\n"
                + tail;
        // 8.0 is exactly where a2 begins, so a2 is the first segment kept, not a1.
        QTest::newRow("where a segment begins") << 8.0
                                                << head
                + "#EXT-X-MEDIA-SEQUENCE:7\n#EXT-X-PLAYLIST-TYPE:VOD\n"
                  "#EXT-X-MAP:URI=\"r/M\"\n"
                + tail;
        // 13.0 lies in b0, which spans 12 to 15.5. b0 opens the cut, so no discontinuity precedes
        // it, and its map is the second run's.
        QTest::newRow("in the run after the discontinuity") << 13.0
                                                            << head
                + "#EXT-X-MEDIA-SEQUENCE:8\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXT-X-MAP:URI=\"r/M\"\n"
                  "#EXTINF:3.500000,\nr/S3\n#EXT-X-ENDLIST\n";
        // A place past the end keeps only the last segment, the same cut as for 13.0.
        QTest::newRow("past the end") << 99.0
                                      << head
                + "#EXT-X-MEDIA-SEQUENCE:8\n#EXT-X-PLAYLIST-TYPE:VOD\n"
                  "#EXT-X-MAP:URI=\"r/M\"\n#EXTINF:3.500000,\nr/S3\n"
                  "#EXT-X-ENDLIST\n";
    }
    void aListIsCutAtAPlace()
    {
        QFETCH(double, from);
        QFETCH(QByteArray, cut);
        const std::optional<KSHlsList> list = KSHlsList::parse(
            "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXT-X-MEDIA-SEQUENCE:5\n#EXT-X-MAP:URI=\"a.mp4\"\n"
            "#EXTINF:4,\na0.m4s\n#EXTINF:4,\na1.m4s\n#EXTINF:4,\na2.m4s\n#EXT-X-DISCONTINUITY\n"
            "#EXT-X-MAP:URI=\"b.mp4\"\n#EXTINF:3.5,\nb0.m4s\n#EXT-X-ENDLIST\n",
            address);
        QVERIFY(list);
        // segmentAt turns a time into a segment index, which cutFrom takes together with the
        // address map.
        const QByteArray out
            = list->cutFrom(list->segmentAt(from), [](const QUrl&, KSHlsUriKind kind, int index) {
                  return kind == KSHlsUriKind::Map ? QByteArray("r/M") : "r/S" + QByteArray::number(index);
              });
        QCOMPARE(out, cut);
        // What is left reads as a list of its own, as long as the segments it keeps.
        const std::optional<KSHlsList> again = KSHlsList::parse(out, address);
        QVERIFY(again && again->ended());
        // The cut's length is the total minus the start of the first kept segment: from 5.5 that
        // is 15.5 − 4 = 11.5.
        QCOMPARE(again->length(), list->length() - list->segments()[list->segmentAt(from)].start);
    }

    // final tells classify that no more bytes will come; without it, an unclear head may answer
    // NeedMore.
    void firstBytesTellMedia_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("final");
        QTest::addColumn<KSMediaSniff::Verdict>("verdict");
        using V = KSMediaSniff::Verdict;
        for (const char* name : { "ticks0.ts", "split1-0.ts", "clip.mp4", "tfmp4-init.mp4", "tfmp4-0.m4s" }) {
            const QByteArray bytes = fixture(QLatin1String(name));
            // Each fixture file is cut to 8192 bytes and marked final only if that is the whole
            // file.
            QTest::newRow(name) << bytes.left(8192) << (bytes.size() <= 8192) << V::Media;
        }
        const QByteArray ts = fixture(QStringLiteral("ticks0.ts"));
        // 376 bytes are two 188-byte transport packets, which is enough when nothing more will
        // come.
        QTest::newRow("two packets of a transport stream, all there is") << ts.left(376) << true << V::Media;
        // Under one packet, the answer waits while more is to come, and becomes not media once
        // final.
        QTest::newRow("less than a packet, more to come") << ts.left(100) << false << V::NeedMore;
        QTest::newRow("less than a packet, all there is") << ts.left(100) << true << V::NotMedia;
        // A stray byte after the first packet moves the next sync byte off the 188-byte step.
        QTest::newRow("a packet out of step")
            << ts.left(188) + "x" + ts.mid(188, 1000) << false << V::NotMedia;

        // MPEG-4 AAC LC, 44.1 kHz, stereo, 371-byte frames.
        const QByteArray adts = twoFrames(QByteArray("\xFF\xF1\x50\x80\x2E\x7F\xFC", 7), 371);
        QTest::newRow("ADTS AAC") << adts << false << V::Media;
        QTest::newRow("one ADTS frame, all there is") << adts.left(371) << true << V::Media;
        // Twenty zero bytes between frames put the second header away from where the first frame's
        // length says it should be.
        QTest::newRow("ADTS frames that do not follow each other")
            << adts.left(371) + QByteArray(20, '\0') + adts.left(371) << false << V::NotMedia;
        // MPEG-1 layer III, 128 kb/s, 44.1 kHz: 417 bytes.
        QTest::newRow("MP3 frames") << twoFrames(QByteArray("\xFF\xFB\x90\x64", 4), 417) << false << V::Media;
        // An ID3 tag header counts as media by itself.
        QTest::newRow("an ID3 tag") << QByteArray("ID3\x04\x00\x00\x00\x00\x01\x10", 10)
                + QByteArray(200, 'x')
                                    << false << V::Media;
        // The sniffer looks past the tag and finds ADTS frames right after its body.
        QTest::newRow("packed audio after an ID3 tag") << QByteArray("ID3\x04\x00\x00\x00\x00\x00\x3F", 10)
                + QByteArray(63, '\0') + adts << false << V::Media;
        // Three bytes match the start of an ID3 tag but not yet a full header.
        QTest::newRow("the start of an ID3 tag") << QByteArray("ID3") << false << V::NeedMore;
        // 48 kHz, 64 kb/s: 128 words.
        QTest::newRow("AC-3") << twoFrames(QByteArray("\x0B\x77\x12\x34\x08\x40", 6), 256) << false
                              << V::Media;
        // frmsiz 255: 256 words.
        QTest::newRow("E-AC-3") << twoFrames(QByteArray("\x0B\x77\x00\xFF\x3F\x80", 6), 512) << false
                                << V::Media;
        // A short container header is enough for WebM and FLV.
        QTest::newRow("WebM") << QByteArray("\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01", 9) << false << V::Media;
        QTest::newRow("FLV") << QByteArray("FLV\x01\x05\x00\x00\x00\x09", 9) << false << V::Media;

        const QByteArray page(
            "<!DOCTYPE html>\n<html><head><title>404</title></head><body>Not found</body></html>\n");
        QTest::newRow("an HTML page") << page << false << V::NotMedia;
        // A byte-order mark, blank space or blank lines before the markup do not hide it.
        QTest::newRow("an HTML page after a BOM and blank space")
            << "\xEF\xBB\xBF \r\n\t" + page << false << V::NotMedia;
        QTest::newRow("an HTML page after blank lines") << "\n\n\n\n\n\n\n\n" + page << false << V::NotMedia;
        QTest::newRow("XML") << QByteArray("<?xml version=\"1.0\"?><Error><Code>AccessDenied</Code></Error>")
                             << false << V::NotMedia;
        QTest::newRow("JSON") << QByteArray("{\"code\":403,\"msg\":\"forbidden\"}") << true << V::NotMedia;
        // An HLS list is text, not media.
        QTest::newRow("an HLS list") << fixture(QStringLiteral("ticks.m3u8")) << true << V::NotMedia;
        // 'G' is the transport stream sync byte 0x47, so this text starts like a packet, but it is
        // final and far shorter than one.
        QTest::newRow("a short text that starts like a packet")
            << QByteArray("Gateway Timeout") << true << V::NotMedia;
        QTest::newRow("nothing, more to come") << QByteArray() << false << V::NeedMore;
        // Empty input waits for more unless it is final, in which case it is not media.
        QTest::newRow("nothing at all") << QByteArray() << true << V::NotMedia;
        // The weaker signatures hold only when what follows them agrees.
        QRandomGenerator random(20240601);
        // The fixed seed keeps the noise, and so the rows, the same on every run; the 4096 bytes
        // are filled as 1024 32-bit words.
        QByteArray noise(4096, '\0');
        random.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        QTest::newRow("random bytes") << noise << false << V::NotMedia;
        // Each weaker signature, followed by noise, must still read as not media, because the
        // bytes after it do not agree.
        for (const QByteArray& start : { QByteArray("\x47"), QByteArray("\xFF\xFB\x90\x64"),
                 QByteArray("\xFF\xF1\x50\x80\x2E\x7F\xFC"), QByteArray("\x0B\x77\x12\x34\x08\x40"),
                 QByteArray("\0\0\0\x10"
                            "ftypisom\0\0\0\0",
                     16) }) {
            QTest::newRow(qPrintable("random bytes after " + start.toHex(' ')))
                << start + noise.left(4096 - start.size()) << false << V::NotMedia;
        }
    }

    // Checks the head as given, then its prefixes of 0, 3, 6 and more bytes, read as non-final.
    void firstBytesTellMedia()
    {
        QFETCH(QByteArray, head);
        QFETCH(bool, final);
        QFETCH(KSMediaSniff::Verdict, verdict);
        QCOMPARE(KSMediaSniff::classify(head, final), verdict);
        // Arriving a few bytes at a time, nothing is decided early, and never the other way.
        if (verdict == KSMediaSniff::Verdict::NeedMore)
            return;
        const auto other = verdict == KSMediaSniff::Verdict::Media ? KSMediaSniff::Verdict::NotMedia
                                                                   : KSMediaSniff::Verdict::Media;
        // Prefixes stop below the smaller of the head's size and headBytes, and the failing size
        // is printed.
        for (qsizetype size = 0; size < qMin(head.size(), KSMediaSniff::headBytes); size += 3)
            QVERIFY2(
                KSMediaSniff::classify(head.left(size), false) != other, qPrintable(QString::number(size)));
    }
};

// These tests create no GUI application.
QTEST_GUILESS_MAIN(tst_hls_list)
#include "tst_hls_list.moc"
