/*
 * Moves the decode times of a fragmented MP4 stream by one shift while it streams through. feed
 * buffers input, and take walks it box by box: other boxes pass through by length, while each moof
 * is held whole and checked. The first usable moof sets the shift, taken from the earliest base
 * decode time at 90 kHz. Each later moof has the tfdt of every known track moved by that shift in
 * the track's own timescale, with data offsets following if the moof grew. Output is held until a
 * moof is checked or holdLimit passes, and a malformed box stops all output for good.
 */
#include "media/KSFmp4Retimer.h"

#include <limits>
#include <optional>
#include <utility>

namespace {

// Packs four characters big-endian, as box types are stored, so a constant compares directly with
// the 32-bit type read at a box's offset 4.
constexpr quint32 fourcc(const char (&name)[5])
{
    return quint32(uchar(name[0])) << 24 | quint32(uchar(name[1])) << 16 | quint32(uchar(name[2])) << 8
        | quint32(uchar(name[3]));
}

constexpr quint32 kMoof = fourcc("moof");
constexpr quint32 kTraf = fourcc("traf");
constexpr quint32 kTfhd = fourcc("tfhd");
constexpr quint32 kTfdt = fourcc("tfdt");
constexpr quint32 kTrun = fourcc("trun");

// tfhd and trun flags.
constexpr quint32 kBaseDataOffset = 0x000001;
constexpr quint32 kDefaultBaseIsMoof = 0x020000;
// A trun flag; same value as tfhd's base-data-offset flag, but read from a different box.
constexpr quint32 kDataOffset = 0x000001;
constexpr quint32 kFirstSampleFlags = 0x000004;

// Unsigned big-endian read; callers make sure at + bytes lies within data. Example: bytes 00 00 01
// 00 give 256.
quint64 readBig(const QByteArray& data, qsizetype at, int bytes)
{
    quint64 value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | uchar(data[at + i]);
    return value;
}

void writeBig(QByteArray& data, qsizetype at, quint64 value, int bytes)
{
    // Fills from the last byte backwards, so the lowest byte lands at at + bytes - 1 and bits
    // above `bytes` are dropped.
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
        data[at + i] = char(value & 0xFF);
}

QByteArray big(quint64 value, int bytes)
{
    QByteArray data(bytes, '\0');
    writeBig(data, 0, value, bytes);
    return data;
}

struct Box {
    qsizetype begin = 0;
    qsizetype header = 0; // 8, or 16 with a 64-bit size
    qsizetype size = 0;
    quint32 type = 0;
    qsizetype body() const { return begin + header; }
    qsizetype end() const { return begin + size; }
};

// The whole box at `at` that ends by `end`, if it is one.
std::optional<Box> boxAt(const QByteArray& data, qsizetype at, qsizetype end)
{
    if (end - at < 8)
        return std::nullopt;
    // A 32-bit size of 1 means the real size follows in 64 bits. A size of 0 fails the check
    // below, since it is smaller than the header.
    Box box { at, 8, qsizetype(readBig(data, at, 4)), quint32(readBig(data, at + 4, 4)) };
    if (box.size == 1) {
        if (end - at < 16)
            return std::nullopt;
        const quint64 large = readBig(data, at + 8, 8);
        // Compared while still unsigned, so a huge 64-bit size is refused before it can be
        // narrowed into a qsizetype.
        if (large > quint64(end - at))
            return std::nullopt;
        box.header = 16;
        box.size = qsizetype(large);
    }
    if (box.size < box.header || box.size > end - at)
        return std::nullopt;
    return box;
}

// The boxes within [from, end); nothing when any is not whole.
std::optional<QList<Box>> childrenOf(const QByteArray& data, qsizetype from, qsizetype end)
{
    QList<Box> boxes;
    while (from < end) {
        const auto box = boxAt(data, from, end);
        if (!box)
            return std::nullopt;
        boxes << *box;
        // Every accepted box is at least 8 bytes, so each pass advances and the loop ends.
        from = box->end();
    }
    return boxes;
}

// A box of `type` around `body`, its size in as many bytes as the original's header used.
QByteArray boxed(quint32 type, const QByteArray& body, qsizetype header)
{
    const quint64 size = quint64(body.size()) + quint64(header);
    if (header == 16)
        return big(1, 4) + big(type, 4) + big(size, 8) + body;
    return big(size, 4) + big(type, 4) + body;
}

const Box* firstOf(const QList<Box>& boxes, quint32 type)
{
    for (const Box& box : boxes)
        if (box.type == type)
            return &box;
    return nullptr;
}

// A traf's track and base decode time, and where that time is written.
struct TrackFragment {
    quint32 track = 0;
    std::optional<Box> tfdt;
    int version = 0;
    quint64 time = 0;
};

std::optional<TrackFragment> readTraf(const QByteArray& data, const Box& traf)
{
    const auto children = childrenOf(data, traf.body(), traf.end());
    if (!children)
        return std::nullopt;
    const Box* tfhd = firstOf(*children, kTfhd);
    if (!tfhd || tfhd->size - tfhd->header < 8)
        return std::nullopt;
    TrackFragment fragment;
    // The track id follows tfhd's 4-byte version-and-flags word.
    fragment.track = quint32(readBig(data, tfhd->body() + 4, 4));
    if (const Box* tfdt = firstOf(*children, kTfdt)) {
        const int version = uchar(data[tfdt->body()]);
        // Version 0 stores the time in 4 bytes and version 1 in 8, so the body needs 8 or 12
        // bytes.
        const qsizetype needed = 4 + (version == 1 ? 8 : 4);
        if (version > 1 || tfdt->size - tfdt->header < needed)
            return fragment;
        fragment.tfdt = *tfdt;
        fragment.version = version;
        fragment.time = readBig(data, tfdt->body() + 4, version == 1 ? 8 : 4);
    }
    return fragment;
}

qint64 scaled(qint64 value, quint32 from, quint32 to)
{
    // Rounded to the nearest; a product of two 32-bit timescales and a time fits 128 bits.
    const __int128 product = __int128(value) * to;
    // Example: 900 ticks from 48000 to 90000 gives 81,000,000 plus 24,000, divided by 48000, which
    // is 1688; 1687.5 rounds up.
    const __int128 half = from / 2;
    // Negative values are rounded on their magnitude, so -1687.5 becomes -1688, symmetric with the
    // positive case.
    const __int128 result = product >= 0 ? (product + half) / from : -((-product + half) / from);
    return qint64(result);
}

// The base decode time moved, growing to 64 bits when it must; `traf` unchanged when it cannot.
QByteArray shiftedTraf(const QByteArray& data, const Box& traf, qint64 shift)
{
    const QByteArray same = data.mid(traf.begin, traf.size);
    const auto fragment = readTraf(data, traf);
    if (!fragment || !fragment->tfdt)
        return same;
    // A shift that would take the time below zero or past 64 bits returns the traf byte for byte.
    if (shift < 0 && quint64(-shift) > fragment->time)
        return same;
    if (shift > 0 && fragment->time > std::numeric_limits<quint64>::max() - quint64(shift))
        return same;
    const quint64 time = fragment->time + quint64(shift);
    const Box& tfdt = *fragment->tfdt;
    // A version 0 tfdt widens only when the new time exceeds 32 bits; version 1 stays wide.
    // Example: 4,294,967,000 plus 1,000 passes 0xFFFFFFFF, so the tfdt grows by 4 bytes.
    const bool wide = fragment->version == 1 || time > 0xFFFFFFFFull;
    // Keeps the version-and-flags word, then sets its version byte to match the new width.
    QByteArray body = data.mid(tfdt.body(), 4);
    body[0] = char(wide ? 1 : 0);
    body += big(time, wide ? 8 : 4);
    // Any bytes after the old time field are carried over unchanged.
    body += data.mid(tfdt.body() + 4 + (fragment->version == 1 ? 8 : 4),
        tfdt.end() - tfdt.body() - 4 - (fragment->version == 1 ? 8 : 4));
    // Boxes before and after the tfdt are copied; only the tfdt and the traf's size change.
    QByteArray inner = data.mid(traf.body(), tfdt.begin - traf.body()) + boxed(kTfdt, body, tfdt.header)
        + data.mid(tfdt.end(), traf.end() - tfdt.end());
    return boxed(kTraf, inner, traf.header);
}

// The sample data moved `growth` bytes further from the moof: the offsets that count from the
// moof, or from the start of the file, follow. False when one cannot.
bool movedData(QByteArray& moof, qint64 growth)
{
    const auto outer = boxAt(moof, 0, moof.size());
    const auto children = outer ? childrenOf(moof, outer->body(), outer->end()) : std::nullopt;
    if (!children)
        return false;
    bool firstTraf = true;
    for (const Box& traf : *children) {
        if (traf.type != kTraf)
            continue;
        const auto parts = childrenOf(moof, traf.body(), traf.end());
        const Box* tfhd = parts ? firstOf(*parts, kTfhd) : nullptr;
        if (!tfhd || tfhd->size - tfhd->header < 8)
            return false;
        const quint32 flags = quint32(readBig(moof, tfhd->body(), 4)) & 0xFFFFFF;
        // Offsets count from the moof when no explicit base is given and either
        // default-base-is-moof is set or this is the first traf. A later traf with neither counts
        // from the previous track's data.
        const bool fromMoof = !(flags & kBaseDataOffset) && ((flags & kDefaultBaseIsMoof) || firstTraf);
        firstTraf = false;
        if (flags & kBaseDataOffset) {
            if (tfhd->size - tfhd->header < 16)
                return false;
            const qsizetype at = tfhd->body() + 8;
            // An explicit base offset counts from the start of the file, and the sample data moved
            // that much further too.
            writeBig(moof, at, readBig(moof, at, 8) + quint64(growth), 8);
            continue;
        }
        if (!fromMoof)
            continue; // counts from the end of the previous track's data, which moved as much
        for (const Box& trun : *parts) {
            if (trun.type != kTrun)
                continue;
            // A trun without its own data offset cannot be adjusted, so the whole rewrite is
            // refused.
            if (trun.size - trun.header < 12 || !(readBig(moof, trun.body(), 4) & kDataOffset))
                return false;
            const qsizetype at = trun.body() + 8;
            // The offset is signed 32-bit. Example: 1,200 in a moof grown by 4 becomes 1,204; a
            // result outside 32 bits refuses the rewrite.
            const qint64 offset = qint32(quint32(readBig(moof, at, 4))) + growth;
            if (offset > std::numeric_limits<qint32>::max() || offset < std::numeric_limits<qint32>::min())
                return false;
            writeBig(moof, at, quint32(qint32(offset)), 4);
        }
    }
    return true;
}

// Whether a box within a moof can be read as the core's reader reads it: containers filled by
// whole boxes, not too deep, and a trun holding the samples it counts.
bool sound(const QByteArray& data, const Box& box, int depth)
{
    // The depth bound keeps recursion limited on deeply nested input.
    if (depth > KSFmp4Retimer::depthLimit)
        return false;
    if (box.type == kMoof || box.type == kTraf) {
        const auto children = childrenOf(data, box.body(), box.end());
        if (!children)
            return false;
        for (const Box& child : *children) {
            if (!sound(data, child, depth + 1))
                return false;
        }
        return true;
    }
    if (box.type == kTrun) {
        const qint64 body = box.size - box.header;
        if (body < 8)
            return false;
        const quint32 flags = quint32(readBig(data, box.body(), 4)) & 0xFFFFFF;
        const quint64 count = readBig(data, box.body() + 4, 4);
        // Example: flags 0x000301 set data offset, duration and size, giving 12 fixed bytes and 8
        // per sample. So 10 samples need a body of at least 92 bytes.
        const qint64 fixed = 8 + (flags & kDataOffset ? 4 : 0) + (flags & kFirstSampleFlags ? 4 : 0);
        // Duration, size, flags and composition offset: four bytes each, per sample.
        const int perSample
            = 4 * ((flags >> 8 & 1) + (flags >> 9 & 1) + (flags >> 10 & 1) + (flags >> 11 & 1));
        // The product is taken in 64 bits; a 32-bit count times at most 16 cannot wrap.
        return fixed <= body && count * quint64(perSample) <= quint64(body - fixed);
    }
    return true;
}

} // namespace

KSFmp4Retimer::Tracks KSFmp4Retimer::tracksOf(const QByteArray& init)
{
    Tracks tracks;
    // childrenOf gives nothing when the last box is cut off; the loop below then keeps every whole
    // box up to the first broken one.
    const auto top = childrenOf(init, 0, init.size());
    // An init segment cut short still names its tracks when its moov is whole.
    QList<Box> boxes;
    if (top) {
        boxes = *top;
    } else {
        qsizetype at = 0;
        while (const auto box = boxAt(init, at, init.size())) {
            boxes << *box;
            at = box->end();
        }
    }
    const Box* moov = firstOf(boxes, fourcc("moov"));
    const auto traks = moov ? childrenOf(init, moov->body(), moov->end()) : std::nullopt;
    if (!traks)
        return tracks;
    for (const Box& trak : *traks) {
        if (trak.type != fourcc("trak"))
            continue;
        const auto parts = childrenOf(init, trak.body(), trak.end());
        const Box* tkhd = parts ? firstOf(*parts, fourcc("tkhd")) : nullptr;
        const Box* mdia = parts ? firstOf(*parts, fourcc("mdia")) : nullptr;
        const auto media = mdia ? childrenOf(init, mdia->body(), mdia->end()) : std::nullopt;
        const Box* mdhd = media ? firstOf(*media, fourcc("mdhd")) : nullptr;
        if (!tkhd || !mdhd)
            continue;
        // version 1 has 64-bit creation and modification times before them.
        const qsizetype trackAt = uchar(init[tkhd->body()]) == 1 ? 20 : 12;
        const qsizetype scaleAt = uchar(init[mdhd->body()]) == 1 ? 20 : 12;
        if (tkhd->size - tkhd->header < trackAt + 4 || mdhd->size - mdhd->header < scaleAt + 4)
            continue;
        const quint32 track = quint32(readBig(init, tkhd->body() + trackAt, 4));
        const quint32 timescale = quint32(readBig(init, mdhd->body() + scaleAt, 4));
        // A track with timescale 0 is left out, so its fragments are never shifted and scaled
        // never divides by it.
        if (timescale > 0)
            tracks.insert(track, timescale);
    }
    return tracks;
}

KSFmp4Retimer::KSFmp4Retimer(std::function<Tracks()> tracks, std::function<qint64(qint64)> shiftFor)
    : m_trackSource(std::move(tracks))
    , m_shiftFor(std::move(shiftFor))
{
}

QByteArray KSFmp4Retimer::feed(const QByteArray& data)
{
    if (m_broken)
        return {};
    // Only finished output is returned; bytes of an incomplete box wait in m_input for the next
    // call.
    m_input += data;
    take();
    return std::exchange(m_output, {});
}

QByteArray KSFmp4Retimer::finish()
{
    if (m_broken)
        return {};
    // Whatever remains, even a partial box, goes out as is, held bytes are released, and no
    // pass-through is owed after this.
    put(std::exchange(m_input, {}));
    release();
    m_passLeft = 0;
    return std::exchange(m_output, {});
}

void KSFmp4Retimer::put(const QByteArray& data)
{
    if (m_released) {
        m_output += data;
        return;
    }
    m_held += data;
    // Boxes before the first moof are small (styp, sidx, prft); what passes this is not held.
    if (m_held.size() > holdLimit)
        release();
}

void KSFmp4Retimer::release()
{
    m_released = true;
    // From now on put forwards straight to the output.
    m_output += std::exchange(m_held, {});
}

void KSFmp4Retimer::breakOff()
{
    m_broken = true;
    m_input.clear();
    m_held.clear();
    m_output.clear();
}

void KSFmp4Retimer::take()
{
    while (!m_input.isEmpty() && !m_broken) {
        if (m_passLeft > 0) {
            // A pass-through box may span many calls; m_passLeft carries the bytes still owed to
            // it.
            const qsizetype count = qsizetype(qMin<qint64>(m_passLeft, m_input.size()));
            put(m_input.left(count));
            m_input.remove(0, count);
            m_passLeft -= count;
            continue;
        }
        if (m_input.size() < 8)
            return;
        const quint32 small = quint32(readBig(m_input, 0, 4));
        const quint32 type = quint32(readBig(m_input, 4, 4));
        qint64 size = small;
        if (small == 1) {
            if (m_input.size() < 16)
                return;
            const quint64 large = readBig(m_input, 8, 8);
            size = large > quint64(std::numeric_limits<qint64>::max()) ? -1 : qint64(large);
        }
        // A size of 0 runs to the end of the stream: the core would read every later segment
        // into it.
        if (size < (small == 1 ? 16 : 8) || (m_length >= 0 && size > m_length - m_at)
            || (type == kMoof && size > holdLimit)) {
            // Reached for a size smaller than its header, a box running past the known stream
            // length counted from m_at, or a moof larger than holdLimit. Everything buffered is
            // discarded.
            breakOff();
            return;
        }
        // A moof already passed the check, so the stream is judged usable and the held bytes can
        // go out.
        if (m_moofChecked)
            release();
        // Other boxes stream through by count without being buffered whole, so a large mdat does
        // not accumulate in memory.
        if (type != kMoof) {
            m_at += size;
            m_passLeft = size;
            continue;
        }
        // A moof is only handled whole, so the loop waits for more input.
        if (m_input.size() < size)
            return;
        const QByteArray moof = m_input.left(qsizetype(size));
        const auto outer = boxAt(moof, 0, moof.size());
        if (!outer || !sound(moof, *outer, 0)) {
            breakOff();
            return;
        }
        m_input.remove(0, qsizetype(size));
        m_at += size;
        m_moofChecked = true;
        // The shift comes from the first moof with a usable tfdt on a known track; moofs before
        // that pass unchanged.
        if (!m_decided)
            decideFrom(moof);
        put(m_decided && m_shift != 0 ? rewrittenMoof(moof) : moof);
    }
}

void KSFmp4Retimer::decideFrom(const QByteArray& moof)
{
    const auto outer = boxAt(moof, 0, moof.size());
    const auto children = outer ? childrenOf(moof, outer->body(), outer->end()) : std::nullopt;
    if (!children)
        return;
    // Fetched when first needed; an empty result is asked for again at the next moof.
    if (m_tracks.isEmpty() && m_trackSource)
        m_tracks = m_trackSource();
    std::optional<qint64> earliest;
    for (const Box& traf : *children) {
        if (traf.type != kTraf)
            continue;
        const auto fragment = readTraf(moof, traf);
        const quint32 timescale = fragment ? m_tracks.value(fragment->track) : 0;
        if (!timescale || !fragment->tfdt || fragment->time > quint64(std::numeric_limits<qint64>::max()))
            continue;
        // Example: a tfdt of 48000 on a 48000 timescale is one second, which becomes 90000 at 90
        // kHz.
        const qint64 time = scaled(qint64(fragment->time), timescale, 90000);
        earliest = earliest ? qMin(*earliest, time) : time;
    }
    if (!earliest)
        return;
    // Without a shift function the shift is 0, and take then never rewrites.
    m_shift = m_shiftFor ? m_shiftFor(*earliest) : 0;
    m_decided = true;
}

qint64 KSFmp4Retimer::shiftIn(quint32 timescale) const
{
    // Example: a shift of 90000 becomes 48000 on a 48 kHz track.
    return scaled(m_shift, 90000, timescale);
}

QByteArray KSFmp4Retimer::rewrittenMoof(const QByteArray& moof) const
{
    const auto outer = boxAt(moof, 0, moof.size());
    const auto children = outer ? childrenOf(moof, outer->body(), outer->end()) : std::nullopt;
    if (!children)
        return moof;
    QByteArray inner;
    for (const Box& child : *children) {
        // Trafs of unknown tracks and all other boxes are copied byte for byte.
        const quint32 timescale = child.type == kTraf
            ? m_tracks.value(readTraf(moof, child).value_or(TrackFragment {}).track)
            : 0;
        inner += timescale ? shiftedTraf(moof, child, shiftIn(timescale)) : moof.mid(child.begin, child.size);
    }
    QByteArray result = boxed(kMoof, inner, outer->header);
    // Only tfdts widened to 64 bits change the size, by 4 bytes each. The sample data after the
    // moof then lies that much further, so the data offsets must follow.
    const qint64 growth = result.size() - moof.size();
    // If the offsets cannot follow, the original moof passes unshifted rather than pointing at the
    // wrong bytes.
    if (growth != 0 && !movedData(result, growth))
        return moof;
    return result;
}
