/*
 * Checks KSTsRetimer, which rewrites an MPEG transport stream so the clock fields it recognises
 * (PTS, DTS, PCR and OPCR) move by one shift modulo 2^33. A callback gives that shift, called once
 * with the stream's first PTS. Packet builds packets field by field, with putTimestamp and
 * putClock writing the values, and the results are compared byte for byte. Real fixture segments
 * are checked instead with clockFields, a separate parser that finds each clock field so every
 * other byte can be compared unchanged. feed returns what it can release, holding bytes until the
 * first PTS decides the shift or holdLimit is passed, and finish releases the rest.
 */
#include "media/KSTsRetimer.h"

#include <QFile>
#include <QTest>

// A transport stream's clock moves by one shift, decided from its first PTS, and nothing else in
// it changes, however the bytes arrive.

namespace {

// Timestamps and clock bases are 33-bit values, so shifted values are taken modulo this.
constexpr qint64 wrap = qint64(1) << 33;

// One 33-bit PES timestamp, with the 4-bit prefix and the marker bits written around it.
struct Timestamp {
    qint64 value = 0;
    int prefix = 0; // the 4 bits before it
    int markers = 1; // the value of its three marker bits
};

void putTimestamp(char* p, const Timestamp& t)
{
    // Only the low bit of markers is used, so the three marker bits are all 0 or all 1.
    const int m = t.markers & 1;
    // Byte 0 holds the prefix, value bits 32 to 30 and a marker; bytes 1 and 2 hold bits 29 to 15
    // and a marker; bytes 3 and 4 hold bits 14 to 0 and a marker.
    p[0] = char(t.prefix << 4 | ((t.value >> 30) & 7) << 1 | m);
    p[1] = char(t.value >> 22);
    p[2] = char(((t.value >> 15) & 0x7F) << 1 | m);
    p[3] = char(t.value >> 7);
    p[4] = char((t.value & 0x7F) << 1 | m);
}

// A PCR base with all six reserved bits set and an extension of 0x1A5.
void putClock(char* p, qint64 base)
{
    // Bytes 0 to 3 hold base bits 32 to 1.
    p[0] = char(base >> 25);
    p[1] = char(base >> 17);
    p[2] = char(base >> 9);
    p[3] = char(base >> 1);
    // Base bit 0 goes to the top of byte 4, 0x7E sets the six reserved bits, and the low 1 is the
    // extension's top bit. With 0xA5 in the next byte, the 9-bit extension is 0x100 | 0xA5 =
    // 0x1A5.
    p[4] = char((base & 1) << 7 | 0x7E | 1);
    p[5] = char(0xA5);
}

// One 188-byte packet, built field by field.
struct Packet {
    // By default the packet starts a PES packet with stream id 0xE0 on PID 0x100. Each builder
    // method sets one field and returns *this so calls chain.
    int pid = 0x100;
    bool start = true;
    bool scrambled = false;
    std::optional<qint64> pcr, opcr;
    int adaptationLength = -1; // -1: only what the clocks need
    bool payload = true;
    uchar streamId = 0xE0;
    std::optional<Timestamp> pts, dts;
    int headerDataLength = -1; // -1: what the timestamps take

    Packet& on(int id) { return pid = id, *this; }
    Packet& continuing() { return start = false, *this; }
    Packet& scrambledPayload() { return scrambled = true, *this; }
    Packet& withPcr(qint64 base) { return pcr = base, *this; }
    Packet& withOpcr(qint64 base) { return opcr = base, *this; }
    Packet& adaptation(int length) { return adaptationLength = length, *this; }
    Packet& noPayload() { return payload = false, *this; }
    Packet& stream(uchar id) { return streamId = id, *this; }
    Packet& withPts(Timestamp t) { return pts = t, *this; }
    Packet& withDts(Timestamp t) { return dts = t, *this; }
    Packet& headerLength(int length) { return headerDataLength = length, *this; }

    QByteArray bytes() const
    {
        // Every byte starts as 0xFF, so whatever is not written stays as stuffing.
        QByteArray bytes(188, char(0xFF));
        bytes[0] = 0x47;
        // 0x40 marks the start of a PES packet, and the top 5 PID bits follow it.
        bytes[1] = char((start ? 0x40 : 0) | (pid >> 8));
        bytes[2] = char(pid & 0xFF);
        // An adaptation field is written when a clock is asked for, a length is forced or there is
        // no payload.
        const bool adapted = pcr || opcr || adaptationLength >= 0 || !payload;
        // The continuity counter is always 7.
        bytes[3] = char((scrambled ? 0x80 : 0) | (adapted ? 0x20 : 0) | (payload ? 0x10 : 0) | 7);
        int at = 4;
        if (adapted) {
            const int needed = 1 + (pcr ? 6 : 0) + (opcr ? 6 : 0);
            // With a payload, the length covers the flags byte plus 6 per clock, so a PCR alone
            // gives 7. Without a payload, 183 fills the packet: 4 + 1 + 183 = 188.
            const int length = adaptationLength >= 0 ? adaptationLength : (payload ? needed : 183);
            bytes[4] = char(length);
            // A length of 0 has no flags byte.
            if (length > 0) {
                bytes[5] = char((pcr ? 0x10 : 0) | (opcr ? 0x08 : 0));
                int clock = 6;
                if (pcr) {
                    putClock(bytes.data() + clock, *pcr);
                    clock += 6;
                }
                if (opcr)
                    putClock(bytes.data() + clock, *opcr);
            }
            at = 5 + length;
        }
        // A forced length can leave no room for a payload, and then the packet ends here.
        if (!payload || at >= 188)
            return bytes;
        // The PES header is the start code, the stream id, a zero packet length, a fixed flags
        // byte, the PTS/DTS flags and the header data length, followed by the stamps.
        QByteArray pes("\x00\x00\x01", 3);
        pes += char(streamId);
        pes += QByteArray("\x00\x00", 2);
        pes += char(0x84);
        pes += char((pts ? 0x80 : 0) | (dts ? 0x40 : 0));
        const int stamps = (pts ? 5 : 0) + (dts ? 5 : 0);
        // An explicit header length may disagree with the flags, which is how the short-header row
        // is built.
        pes += char(headerDataLength >= 0 ? headerDataLength : stamps);
        QByteArray fields(10, 0);
        if (pts)
            putTimestamp(fields.data(), *pts);
        if (dts)
            putTimestamp(fields.data() + 5, *dts);
        pes += fields.left(stamps);
        pes += QByteArray(188, 'v');
        // The PES is cut at the packet's end: adaptation(172) puts the payload at 177, so only 11
        // bytes fit, the 9-byte header and 2 bytes of the PTS.
        bytes.replace(at, 188 - at, pes.left(188 - at));
        return bytes;
    }
};

// The prefixes follow MPEG: 0x2 for a PTS alone, 0x3 for a PTS followed by a DTS, 0x1 for that
// DTS.
Timestamp pts(qint64 value, int markers = 1)
{
    return { value, 0x2, markers };
}
Timestamp ptsBeforeDts(qint64 value)
{
    return { value, 0x3, 1 };
}
Timestamp dts(qint64 value)
{
    return { value, 0x1, 1 };
}

QByteArray readFixture(const QString& name)
{
    QFile file(QStringLiteral(KESTRELLE_FIXTURES_DIR "/sites/video/") + name);
    // An unreadable fixture gives an empty array, which the size check in the caller rejects.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray retimeInPieces(const QByteArray& stream, qsizetype piece, qint64 shift, qint64* firstPts = nullptr)
{
    // The shift is fixed whatever the first PTS is. The stream is fed in pieces of the given size,
    // the last possibly shorter, and finish flushes what is still held.
    KSTsRetimer retimer([shift](qint64) { return shift; });
    QByteArray out;
    for (qsizetype at = 0; at < stream.size(); at += piece)
        out += retimer.feed(stream.mid(at, piece));
    out += retimer.finish();
    if (firstPts)
        *firstPts = retimer.firstPts();
    return out;
}

// The clock fields of a stream of whole packets, walked here apart from the retimer: for each, where
// it is, whether it is a PCR-like base (else a PTS/DTS) and its value.
struct ClockField {
    qsizetype offset;
    bool base;
    qint64 value;
};

// Only whole 188-byte packets are walked; a trailing partial packet is ignored.
QList<ClockField> clockFields(const QByteArray& stream)
{
    QList<ClockField> fields;
    const auto* s = reinterpret_cast<const uchar*>(stream.constData());
    for (qsizetype p = 0; p + 188 <= stream.size(); p += 188) {
        const uchar* k = s + p;
        int payload = 4;
        if (k[3] & 0x20) {
            // With an adaptation field, the payload starts after its length byte and the field
            // itself.
            payload = 5 + k[4];
            for (int bit : { 0x10, 0x08 }) {
                if (k[4] > 0 && (k[5] & bit)) {
                    // The OPCR sits at offset 12 when a PCR precedes it, and at 6 otherwise.
                    const int at = 6 + ((bit == 0x08 && (k[5] & 0x10)) ? 6 : 0);
                    fields.append({ p + at, true,
                        qint64(k[at]) << 25 | k[at + 1] << 17 | k[at + 2] << 9 | k[at + 3] << 1
                            | k[at + 4] >> 7 });
                }
            }
        }
        const uchar* e = k + payload;
        // Timestamps are read only when the packet starts a PES packet, carries a payload and
        // begins with the start code.
        if ((k[1] & 0x40) && (k[3] & 0x10) && e[0] == 0 && e[1] == 0 && e[2] == 1) {
            // The top two flag bits give the count: 3 means a PTS and a DTS, 2 means a PTS alone.
            for (int i = 0; i < (e[7] >> 6 == 3 ? 2 : e[7] >> 6 == 2 ? 1 : 0); ++i) {
                const uchar* t = e + 9 + 5 * i;
                fields.append({ p + payload + 9 + 5 * i, false,
                    qint64(t[0] >> 1 & 7) << 30 | t[1] << 22 | (t[2] >> 1) << 15 | t[3] << 7 | t[4] >> 1 });
            }
        }
    }
    return fields;
}

} // namespace

class tst_ts_retimer : public QObject {
    Q_OBJECT

private slots:
    void packetsMoveByTheShift_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<qint64>("shift");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<qint64>("firstPts");
        const qint64 second = 90000;

        // With a 30 s shift, PTS 10 s, DTS 9 s and the audio PTS of 10 s + 7 become 40 s, 39 s and
        // 40 s + 7, and the first PTS reported is 10 s.
        QTest::newRow("video with PTS and DTS, then audio with PTS")
            << Packet().withPts(ptsBeforeDts(10 * second)).withDts(dts(9 * second)).bytes()
                + Packet().on(0x101).stream(0xC0).withPts(pts(10 * second + 7)).bytes()
            << 30 * second
            << Packet().withPts(ptsBeforeDts(40 * second)).withDts(dts(39 * second)).bytes()
                + Packet().on(0x101).stream(0xC0).withPts(pts(40 * second + 7)).bytes()
            << 10 * second;
        // A -3 s shift takes PCR 5 s to 2 s and OPCR 4 s to 1 s, while the reserved bits and
        // extension bytes stay as written.
        QTest::newRow("PCR and OPCR in an adaptation field, extension kept")
            << Packet().withPcr(5 * second).withOpcr(4 * second).noPayload().bytes()
                + Packet().withPcr(5 * second + 1).withPts(pts(6 * second)).bytes()
            << -3 * second
            << Packet().withPcr(2 * second).withOpcr(second).noPayload().bytes()
                + Packet().withPcr(2 * second + 1).withPts(pts(3 * second)).bytes()
            << 6 * second;
        // The callback gets 500, the first PTS met, although 100 comes later and is smaller.
        QTest::newRow("the first PTS is the first of any stream, not the smallest")
            << Packet().withPts(pts(500)).bytes() + Packet().on(0x101).stream(0xC0).withPts(pts(100)).bytes()
            << qint64(1)
            << Packet().withPts(pts(501)).bytes() + Packet().on(0x101).stream(0xC0).withPts(pts(101)).bytes()
            << qint64(500);
        // (2^33 - 10) + 1000 wraps to 990, and (2^33 - 100) + 1000 wraps to 900.
        QTest::newRow("up past 2^33 wraps to 0")
            << Packet().withPcr(wrap - 10).withPts(pts(wrap - 100)).bytes() << qint64(1000)
            << Packet().withPcr(990).withPts(pts(900)).bytes() << wrap - 100;
        // 50 - 100 = -50 becomes 2^33 - 50, and 20 - 100 becomes 2^33 - 80.
        QTest::newRow("down past 0 wraps below 2^33")
            << Packet().withPts(ptsBeforeDts(50)).withDts(dts(20)).bytes() << qint64(-100)
            << Packet().withPts(ptsBeforeDts(wrap - 50)).withDts(dts(wrap - 80)).bytes() << qint64(50);
        // 3 * 2^33 + 5 is 5 modulo 2^33, so 7 becomes 12.
        QTest::newRow("a shift of several wraps is taken modulo 2^33")
            << Packet().withPts(pts(7)).bytes() << 3 * wrap + 5 << Packet().withPts(pts(12)).bytes()
            << qint64(7);
        QTest::newRow("marker bits that are 0 stay 0")
            << Packet().withPts(pts(1234567, 0)).bytes() << qint64(10)
            << Packet().withPts(pts(1234577, 0)).bytes() << qint64(1234567);

        // Bytes that only look like timestamps stay as they are; the PTS after them moves.
        const QByteArray moved = Packet().withPts(pts(1010)).bytes();
        // Stream ids 0xBE and 0xBF are named padding and private stream 2 by the rows below, and
        // their bytes after the stream id are not read as flags or timestamps.
        const QByteArray padding = Packet().stream(0xBE).withPts(pts(1)).bytes();
        const QByteArray privateTwo = Packet().stream(0xBF).withPts(pts(1)).bytes();
        // The header of this PES is cut after 11 bytes, before its timestamps end.
        const QByteArray cutOff = Packet().adaptation(172).withPts(ptsBeforeDts(1)).withDts(dts(1)).bytes();
        // The flags announce a PTS and a DTS, which need 10 bytes, but the header data length says
        // 5.
        const QByteArray shortHeader
            = Packet().withPts(ptsBeforeDts(1)).withDts(dts(1)).headerLength(5).bytes();
        // Without the start flag, the payload is not read as a PES header.
        const QByteArray continuation = Packet().continuing().withPts(pts(1)).bytes();
        // PID 0x1FFF marks a null packet.
        const QByteArray nullPacket = Packet().on(0x1FFF).withPts(pts(1)).bytes();
        for (const auto& [name, shape] : { std::pair("padding stream", padding),
                 { "private stream 2", privateTwo }, { "a PES header cut off by the packet's end", cutOff },
                 { "a header data length too short for the flags", shortHeader },
                 { "a payload that starts no PES packet", continuation }, { "a null packet", nullPacket } }) {
            // Each shape must pass untouched while the next packet's PTS 1000 becomes 1010. A
            // first PTS of 1000 shows the shape's own PTS of 1 was not taken.
            QTest::newRow(name) << shape + Packet().withPts(pts(1000)).bytes() << qint64(10) << shape + moved
                                << qint64(1000);
        }
        // Its adaptation field is in the clear: the PCR moves.
        QTest::newRow("a scrambled payload")
            << Packet().scrambledPayload().withPcr(100).withPts(pts(1)).bytes()
                + Packet().withPts(pts(1000)).bytes()
            << qint64(10) << Packet().scrambledPayload().withPcr(110).withPts(pts(1)).bytes() + moved
            << qint64(1000);
        QByteArray lost = Packet().withPts(pts(1)).bytes();
        // Without the sync byte, this packet passes as it came and the next packet is still found
        // and moved.
        lost[0] = 0x00;
        QTest::newRow("a packet out of sync")
            << lost + Packet().withPts(pts(1000)).bytes() << qint64(10) << lost + moved << qint64(1000);
        // The 100 bytes of an unfinished packet at the end come out unchanged.
        QTest::newRow("a partial packet at the end")
            << Packet().withPts(pts(1000)).bytes() + Packet().withPts(pts(2000)).bytes().left(100)
            << qint64(10) << moved + Packet().withPts(pts(2000)).bytes().left(100) << qint64(1000);
        // Sites that hide segments behind an image header: the stream is found again after it.
        const QByteArray header("\x89PNG\r\n\x1a\n\x47junk", 13);
        // The 13-byte header, which holds a stray 0x47 followed by bytes that are no packet, comes
        // out unchanged before both moved packets.
        QTest::newRow("bytes before the first packet")
            << header + Packet().withPts(pts(1000)).bytes() + Packet().withPts(pts(1000)).bytes()
            << qint64(10) << header + moved + moved << qint64(1000);
    }

    void packetsMoveByTheShift()
    {
        QFETCH(QByteArray, stream);
        QFETCH(qint64, shift);
        QFETCH(QByteArray, expected);
        QFETCH(qint64, firstPts);
        // seen starts at -2, so a call with -1 (no PTS) would still show up; the callback must run
        // exactly once.
        qint64 seen = -2;
        int asked = 0;
        KSTsRetimer retimer([&](qint64 first) {
            seen = first;
            ++asked;
            return shift;
        });
        QByteArray out = retimer.feed(stream);
        out += retimer.finish();
        QCOMPARE(out.toHex(' '), expected.toHex(' '));
        QCOMPARE(asked, 1);
        QCOMPARE(seen, firstPts);
        QCOMPARE(retimer.firstPts(), firstPts);
    }

    // Bytes wait for the first PTS, and only so long.
    void bytesAreHeldUntilTheShiftIsKnown()
    {
        const QByteArray clockOnly = Packet().withPcr(100).noPayload().bytes();
        const QByteArray withPts = Packet().withPcr(150).withPts(pts(200)).bytes();
        KSTsRetimer retimer([](qint64 first) { return 1000 - first; });
        // These packets carry only a PCR, so nothing is released while no PTS has been seen.
        QVERIFY(retimer.feed(clockOnly).isEmpty());
        // Half a packet is held as well.
        QVERIFY(retimer.feed(clockOnly.left(50)).isEmpty());
        QVERIFY(!retimer.decided());
        QCOMPARE(retimer.firstPts(), qint64(-1));
        // The shift is 1000 - 200 = 800: both PCRs of 100 become 900, the PCR of 150 becomes 950
        // and the PTS of 200 becomes 1000.
        const QByteArray out = retimer.feed(clockOnly.mid(50) + withPts);
        QVERIFY(retimer.decided());
        QCOMPARE(retimer.firstPts(), qint64(200));
        QCOMPARE(out.toHex(),
            (Packet().withPcr(900).noPayload().bytes() + Packet().withPcr(900).noPayload().bytes()
                + Packet().withPcr(950).withPts(pts(1000)).bytes())
                .toHex());
        // Once decided, the shift stays 800, so a later PTS of 300 becomes 1100.
        QCOMPARE(retimer.feed(Packet().withPts(pts(300)).bytes()).toHex(),
            Packet().withPts(pts(1100)).bytes().toHex());
        // Everything was released already, so finish has nothing left.
        QVERIFY(retimer.finish().isEmpty());
    }

    void withoutPtsEverythingGoesThroughUnshifted()
    {
        const QByteArray clockOnly = Packet().withPcr(100).noPayload().bytes();
        QByteArray mebibyte;
        // Packets are added until the total passes holdLimit.
        while (mebibyte.size() <= KSTsRetimer::holdLimit)
            mebibyte += clockOnly;
        int asked = 0;
        KSTsRetimer held([&](qint64) { return ++asked, qint64(5); });
        QByteArray out;
        for (qsizetype at = 0; at < mebibyte.size(); at += 65536)
            out += held.feed(mebibyte.mid(at, 65536));
        // Passing holdLimit decides without a PTS: the callback is never asked, and even the later
        // PTS of 200 passes unshifted.
        QVERIFY(held.decided());
        QCOMPARE(held.firstPts(), qint64(-1));
        out += held.feed(Packet().withPts(pts(200)).bytes());
        out += held.finish();
        QCOMPARE(out, mebibyte + Packet().withPts(pts(200)).bytes());
        QCOMPARE(asked, 0);

        KSTsRetimer ended([&](qint64) { return ++asked, qint64(5); });
        QVERIFY(ended.feed(clockOnly + clockOnly.left(10)).isEmpty());
        // finish with no PTS seen releases the held bytes unchanged, the partial packet included.
        QCOMPARE(ended.finish(), clockOnly + clockOnly.left(10));
        QVERIFY(ended.decided());
        QCOMPARE(ended.firstPts(), qint64(-1));
        QCOMPARE(asked, 0);

        KSTsRetimer empty([&](qint64) { return ++asked, qint64(5); });
        // A retimer that was given nothing returns nothing from finish and never asks for a shift.
        QVERIFY(empty.finish().isEmpty());
        QCOMPARE(asked, 0);
    }

    // A real segment: every clock field moves by exactly the shift, every other byte stays, and the
    // pieces the bytes arrive in change nothing.
    void realSegmentsMoveWhole_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("shift");
        QTest::newRow("video and sound, on to 40 s") << QStringLiteral("tdisc-0.ts") << qint64(40 * 90000);
        QTest::newRow("video and sound, back by its start") << QStringLiteral("ticks1.ts") << qint64(-493200);
        // A shift of 2^33 - 1000 carries most values past the wrap.
        QTest::newRow("sound alone, over the wrap") << QStringLiteral("tsplit1-0.ts") << wrap - 1000;
    }

    void realSegmentsMoveWhole()
    {
        QFETCH(QString, name);
        QFETCH(qint64, shift);
        const QByteArray stream = readFixture(name);
        QVERIFY(stream.size() > 188 * 10);
        qint64 firstPts = -1;
        // The whole stream is fed as a single piece here, as the baseline the piecewise runs are
        // compared with.
        const QByteArray out = retimeInPieces(stream, stream.size(), shift, &firstPts);
        QCOMPARE(out.size(), stream.size());

        const QList<ClockField> before = clockFields(stream), after = clockFields(out);
        // The same number of clock fields at the same offsets shows that no packet was moved,
        // added or dropped.
        QCOMPARE(after.size(), before.size());
        // The fixture must contain both kinds of field for the checks to mean anything.
        QVERIFY(std::count_if(before.begin(), before.end(), [](const ClockField& f) { return f.base; }) > 0);
        QVERIFY(std::count_if(before.begin(), before.end(), [](const ClockField& f) { return !f.base; }) > 0);
        QByteArray unchanged = out, original = stream;
        for (qsizetype i = 0; i < before.size(); ++i) {
            QCOMPARE(after[i].offset, before[i].offset);
            // C++ % keeps the sign of its left side, so wrap is added and % taken again to land in
            // 0 to 2^33 - 1. For example, 1000 with a shift of -493200 gives -492200, then 2^33 -
            // 492200.
            QCOMPARE(after[i].value, ((before[i].value + shift) % wrap + wrap) % wrap);
            // A base keeps its reserved bits and extension; a PTS/DTS its prefix and markers.
            const qsizetype at = before[i].offset;
            if (before[i].base) {
                // The low 7 bits of byte 4 hold the reserved bits and the extension's top bit, and
                // byte 5 holds the rest of the extension; these must not change.
                QCOMPARE(out[at + 4] & 0x7F, stream[at + 4] & 0x7F);
                QCOMPARE(out[at + 5], stream[at + 5]);
                // The base bits are then cleared in both copies so the final comparison covers
                // only the bytes that must stay.
                unchanged.replace(at, 5, QByteArray(5, '\0'));
                original.replace(at, 5, QByteArray(5, '\0'));
                unchanged[at + 4] = char(out[at + 4] & 0x7F);
                original[at + 4] = char(stream[at + 4] & 0x7F);
            } else {
                QCOMPARE(out[at] & 0xF1, stream[at] & 0xF1);
                QCOMPARE(out[at + 2] & 1, stream[at + 2] & 1);
                QCOMPARE(out[at + 4] & 1, stream[at + 4] & 1);
                for (int k : { 0, 1, 2, 3, 4 }) {
                    // 0xF1 keeps the prefix and marker of byte 0, and 0x01 keeps the markers of
                    // bytes 2 and 4; the value bits are cleared.
                    const char keep = char(k == 0 ? 0xF1 : (k == 2 || k == 4) ? 0x01 : 0x00);
                    unchanged[at + k] = char(out[at + k] & keep);
                    original[at + k] = char(stream[at + k] & keep);
                }
            }
        }
        // With every clock value masked out, the rest of the output must equal the input byte for
        // byte.
        QVERIFY(unchanged == original);
        const auto firstTimestamp
            = std::find_if(before.begin(), before.end(), [](const ClockField& f) { return !f.base; });
        // The first PTS reported is the first timestamp in stream order, and the check above
        // guarantees there is one.
        QCOMPARE(firstPts, firstTimestamp->value);

        // Pieces smaller than, equal to and straddling a 188-byte packet must all give the same
        // output.
        for (qsizetype piece : { 1, 7, 187, 188, 189, 1000, 4096 })
            QVERIFY2(retimeInPieces(stream, piece, shift) == out, qPrintable(QString::number(piece)));
        // A cut segment: its whole packets move, the partial one passes as it came.
        const QByteArray cut = stream.left(stream.size() - 100);
        // Taking 100 bytes from a stream of whole packets leaves 88 bytes of the last packet,
        // which pass unchanged after the moved whole packets.
        QVERIFY(retimeInPieces(cut, 999, shift) == out.left(out.size() - 188) + cut.right(88));
    }
};

// No widgets are used, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(tst_ts_retimer)
#include "tst_ts_retimer.moc"
