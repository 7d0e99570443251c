#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QUrl>

// An HLS playlist as the player reads it. The media backend gives a stream no length and cannot
// seek in it, so the player takes the length from the segments of a finished playlist and starts
// a new playback from the segment that holds the wanted time.
class KSPlaylist {
public:
    static constexpr qsizetype kMaxBytes = 4 * 1024 * 1024;

    // Whether an address names a playlist (by its path).
    static bool isPlaylistUrl(const QUrl& url);
    static KSPlaylist parse(const QByteArray& text, const QUrl& address);

    // A master playlist: the address of its first stream.
    bool isMaster() const { return m_variant.isValid(); }
    QUrl variant() const { return m_variant; }
    // A finished playlist of segments the player may open (http or https, or files beside a
    // playlist that is a file): only such a playlist gets a length and seeking.
    bool isComplete() const { return m_complete; }
    double duration() const; // seconds
    int segmentCount() const { return int(m_segments.size()); }
    // The segment that holds the time, and where it starts.
    int segmentAt(double seconds) const;
    double segmentStart(int index) const;
    // The playlist from one segment on, every address absolute.
    QByteArray from(int first) const;

private:
    struct Segment {
        double start = 0;
        double length = 0;
        QStringList tags; // the tags that stand before it
        QString address;
        QString key; // the key and map tags in force before its own tags
        QString map;
    };
    QStringList m_head;
    QList<Segment> m_segments;
    qint64 m_sequence = 0;
    QUrl m_variant;
    bool m_complete = false;
};
