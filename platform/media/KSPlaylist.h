#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QUrl>

#include <climits>

// An HLS playlist as the player reads it. The media backend gives a stream no length and cannot
// seek in it, so the player takes the length from the segments of a finished playlist and starts
// a new playback from the segment that holds the wanted time.
class KSPlaylist {
public:
    static constexpr qsizetype kMaxBytes = 4 * 1024 * 1024;
    // The longest length the player's timeline holds (milliseconds in an int); a longer one is
    // taken as unknown.
    static constexpr double kMaxSeconds = INT_MAX / 1000;

    // Whether an address names a playlist (by its path).
    static bool isPlaylistUrl(const QUrl& url);
    // Slow for a large playlist (about a second for kMaxBytes): not for the GUI thread.
    static KSPlaylist parse(const QByteArray& text, const QUrl& address);
    // A master playlist of one picture stream and one sound stream beside it.
    static QByteArray master(const QUrl& video, const QUrl& audio);

    // A master playlist: the address of its first stream, and of the sound that stream takes
    // from a rendition of its own (invalid when its sound is in the stream itself).
    bool isMaster() const { return m_variant.isValid(); }
    QUrl variant() const { return m_variant; }
    QUrl audio() const { return m_audio; }
    // A finished playlist of segments the player may open (http or https, or files beside a
    // playlist that is a file), of a length the timeline holds: only such a playlist gets a
    // length and seeking.
    bool isComplete() const { return m_complete; }
    double duration() const; // seconds
    int segmentCount() const { return int(m_segments.size()); }
    // The segment that holds the time, and where it starts.
    int segmentAt(double seconds) const;
    double segmentStart(int index) const;
    // The playlist from one segment on, every address absolute; with a count, only that many
    // segments and, when some are left out, no end (a live playlist, read again for the rest).
    // With a base, segment i is named base + "/<i>.ts" instead of by its address.
    QByteArray from(int first, int count = -1, const QByteArray& base = QByteArray()) const;
    // Whether its segments can be fetched and remuxed one by one: plain web addresses, whole
    // files, no keys or separate headers.
    bool hasPlainSegments() const { return m_plain && m_complete; }
    // The segments' addresses, in order.
    QList<QByteArray> segmentAddresses() const { return m_addresses; }

private:
    struct Segment {
        double start = 0;
        double length = 0;
        qsizetype at = 0; // where its lines start in m_body
        qsizetype addressAt = 0; // where its address line starts in m_body
        bool ownKey = false; // whether its own tags set a key or a map
        bool ownMap = false;
        QString key; // the key and map tags in force before its own tags
        QString map;
    };
    QStringList m_head;
    // Every segment's tags and address, written once so that a later start is a copy.
    QByteArray m_body;
    QList<Segment> m_segments;
    QList<QByteArray> m_addresses;
    bool m_plain = true;
    qint64 m_sequence = 0;
    QUrl m_variant;
    QUrl m_audio;
    bool m_complete = false;
};
