// Any bytes a site sends as a media segment go through the retimers, fed in pieces as they come,
// without a crash, a hang or a byte lost: a transport stream keeps its length, a fragmented MP4
// segment grows only by whole tfdt widenings, and one found broken gives nothing more after that.
#include "media/KSFmp4Retimer.h"
#include "media/KSTsRetimer.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte: how large the pieces are, and how far the clock moves.
    const qsizetype piece = 1 + (data[0] & 0x3f) * 61;
    const qint64 shift = (data[0] & 0x40) ? 900000 : -900000;
    const QByteArray bytes
        = QByteArray::fromRawData(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));

    KSTsRetimer ts([shift](qint64 first) { return first + shift < 0 ? 0 : shift; });
    // An init segment in front of the media, as a fixture's seed has it, tells the timescales.
    const KSFmp4Retimer::Tracks tracks = KSFmp4Retimer::tracksOf(bytes);
    KSFmp4Retimer mp4(
        [&] { return tracks; }, [shift](qint64 first) { return first + shift < 0 ? 0 : shift; });
    qsizetype tsOut = 0;
    qsizetype mp4Out = 0;
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        const QByteArray part = bytes.mid(at, piece);
        tsOut += ts.feed(part).size();
        const bool wasBroken = mp4.broken();
        const qsizetype out = mp4.feed(part).size();
        if (wasBroken && out != 0)
            std::abort();
        mp4Out += out;
    }
    tsOut += ts.finish().size();
    const bool wasBroken = mp4.broken();
    const qsizetype rest = mp4.finish().size();
    if (wasBroken && rest != 0)
        std::abort();
    mp4Out += rest;
    if (tsOut != bytes.size())
        std::abort();
    // A broken segment is dropped whole by the relay, so what came out before the break is moot.
    if (!mp4.broken() && (mp4Out < bytes.size() || (mp4Out - bytes.size()) % 8 != 0))
        std::abort();
    return 0;
}
