/*
 * Tests KSFmp4Retimer by building fragmented MP4 segments byte by byte (be, box, fullBox, segment,
 * initSection), running them through a retimer and reading the output back with read(), a box
 * walker that does not depend on the retimer. The retimer gets two callbacks: one returns the
 * track timescales, the other turns the earliest decode time it finds, in 90 kHz units, into a
 * shift. Here the shift is always target minus that first time. Each data row is also replayed
 * split at every byte and one byte at a time, and every split run must give the same output as the
 * unsplit run.
 */
#include "media/KSFmp4Retimer.h"

#include <QFile>
#include <QTest>

#include <optional>

// Fragmented MP4 segments: each track's base decode time moves by one shift, decided from the first
// moof, the samples' data stays where the moof says it is when a field grows, and what cannot be
// read goes through as it came, however the bytes arrive.

namespace {

// Writes the low `bytes` bytes of value big-endian, filling from the last byte; higher bits are
// dropped, so be(0x1234, 1) gives 0x34.
QByteArray be(quint64 value, int bytes)
{
    QByteArray out(bytes, '\0');
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
        out[i] = char(value & 0xFF);
    return out;
}

// Reads `bytes` bytes at `at` as a big-endian unsigned number; the caller keeps at + bytes within
// data.
quint64 readBe(const QByteArray& data, qsizetype at, int bytes)
{
    quint64 value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | uchar(data.at(at + i));
    return value;
}

QByteArray box(const char* type, const QByteArray& body)
{
    // The 32-bit size counts the 8-byte header (size and type) plus the body, so an empty body
    // gives size 8.
    return be(quint64(body.size()) + 8, 4) + QByteArray(type, 4) + body;
}

QByteArray fullBox(const char* type, int version, quint32 flags, const QByteArray& body)
{
    // A full box's body opens with one version byte and 24 bits of flags, packed here as version
    // << 24 | flags.
    return box(type, be(quint32(version) << 24 | flags, 4) + body);
}

QByteArray initSection(const QList<QPair<quint32, quint32>>& tracks)
{
    QByteArray traks;
    for (const auto& [track, timescale] : tracks) {
        // tkhd version 0: creation and modification times, the track ID, then 68 zero bytes for
        // the rest of its fixed fields.
        const QByteArray tkhd
            = fullBox("tkhd", 0, 7, be(0, 4) + be(0, 4) + be(track, 4) + QByteArray(68, '\0'));
        // mdhd version 0: two times, the timescale tracksOf should report for this track, then
        // duration, language and a reserved field as zeros.
        const QByteArray mdhd = fullBox("mdhd", 0, 0, be(0, 4) + be(0, 4) + be(timescale, 4) + be(0, 8));
        traks += box("trak", tkhd + box("mdia", mdhd));
    }
    return box("ftyp", "iso6" + be(0, 4)) + box("moov", fullBox("mvhd", 0, 0, QByteArray(96, '\0')) + traks);
}

// tfhd flag: sample data offsets count from the start of the enclosing moof.
constexpr quint32 kDefaultBaseIsMoof = 0x020000;
// tfhd flag: the tfhd carries an explicit 8-byte base data offset, here the moof's absolute
// position in the segment.
constexpr quint32 kBaseDataOffset = 0x000001;

struct Fragment {
    quint32 track = 1;
    int tfdtVersion = 0; // -1: no tfdt
    quint64 time = 0;
    quint32 tfhdFlags = kDefaultBaseIsMoof;
};

// A segment: styp, a sidx per `indexed` track time, one moof with a traf per fragment (one sample
// each), and an mdat holding each sample in turn, 20 bytes of a letter of its own.
QByteArray segment(
    const QList<Fragment>& fragments, const QList<QPair<quint32, quint64>>& indexed = {}, int sidxVersion = 0)
{
    const QByteArray styp = box("styp", "msdh" + be(0, 4));
    QByteArray sidx;
    for (const auto& [timescale, time] : indexed)
        sidx += fullBox("sidx", sidxVersion, 0,
            be(1, 4) + be(timescale, 4) + be(time, sidxVersion ? 8 : 4) + be(0, sidxVersion ? 8 : 4)
                + be(0, 2) + be(0, 2));
    // The moof's absolute position, written into tfhd base data offsets.
    const qsizetype moofAt = styp.size() + sidx.size();
    // Builds the moof for a given total moof size; the offsets depend on that size, since the
    // first sample sits right after the moof and the 8-byte mdat header.
    const auto moofFor = [&](qsizetype moofSize) {
        QByteArray trafs;
        qsizetype dataAt = moofSize + 8; // from the moof's start
        for (qsizetype i = 0; i < fragments.size(); ++i) {
            const Fragment& f = fragments[i];
            QByteArray tfhd = be(f.track, 4);
            qint64 offset = dataAt;
            if (f.tfhdFlags & kBaseDataOffset) {
                tfhd += be(quint64(moofAt), 8);
            } else if (!(f.tfhdFlags & kDefaultBaseIsMoof) && i > 0) {
                offset = 0; // from the end of the previous track's sample
            }
            // trun flags 0x201 mark a data offset and a sample size as present: one sample of 20
            // bytes at `offset`, stored as a signed 32-bit value.
            trafs += box("traf",
                fullBox("tfhd", 0, f.tfhdFlags, tfhd)
                    + (f.tfdtVersion < 0
                            ? QByteArray()
                            : fullBox("tfdt", f.tfdtVersion, 0, be(f.time, f.tfdtVersion ? 8 : 4)))
                    + fullBox("trun", 0, 0x201, be(1, 4) + be(quint32(qint32(offset)), 4) + be(20, 4)));
            // Each sample is 20 bytes, so traf i's data starts 20 * i bytes into the mdat.
            dataAt += 20;
        }
        return box("moof", fullBox("mfhd", 0, 0, be(1, 4)) + trafs);
    };
    // Built twice: the pass with size 0 only measures the moof, whose size does not depend on the
    // offset values, and the second pass writes the real offsets.
    const QByteArray moof = moofFor(moofFor(0).size());
    QByteArray data;
    // Sample i is 20 copies of 'A' + i, so read() can tell from one byte whether an offset still
    // points at its own sample.
    for (qsizetype i = 0; i < fragments.size(); ++i)
        data += QByteArray(20, char('A' + i));
    return styp + sidx + moof + box("mdat", data);
}

// What a reader finds in a segment, walked here apart from the retimer.
struct Found {
    QList<int> versions; // per traf, -1 without tfdt
    QList<quint64> times;
    QList<char> samples; // the first byte of each traf's sample where its offsets point
    QList<quint64> indexTimes;
};

// Walks top-level boxes and stops at the first one whose size is below 8 or runs past the end; a
// sidx's earliest time is read after the 8-byte header, version and flags, reference ID and
// timescale.
Found read(const QByteArray& s)
{
    Found found;
    for (qsizetype at = 0; at + 8 <= s.size();) {
        const qsizetype size = qsizetype(readBe(s, at, 4));
        const QByteArray type = s.mid(at + 4, 4);
        if (size < 8 || at + size > s.size())
            break;
        if (type == "sidx") {
            const int version = uchar(s.at(at + 8));
            found.indexTimes << readBe(s, at + 20, version ? 8 : 4);
        }
        if (type == "moof") {
            // Base for a traf whose tfhd sets neither flag: the moof's start at first, then the
            // end of the previous traf's 20-byte sample.
            qsizetype implicit = at;
            for (qsizetype t = at + 8; t < at + size;) {
                const qsizetype trafSize = qsizetype(readBe(s, t, 4));
                if (trafSize < 8)
                    break;
                if (s.mid(t + 4, 4) == "traf") {
                    qsizetype base = implicit;
                    int version = -1;
                    quint64 time = 0;
                    qint64 offset = 0;
                    for (qsizetype c = t + 8; c < t + trafSize;) {
                        const qsizetype childSize = qsizetype(readBe(s, c, 4));
                        const QByteArray kind = s.mid(c + 4, 4);
                        const quint32 flags = quint32(readBe(s, c + 8, 4)) & 0xFFFFFF;
                        // The 8-byte base data offset follows the header, version and flags, and
                        // track ID.
                        if (kind == "tfhd")
                            base = flags & kBaseDataOffset   ? qsizetype(readBe(s, c + 16, 8))
                                : flags & kDefaultBaseIsMoof ? at
                                                             : implicit;
                        if (kind == "tfdt") {
                            version = uchar(s.at(c + 8));
                            time = readBe(s, c + 12, version ? 8 : 4);
                        }
                        // The trun data offset follows the header, version and flags, and sample
                        // count, and is read as signed.
                        if (kind == "trun")
                            offset = qint32(quint32(readBe(s, c + 16, 4)));
                        // Clamping to 8 keeps a child that claims size 0 from stalling the walk.
                        c += qMax<qsizetype>(8, childSize);
                    }
                    found.versions << version;
                    found.times << time;
                    const qsizetype sample = base + offset;
                    // '?' marks an offset that points outside the segment.
                    found.samples << (sample >= 0 && sample < s.size() ? s.at(sample) : '?');
                    implicit = sample + 20;
                }
                t += trafSize;
            }
        }
        at += size;
    }
    return found;
}

// Track 1 is at 90 kHz, track 2 at 22050 Hz and track 3 at 1 MHz; track 9, used by one row, is
// absent.
const KSFmp4Retimer::Tracks kTracks { { 1, 90000 }, { 2, 22050 }, { 3, 1000000 } };

QByteArray retimed(
    const QByteArray& input, qint64 target, const QList<qsizetype>& cuts, qint64* first = nullptr)
{
    // The shift callback records the first time it receives and returns target minus it, so the
    // earliest track lands at target.
    KSFmp4Retimer retimer([] { return kTracks; },
        [target, first](qint64 firstTime) {
            if (first)
                *first = firstTime;
            return target - firstTime;
        });
    QByteArray out;
    qsizetype from = 0;
    // Cuts must rise; each piece runs from the previous cut up to this one.
    for (qsizetype cut : cuts) {
        out += retimer.feed(input.mid(from, cut - from));
        from = cut;
    }
    out += retimer.feed(input.mid(from));
    return out + retimer.finish();
}

QByteArray readFixture(const QString& name)
{
    QFile file(QStringLiteral(KESTRELLE_FIXTURES_DIR "/sites/video/") + name);
    // A fixture that cannot be opened reads as empty, which fixtureSegment checks for.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class tst_fmp4_retimer : public QObject {
    Q_OBJECT

private slots:
    void timesMoveByTheShift_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<qint64>("target"); // where the earliest track starts, 90 kHz
        QTest::addColumn<QList<int>>("versions");
        QTest::addColumn<QList<quint64>>("times");
        QTest::addColumn<QList<quint64>>("indexTimes");
        QTest::addColumn<bool>("unchanged");
        const qint64 second = 90000;

        // 40 s moved to 22 s at 90 kHz is 1,980,000, which fits in 32 bits, so the tfdt keeps
        // version 0.
        QTest::newRow("version 0 stays version 0")
            << segment({ { 1, 0, 40 * 90000 } }) << 22 * second << QList<int> { 0 }
            << QList<quint64> { 22 * 90000 } << QList<quint64> {} << false;
        // Sound starts 1024 samples at 22050 Hz before the picture, about 4179.6 ticks at 90 kHz;
        // sound is the earliest track and lands at 22 s, and the picture lands 4180 ticks later.
        QTest::newRow("version 1, picture and sound by one shift in their own timescales")
            << segment({ { 1, 1, 40 * 90000 }, { 2, 1, 40 * 22050 - 1024 } }) << 22 * second
            << QList<int> { 1, 1 } << QList<quint64> { 22 * 90000 + 4180, 22 * 22050 } << QList<quint64> {}
            << false;
        // Both tracks start at 1 s and the shift is 4999 s; track 3 reaches 5,000,000,000 µs, past
        // 2^32, so its tfdt becomes version 1 and 4 bytes longer, and the moof-relative offsets
        // must grow by 4; track 1 reaches 450,000,000 and stays version 0.
        QTest::newRow("version 0 past 32 bits grows, data offsets from the moof follow")
            << segment({ { 3, 0, 1000000 }, { 1, 0, 90000 } }) << 5000 * second << QList<int> { 1, 0 }
            << QList<quint64> { 5000000000ull, 5000ull * 90000 } << QList<quint64> {} << false;
        // With neither tfhd flag set, only the first offset counts from the moof; the second
        // offset, 0, counts from the end of the first sample and still lands on 'B'.
        QTest::newRow("growth with offsets from the previous track's data")
            << segment({ { 3, 0, 1000000, 0 }, { 1, 0, 90000, 0 } }) << 5000 * second << QList<int> { 1, 0 }
            << QList<quint64> { 5000000000ull, 5000ull * 90000 } << QList<quint64> {} << false;
        // Here the offset counts from the absolute base in the tfhd, so the 4 bytes the tfdt gains
        // must still be accounted for.
        QTest::newRow("growth with a base data offset in the track header")
            << segment({ { 3, 0, 1000000, kBaseDataOffset } }) << 5000 * second << QList<int> { 1 }
            << QList<quint64> { 5000000000ull } << QList<quint64> {} << false;
        // Both sidx boxes keep their earliest times as built, although the tfdt grows.
        QTest::newRow("segment indexes are left as they are")
            << segment({ { 3, 0, 1000000 } }, { { 90000, 90000 }, { 1000000, 1000000 } }) << 5000 * second
            << QList<int> { 1 } << QList<quint64> { 5000000000ull } << QList<quint64> { 90000, 1000000 }
            << false;
        // Without a tfdt there is no time to move, and the output must equal the input byte for
        // byte.
        QTest::newRow("no tfdt") << segment({ { 1, -1, 0 } }) << 22 * second << QList<int> { -1 }
                                 << QList<quint64> { 0 } << QList<quint64> {} << true;
        QTest::newRow("a track of no known timescale")
            << segment({ { 9, 0, 40 * 90000 } }) << 22 * second << QList<int> { 0 }
            << QList<quint64> { 40 * 90000 } << QList<quint64> {} << true;
        // A target of -1 s would move 40 s below 0, so the whole segment, sidx included, passes
        // unchanged.
        QTest::newRow("a time that would fall below 0")
            << segment({ { 1, 0, 40 * 90000 } }, { { 90000, 40 * 90000 } }) << -1 * second << QList<int> { 0 }
            << QList<quint64> { 40 * 90000 } << QList<quint64> { 40 * 90000 } << true;
        // The styp takes 16 bytes, so 60 bytes end inside the moof; the cut-short input must come
        // out as it went in.
        QByteArray cut = segment({ { 1, 0, 40 * 90000 } });
        QTest::newRow("a moof cut short")
            << cut.left(60) << 22 * second << QList<int> {} << QList<quint64> {} << QList<quint64> {} << true;
    }
    void timesMoveByTheShift()
    {
        QFETCH(QByteArray, input);
        QFETCH(qint64, target);
        QFETCH(QList<int>, versions);
        QFETCH(QList<quint64>, times);
        QFETCH(QList<quint64>, indexTimes);
        QFETCH(bool, unchanged);

        // The unsplit run is the reference that every split run below must match.
        const QByteArray whole = retimed(input, target, {});
        if (unchanged) {
            QCOMPARE(whole, input);
        } else {
            const Found found = read(whole);
            QCOMPARE(found.versions, versions);
            QCOMPARE(found.times, times);
            QCOMPARE(found.indexTimes, indexTimes);
            // Each sample is still where its track's offsets point.
            QList<char> letters;
            for (qsizetype i = 0; i < versions.size(); ++i)
                letters << char('A' + i);
            QCOMPARE(found.samples, letters);
            // The input's samples must already sit on their letters, so a mismatch after retiming
            // points at the retimer, not at segment().
            QCOMPARE(read(input).samples, letters);
        }
        // However the bytes arrive: cut once at every byte, and a byte at a time.
        for (qsizetype at = 1; at < input.size(); ++at)
            QCOMPARE(retimed(input, target, { at }), whole);
        // A cut at every position, so each feed() gets exactly one byte.
        QList<qsizetype> bytes;
        for (qsizetype at = 1; at < input.size(); ++at)
            bytes << at;
        QCOMPARE(retimed(input, target, bytes), whole);
    }

    // A segment whose boxes cannot be read as the core reads them gives nothing at all, however
    // its bytes arrive: the core's reader ends the whole stream at such a box.
    void brokenBoxesGiveNothing_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("lengthKnown"); // the site names the segment's length
        const QByteArray good = segment({ { 1, 0, 40 * 90000 } });
        const qsizetype moofAt = good.indexOf("moof") - 4;
        const qsizetype mdatAt = good.indexOf("mdat") - 4;

        QByteArray hugeMoof = good;
        hugeMoof.replace(moofAt, 4, be(0xFFFFFFF0, 4));
        QTest::newRow("moof of 0xFFFFFFF0 bytes") << hugeMoof << false;
        // The same bytes with setLength, so the moof also runs past the named length.
        QTest::newRow("moof past the segment") << hugeMoof << true;
        // A size field of 1 means an 8-byte largesize follows the type; 2^62 is far beyond the
        // segment.
        const QByteArray large
            = good.left(mdatAt) + be(1, 4) + "mdat" + be(1ull << 62, 8) + good.mid(mdatAt + 8);
        QTest::newRow("mdat with a huge largesize") << large << true;
        QByteArray zero = good;
        // A size of 0, which in ISO BMFF means a box running to the end of the file, here with no
        // length named.
        zero.replace(mdatAt, 4, be(0, 4));
        QTest::newRow("mdat of size 0") << zero << false;
        QByteArray lying = good;
        // The sample count sits 8 bytes after the type, behind version and flags; the trun holds
        // one entry but claims 100000.
        lying.replace(good.indexOf("trun") + 8, 4, be(100000, 4));
        QTest::newRow("trun counting more samples than it holds") << lying << false;
        QByteArray nested = fullBox("tfhd", 0, kDefaultBaseIsMoof, be(1, 4));
        // 10,000 nested trafs around one tfhd, put in place of the moof's children.
        for (int i = 0; i < 10000; ++i)
            nested = box("traf", nested);
        const QByteArray deep
            = good.left(moofAt) + box("moof", fullBox("mfhd", 0, 0, be(1, 4)) + nested) + good.mid(mdatAt);
        QTest::newRow("boxes 10,000 deep") << deep << false;
        QByteArray garbled = good;
        garbled.replace(moofAt + 8, 4, be(0xFFFF, 4)); // the mfhd says it is larger than the moof
        QTest::newRow("a box larger than the one around it") << garbled << false;
        QByteArray tiny = good;
        // The styp's size of 3 is below the 8-byte box header.
        tiny.replace(0, 4, be(3, 4));
        QTest::newRow("a box smaller than its header") << tiny << false;
    }
    void brokenBoxesGiveNothing()
    {
        QFETCH(QByteArray, input);
        QFETCH(bool, lengthKnown);
        // Whole, then 1, 7 and 4096 bytes at a time, each with a fresh retimer.
        for (const qsizetype piece : { input.size(), qsizetype(1), qsizetype(7), qsizetype(4096) }) {
            KSFmp4Retimer retimer([] { return kTracks; }, [](qint64 first) { return 22 * 90000 - first; });
            if (lengthKnown)
                retimer.setLength(input.size());
            QByteArray out;
            for (qsizetype at = 0; at < input.size(); at += piece)
                out += retimer.feed(input.mid(at, piece));
            out += retimer.finish();
            QVERIFY2(out.isEmpty(),
                qPrintable(QStringLiteral("%1 bytes out in pieces of %2").arg(out.size()).arg(piece)));
            QVERIFY(retimer.broken());
        }
    }

    // The segment is let go once its first moof and the header after it are read, not before;
    // a sound segment is whole at the end, its length named or not.
    void soundSegmentsAreWhole()
    {
        const QByteArray good = segment({ { 1, 0, 40 * 90000 } });
        const qsizetype mdatAt = good.indexOf("mdat") - 4;
        for (const bool lengthKnown : { false, true }) {
            KSFmp4Retimer retimer([] { return kTracks; }, [](qint64) { return 0; });
            if (lengthKnown)
                retimer.setLength(good.size());
            // The mdat header is 8 bytes, so one byte short of it nothing is released yet.
            QVERIFY(retimer.feed(good.left(mdatAt + 7)).isEmpty());
            // With a shift of 0 the released bytes are the input itself, up to and including the
            // mdat header.
            QByteArray out = retimer.feed(good.mid(mdatAt + 7, 1));
            QCOMPARE(out, good.left(mdatAt + 8));
            out += retimer.feed(good.mid(mdatAt + 8));
            out += retimer.finish();
            QCOMPARE(out, good);
            QVERIFY(!retimer.broken());
        }
    }

    // The shift is decided at the first moof, from its earliest track, and kept for the later ones.
    void laterFragmentsKeepTheShift()
    {
        // Track 2 at 40 s is the earliest, so firstTime is 40 s at 90 kHz and the shift to 12 s is
        // -28 s for every track in both segments: 41 to 13, 40 to 12, 45 to 17, 44 to 16.
        const QByteArray first = segment({ { 1, 0, 41 * 90000 }, { 2, 0, 40 * 22050 } });
        const QByteArray second = segment({ { 1, 0, 45 * 90000 }, { 2, 0, 44 * 22050 } });
        qint64 firstTime = -1;
        // The cut falls 3 bytes into the second segment's styp header.
        const QByteArray out = retimed(first + second, 12 * 90000, { first.size() + 3 }, &firstTime);
        QCOMPARE(firstTime, 40 * 90000);
        const Found found = read(out);
        QCOMPARE(found.times, (QList<quint64> { 13 * 90000, 12 * 22050, 17 * 90000, 16 * 22050 }));
    }

    // The tracks and their timescales from an init section; none from one whose moov is cut.
    void tracksOfAnInitSection()
    {
        const QByteArray init = initSection({ { 1, 12800 }, { 2, 22050 } });
        QCOMPARE(KSFmp4Retimer::tracksOf(init), (KSFmp4Retimer::Tracks { { 1, 12800 }, { 2, 22050 } }));
        // An init section one byte short gives no tracks at all.
        QVERIFY(KSFmp4Retimer::tracksOf(init.left(init.size() - 1)).isEmpty());
        QVERIFY(KSFmp4Retimer::tracksOf(QByteArray(64, '\xFF')).isEmpty());
        // The fixture's second init section, as ffmpeg wrote it.
        QCOMPARE(KSFmp4Retimer::tracksOf(readFixture(QStringLiteral("fjump-b.mp4"))),
            (KSFmp4Retimer::Tracks { { 1, 12800 }, { 2, 22050 } }));
    }

    // A segment as ffmpeg writes it (two segment indexes, version 1 times).
    void fixtureSegment()
    {
        const QByteArray input = readFixture(QStringLiteral("fjump-b0.m4s"));
        QVERIFY(!input.isEmpty());
        KSFmp4Retimer retimer(
            [] {
                return KSFmp4Retimer::Tracks { { 1, 12800 }, { 2, 22050 } };
            },
            [](qint64 first) { return 22 * 90000 - first; });
        const QByteArray out = retimer.feed(input) + retimer.finish();
        // Equal sizes mean that no box grew during retiming.
        QCOMPARE(out.size(), input.size());
        const Found before = read(input), after = read(out);
        QCOMPARE(after.samples, before.samples);
        QCOMPARE(after.times.size(), 2);
        // The sound starts 1024 samples before the picture: it starts at 22 s.
        QCOMPARE(after.times.at(1), 22ull * 22050);
        // 594 is 1024 sound samples in 12800 Hz ticks (about 594.4), so the picture moves back 18
        // s less those 594 ticks.
        QCOMPARE(after.times.at(0), before.times.at(0) - 18 * 12800 + 594);
        // The sidx times come through untouched.
        QCOMPARE(after.indexTimes, before.indexTimes);
    }
};

// Runs the tests without creating an application object.
QTEST_APPLESS_MAIN(tst_fmp4_retimer)

#include "tst_fmp4_retimer.moc"
