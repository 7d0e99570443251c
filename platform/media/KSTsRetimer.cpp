/*
 * Moves the PCR, OPCR, PTS and DTS fields of a transport stream in place as its bytes stream
 * through, without demuxing. Input is cut into 188-byte packets while in sync and passed on as raw
 * bytes otherwise. All output is held until the first PTS is seen or the held bytes would pass
 * holdLimit; decide then fixes the shift, applies it to the held packets, and every later packet
 * is shifted as it comes. feed and finish give nothing while undecided; finish decides with no
 * PTS, so m_shiftFor is not asked.
 */
#include "media/KSTsRetimer.h"

#include <utility>

namespace {

constexpr qsizetype packetSize = 188;
constexpr uchar syncByte = 0x47;
// PTS, DTS and PCR bases are 33-bit counters, so a moved value wraps at 2^33.
constexpr qint64 clockWrap = qint64(1) << 33;

// Where a packet's clock fields begin, -1 for those it does not carry.
struct Stamps {
    int pcr = -1;
    int opcr = -1;
    int pts = -1;
    int dts = -1;
};

// Streams whose PES header has the optional fields: not the program stream map, padding, private
// stream 2, ECM, EMM, DSM-CC, H.222.1 type E or the directory.
bool carriesTimestamps(uchar streamId)
{
    switch (streamId) {
    case 0xBC:
    case 0xBE:
    case 0xBF:
    case 0xF0:
    case 0xF1:
    case 0xF2:
    case 0xF8:
    case 0xFF:
        return false;
    default:
        // Ids below 0xBD are not PES stream ids here; 0xBC, the program stream map, is left out
        // above.
        return streamId >= 0xBD;
    }
}

Stamps stampsOf(const uchar* p)
{
    Stamps stamps;
    // Null packets (PID 0x1FFF) and those with adaptation control 0 carry no fields.
    const int pid = (p[1] & 0x1F) << 8 | p[2];
    const int control = (p[3] >> 4) & 3;
    if (pid == 0x1FFF || control == 0)
        return stamps;
    int payload = 4;
    // Adaptation field: length at 4, flags at 5, then PCR and OPCR, 6 bytes each, taken only when
    // they fit inside the field. A length running past the packet gives no fields at all.
    if (control & 2) {
        const int length = p[4];
        const int end = 5 + length;
        if (end > packetSize)
            return stamps;
        if (length > 0) {
            int at = 6;
            if (p[5] & 0x10) {
                if (at + 6 <= end)
                    stamps.pcr = at;
                at += 6;
            }
            if ((p[5] & 0x08) && at + 6 <= end)
                stamps.opcr = at;
        }
        payload = end;
    }
    // A payload that starts a PES packet and is not scrambled.
    if (!(control & 1) || !(p[1] & 0x40) || (p[3] >> 6) != 0)
        return stamps;
    const uchar* pes = p + payload;
    const int room = packetSize - payload;
    // The PES start code, a stream with optional fields and the marker bits in pes[6] must all be
    // there; 9 bytes of room reach the header length byte.
    if (room < 9 || pes[0] != 0 || pes[1] != 0 || pes[2] != 1 || !carriesTimestamps(pes[3])
        || (pes[6] & 0xC0) != 0x80)
        return stamps;
    const int flags = pes[7] >> 6, headerLength = pes[8];
    // Flags 2 mean a PTS only, 5 bytes at 9; flags 3 a PTS then a DTS at 14. The header length and
    // the packet must hold them: a payload at 4 has room 184, enough for both.
    if (flags == 2 && headerLength >= 5 && room >= 14) {
        stamps.pts = payload + 9;
    } else if (flags == 3 && headerLength >= 10 && room >= 19) {
        stamps.pts = payload + 9;
        stamps.dts = payload + 14;
    }
    return stamps;
}

// PTS and DTS: a 4-bit prefix, then 33 bits in pieces of 3, 15 and 15, each followed by a marker bit.
qint64 readTimestamp(const uchar* p)
{
    return qint64((p[0] >> 1) & 7) << 30 | qint64(p[1]) << 22 | qint64(p[2] >> 1) << 15 | qint64(p[3]) << 7
        | (p[4] >> 1);
}

void writeTimestamp(uchar* p, qint64 value)
{
    // Only value bits are replaced: the prefix and the marker bits in p[0], p[2] and p[4] keep
    // what the packet had.
    p[0] = uchar((p[0] & 0xF1) | ((value >> 29) & 0x0E));
    p[1] = uchar(value >> 22);
    p[2] = uchar((p[2] & 0x01) | ((value >> 14) & 0xFE));
    p[3] = uchar(value >> 7);
    p[4] = uchar((p[4] & 0x01) | ((value << 1) & 0xFE));
}

// PCR and OPCR: a 33-bit base, 6 reserved bits, a 9-bit extension.
qint64 readClockBase(const uchar* p)
{
    return qint64(p[0]) << 25 | qint64(p[1]) << 17 | qint64(p[2]) << 9 | qint64(p[3]) << 1 | (p[4] >> 7);
}

void writeClockBase(uchar* p, qint64 value)
{
    p[0] = uchar(value >> 25);
    p[1] = uchar(value >> 17);
    p[2] = uchar(value >> 9);
    p[3] = uchar(value >> 1);
    // The base's low bit shares p[4] with the reserved bits and extension, which keep their value;
    // the extension is not moved.
    p[4] = uchar((p[4] & 0x7F) | ((value & 1) << 7));
}

void shiftPacket(uchar* p, qint64 shift)
{
    const Stamps stamps = stampsOf(p);
    // Adding and taking the remainder wraps at 2^33: a shift of 2^33 - 900000 (back by 900000)
    // turns 1000000 into 100000.
    const auto moved = [shift](qint64 value) { return (value + shift) % clockWrap; };
    for (int at : { stamps.pcr, stamps.opcr }) {
        if (at >= 0)
            writeClockBase(p + at, moved(readClockBase(p + at)));
    }
    for (int at : { stamps.pts, stamps.dts }) {
        if (at >= 0)
            writeTimestamp(p + at, moved(readTimestamp(p + at)));
    }
}

} // namespace

KSTsRetimer::KSTsRetimer(std::function<qint64(qint64 firstPts)> shiftFor)
    : m_shiftFor(std::move(shiftFor))
{
}

QByteArray KSTsRetimer::feed(const QByteArray& data)
{
    // A partial packet left from earlier calls is cut together with the new bytes.
    m_input.append(data);
    take(false);
    return ready();
}

QByteArray KSTsRetimer::finish()
{
    take(true);
    if (!m_decided)
        decide(-1);
    return ready();
}

// Cuts the input into packets and the bytes between them. Each cut depends only on bytes already
// there, so the same stream cut in other pieces gives the same bytes out.
void KSTsRetimer::take(bool atEnd)
{
    const char* bytes = m_input.constData();
    const qsizetype size = m_input.size();
    qsizetype at = 0;
    while (at < size) {
        // In sync, each packet must begin with the sync byte, or the search starts again from that
        // byte; a packet not yet complete waits for more input.
        if (m_inSync) {
            if (uchar(bytes[at]) != syncByte) {
                m_inSync = false;
            } else if (at + packetSize <= size) {
                addPacket(bytes + at);
                at += packetSize;
            } else {
                break;
            }
            continue;
        }
        // Out of sync, bytes up to the next sync byte pass through unchanged. That byte starts a
        // packet only when another follows 188 bytes later, or at the end when exactly one packet
        // is left; otherwise it passes as raw and the search goes on.
        const qsizetype sync = m_input.indexOf(char(syncByte), at);
        if (sync < 0) {
            addRaw(bytes + at, size - at);
            at = size;
            break;
        }
        addRaw(bytes + at, sync - at);
        at = sync;
        if (sync + packetSize < size) {
            if (uchar(bytes[sync + packetSize]) == syncByte) {
                m_inSync = true;
            } else {
                addRaw(bytes + sync, 1);
                ++at;
            }
        } else if (atEnd && sync + packetSize == size) {
            m_inSync = true;
        } else {
            // Too few bytes to confirm the candidate: it stays in m_input for the next call.
            break;
        }
    }
    // At the end whatever could not be cut, such as a partial packet, goes out unchanged.
    if (atEnd) {
        addRaw(bytes + at, size - at);
        at = size;
    }
    m_input.remove(0, at);
}

void KSTsRetimer::addPacket(const char* packet)
{
    // Holding ends when the output would pass holdLimit; the shift is then decided without a PTS.
    if (!m_decided && m_output.size() + packetSize > holdLimit)
        decide(-1);
    const qsizetype offset = m_output.size();
    m_output.append(packet, packetSize);
    // Once decided, a packet is shifted as it arrives; before that only its offset is kept so
    // decide can shift it in place.
    if (m_decided) {
        if (m_shift != 0)
            shiftPacket(reinterpret_cast<uchar*>(m_output.data() + offset), m_shift);
        return;
    }
    m_heldPackets << offset;
    const uchar* held = reinterpret_cast<const uchar*>(m_output.constData() + offset);
    // The first PES header with a PTS, in any stream, decides the shift.
    const int pts = stampsOf(held).pts;
    if (pts >= 0)
        decide(readTimestamp(held + pts));
}

void KSTsRetimer::addRaw(const char* bytes, qsizetype size)
{
    if (size <= 0)
        return;
    if (!m_decided && m_output.size() + size > holdLimit)
        decide(-1);
    m_output.append(bytes, size);
}

void KSTsRetimer::decide(qint64 firstPts)
{
    m_decided = true;
    m_firstPts = firstPts;
    if (firstPts >= 0 && m_shiftFor)
        m_shift = ((m_shiftFor(firstPts) % clockWrap) + clockWrap) % clockWrap;
    if (m_shift != 0) {
        for (qsizetype offset : std::as_const(m_heldPackets))
            shiftPacket(reinterpret_cast<uchar*>(m_output.data() + offset), m_shift);
    }
    m_heldPackets.clear();
}

QByteArray KSTsRetimer::ready()
{
    if (!m_decided)
        return {};
    // Hands over all that was produced and leaves an empty output.
    return std::exchange(m_output, QByteArray());
}
