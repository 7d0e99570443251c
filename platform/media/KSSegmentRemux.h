#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Moves the timestamps of an HLS transport stream segment. The media backend's clock follows its
// sound and starts at zero: a stream whose timestamps start far from zero (played from a later
// segment) keeps its picture waiting while the sound plays, so what the player plays is moved to
// start at zero. Segments come from sites: anything malformed is refused, never trusted.
class KSSegmentRemux {
public:
    static constexpr qsizetype kMaxBytes = 64 * 1024 * 1024;

    // Whether the bytes look like a transport stream (its sync bytes).
    static bool isTransportStream(const QByteArray& segment);
    // When the segment's first picture is shown, in microseconds; without pictures, the earliest
    // time (decoding or presentation) of any packet.
    static std::optional<qint64> firstTime(const QByteArray& segment);
    // The segment with every time moved back by shiftUs microseconds. What falls before zero stays,
    // its times below zero (the pictures after it are decoded from it): the backend decodes it and
    // neither shows nor plays it, so a segment played from a place inside it starts there, picture
    // and sound together. Empty, with the reason in error, when it cannot be read.
    static QByteArray shifted(const QByteArray& segment, qint64 shiftUs, QString* error = nullptr);
};
