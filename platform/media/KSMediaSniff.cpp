#include "media/KSMediaSniff.h"

#include <QByteArrayView>

#include <algorithm>
#include <array>

namespace {

enum class Match { No, Maybe, Yes };

struct Head {
    const uchar* bytes;
    qsizetype size;
    bool complete; // no more bytes will be looked at
    uchar operator[](qsizetype i) const { return bytes[i]; }
};

quint32 bigEndian32(const uchar* p)
{
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
}

Match prefix(const Head& head, QByteArrayView signature)
{
    const qsizetype n = qMin(head.size, signature.size());
    if (QByteArrayView(head.bytes, n) != signature.first(n))
        return Match::No;
    return n == signature.size() ? Match::Yes : (head.complete ? Match::No : Match::Maybe);
}

Match transportStream(const Head& head)
{
    constexpr int wanted = 4;
    int synced = 0;
    for (qsizetype at = 0; at < head.size && synced < wanted; at += 188, ++synced) {
        if (head[at] != 0x47)
            return Match::No;
    }
    if (synced == wanted)
        return Match::Yes;
    if (head.complete)
        return head.size >= 188 ? Match::Yes : Match::No;
    return Match::Maybe;
}

bool isBoxTypeChar(uchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' '
        || c == 0xA9;
}

// ISO base media boxes: the first of a kind that begins a file or a fragment, with a size that
// fits (below 256 MiB unless given in 64 bits), and every box header after it within the first
// 4 KiB with a size and a four-letter type.
Match isoBoxes(const Head& head)
{
    static const std::array<QByteArrayView, 12> openers
        = { "ftyp", "styp", "moof", "moov", "sidx", "emsg", "prft", "free", "skip", "mdat", "wide", "pdin" };
    if (head.size == 0)
        return Match::Maybe;
    if (head[0] >= 0x10)
        return Match::No;
    if (head.size < 8)
        return head.complete ? Match::No : Match::Maybe;
    const QByteArrayView type(head.bytes + 4, 4);
    if (std::find(openers.begin(), openers.end(), type) == openers.end())
        return Match::No;
    quint64 size = bigEndian32(head.bytes);
    if (size == 1) {
        if (head.size < 16)
            return head.complete ? Match::No : Match::Maybe;
        size = quint64(bigEndian32(head.bytes + 8)) << 32 | bigEndian32(head.bytes + 12);
        if (size < 16)
            return Match::No;
    } else if (size != 0 && size < 8) {
        return Match::No;
    }
    if ((type == "ftyp" || type == "styp") && (size < 16 || (size - 16) % 4 != 0))
        return Match::No;
    // Every box header within the look is checked before answering, so that more bytes never turn
    // the answer; each box takes at least 8 bytes, so the walk stays short.
    quint64 at = size;
    while (true) {
        if (size == 0 || at >= quint64(KSMediaSniff::headBytes))
            return Match::Yes;
        if (at + 8 > quint64(head.size))
            return head.complete ? Match::Yes : Match::Maybe;
        size = bigEndian32(head.bytes + at);
        for (int i = 4; i < 8; ++i) {
            if (!isBoxTypeChar(head[at + i]))
                return Match::No;
        }
        if (size == 1)
            return Match::Yes;
        if (size != 0 && size < 8)
            return Match::No;
        at += size;
    }
}

// Frame headers of an elementary audio stream: the length of the frame that begins here, 0 when
// the head ends inside the header (the bytes it has agree), -1 when it is no such header.
using FrameLength = int (*)(const uchar* p, qsizetype available);

int adtsFrame(const uchar* p, qsizetype available)
{
    if (p[0] != 0xFF || (available > 1 && (p[1] & 0xF6) != 0xF0)
        || (available > 2 && ((p[2] >> 2) & 0xF) > 12))
        return -1;
    if (available < 7)
        return 0;
    const int length = (p[3] & 3) << 11 | p[4] << 3 | p[5] >> 5;
    const int header = (p[1] & 1) ? 7 : 9;
    return length >= header ? length : -1;
}

int mpegAudioFrame(const uchar* p, qsizetype available)
{
    static constexpr short bitrates[5][16] = {
        { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0 }, // MPEG-1 layer I
        { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0 }, // MPEG-1 layer II
        { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0 }, // MPEG-1 layer III
        { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0 }, // MPEG-2/2.5 layer I
        { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0 }, // MPEG-2/2.5 layers II, III
    };
    static constexpr int rates[3] = { 44100, 48000, 32000 };
    if (p[0] != 0xFF)
        return -1;
    if (available < 2)
        return 0;
    const int version = (p[1] >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layer = 4 - ((p[1] >> 1) & 3); // 4: reserved
    if ((p[1] & 0xE0) != 0xE0 || version == 1 || layer == 4)
        return -1;
    if (available < 3)
        return 0;
    const int bitrateIndex = p[2] >> 4, rateIndex = (p[2] >> 2) & 3, padding = (p[2] >> 1) & 1;
    // Free-format frames give no length to check the next header by.
    if (bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return -1;
    const bool mpeg1 = version == 3;
    const int table = mpeg1 ? layer - 1 : (layer == 1 ? 3 : 4);
    const int bitrate = bitrates[table][bitrateIndex] * 1000;
    const int rate = rates[rateIndex] >> (mpeg1 ? 0 : (version == 2 ? 1 : 2));
    if (layer == 1)
        return (12 * bitrate / rate + padding) * 4;
    return ((layer == 3 && !mpeg1) ? 72 : 144) * bitrate / rate + padding;
}

// AC-3 (bsid up to 10) and E-AC-3 (bsid 11 to 16) sync frames.
int ac3Frame(const uchar* p, qsizetype available)
{
    if (p[0] != 0x0B || (available > 1 && p[1] != 0x77))
        return -1;
    if (available < 6)
        return 0;
    const int bsid = p[5] >> 3;
    if (bsid <= 10) {
        static constexpr short bitrates[19]
            = { 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 576, 640 };
        static constexpr int rates[3] = { 48000, 44100, 32000 };
        const int rateCode = p[4] >> 6, sizeCode = p[4] & 0x3F;
        if (rateCode == 3 || sizeCode >= 38)
            return -1;
        // 1536 samples a frame, in 16-bit words; 44.1 kHz frames alternate by one word.
        const int words
            = bitrates[sizeCode / 2] * 96000 / rates[rateCode] + (rateCode == 1 ? (sizeCode & 1) : 0);
        return words * 2;
    }
    if (bsid <= 16) {
        if ((p[2] >> 6) == 3 || (p[4] >> 6 == 3 && ((p[4] >> 4) & 3) == 3))
            return -1;
        return ((((p[2] & 7) << 8) | p[3]) + 1) * 2;
    }
    return -1;
}

// Two whole frames in a row make a stream; one does when no more bytes are looked at.
Match frames(const Head& head, FrameLength frameLength)
{
    qsizetype at = 0;
    int seen = 0;
    while (at < head.size && seen < 2) {
        const int length = frameLength(head.bytes + at, head.size - at);
        if (length < 0)
            return Match::No;
        if (length == 0)
            break;
        ++seen;
        at += length;
    }
    if (seen == 2)
        return Match::Yes;
    if (head.complete)
        return seen == 1 ? Match::Yes : Match::No;
    return Match::Maybe;
}

Match id3Tag(const Head& head)
{
    const Match start = prefix(head, "ID3");
    if (start != Match::Yes)
        return start;
    if (head.size < 10)
        return head.complete ? Match::No : Match::Maybe;
    if (head[3] == 0xFF || head[4] == 0xFF)
        return Match::No;
    for (int i = 6; i < 10; ++i) {
        if (head[i] >= 0x80)
            return Match::No;
    }
    return Match::Yes;
}

} // namespace

KSMediaSniff::Verdict KSMediaSniff::classify(const QByteArray& bytes, bool final)
{
    const Head head { reinterpret_cast<const uchar*>(bytes.constData()), qMin(bytes.size(), headBytes),
        final || bytes.size() >= headBytes };
    if (head.size == 0)
        return head.complete ? Verdict::NotMedia : Verdict::NeedMore;
    const Match matches[] = {
        transportStream(head),
        isoBoxes(head),
        id3Tag(head),
        frames(head, adtsFrame),
        frames(head, mpegAudioFrame),
        frames(head, ac3Frame),
        prefix(head, "\x1A\x45\xDF\xA3"), // Matroska / WebM EBML header
        prefix(head, QByteArrayView("FLV\x01", 4)),
    };
    bool undecided = false;
    for (Match match : matches) {
        if (match == Match::Yes)
            return Verdict::Media;
        undecided = undecided || match == Match::Maybe;
    }
    return undecided && !head.complete ? Verdict::NeedMore : Verdict::NotMedia;
}
