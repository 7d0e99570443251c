#pragma once

#include <QByteArray>
#include <QHash>

#include <functional>

// Shifts the clock of fragmented MP4 media segments (ISO BMFF: moof and mdat boxes), streaming,
// so that the segments after a discontinuity go on from where the list says they begin.
// Every track fragment's base decode time (moof/traf/tfdt) moves by one shift, given in 90 kHz
// ticks and turned into each track's own timescale. The shift is decided once, at the first moof,
// from its earliest base decode time, by `shiftFor(firstTime)` (90 kHz ticks); the timescales come
// from the init segment, asked of `tracks()` then. A version-0 tfdt whose new value passes 32 bits
// becomes version 1: the boxes around it grow, and the sample data offsets that count from the
// moof (or the file) move with them. Segment indexes (sidx) are left as they are: FFmpeg's reader
// takes a fragment's time from its tfdt when it has one.
// Only a moof is held until it is whole (at most holdLimit); every other box goes through as it
// comes, once the first moof and the header of the box after it are checked: the core's reader ends
// the whole stream at one broken box, so a segment that is broken there never reaches it.
// A segment whose boxes are broken (a size of 0, smaller than its header or past the segment's
// length, a moof past holdLimit, boxes nested past a sane depth, a trun counting more samples than
// it holds) is broken(): nothing further comes out. What can be read but not retimed (a track of
// no known timescale, a time that would fall below 0) goes through unchanged.
class KSFmp4Retimer {
public:
    static constexpr qsizetype holdLimit = 1024 * 1024;
    // Boxes within a moof nest no deeper than this; the core's reader gives up past ten levels.
    static constexpr int depthLimit = 8;
    // tkhd track_ID → mdhd timescale.
    using Tracks = QHash<quint32, quint32>;

    // The tracks an init segment declares; empty when it holds no whole moov.
    static Tracks tracksOf(const QByteArray& init);

    KSFmp4Retimer(std::function<Tracks()> tracks, std::function<qint64(qint64 firstTime)> shiftFor);
    // Takes bytes as they come; returns the bytes ready to send.
    QByteArray feed(const QByteArray& data);
    // The rest (a box cut short is passed unchanged); nothing once broken.
    QByteArray finish();
    bool decided() const { return m_decided; }
    // The segment's length when the site names it: a box that passes it is broken.
    void setLength(qint64 bytes) { m_length = bytes; }
    bool broken() const { return m_broken; }

private:
    void take();
    void decideFrom(const QByteArray& moof);
    qint64 shiftIn(quint32 timescale) const;
    QByteArray rewrittenMoof(const QByteArray& moof) const;
    void put(const QByteArray& data);
    void release();
    void breakOff();

    std::function<Tracks()> m_trackSource;
    std::function<qint64(qint64)> m_shiftFor;
    Tracks m_tracks;
    QByteArray m_input; // the start of a moof not yet whole, or of a box header
    QByteArray m_output;
    QByteArray m_held; // checked boxes waiting for the first moof to be checked
    qint64 m_passLeft = 0; // bytes of a box going through as they come
    qint64 m_at = 0; // where the next box begins in the segment
    qint64 m_length = -1;
    bool m_moofChecked = false;
    bool m_released = false;
    bool m_broken = false;
    bool m_decided = false;
    qint64 m_shift = 0; // 90 kHz
};
