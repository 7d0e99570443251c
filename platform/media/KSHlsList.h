#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// An HLS list as its text says it, read without the network, so that a relay can hand the player
// what the list really holds and fetch every address it names itself.

enum class KSHlsUriKind {
    Segment,
    Key,
    Map /*EXT-X-MAP init section*/,
    Variant /*EXT-X-STREAM-INF*/,
    Rendition /*EXT-X-MEDIA URI*/,
    IFrame /*EXT-X-I-FRAME-STREAM-INF*/
};

struct KSHlsSegment {
    QUrl url; // resolved against the list's address
    double duration = 0; // #EXTINF
    double start = 0; // sum of the durations before it
    int run = 0; // counts #EXT-X-DISCONTINUITY tags before it (0 for the first run)
    // #EXT-X-BYTERANGE, resolved (offset follows the previous range of the same url when omitted);
    // -1 when none
    qint64 rangeLength = -1, rangeOffset = -1;
    bool encrypted = false; // under an #EXT-X-KEY whose METHOD is not NONE
    QUrl map; // the EXT-X-MAP init section in force, empty when none
};

struct KSHlsVariant {
    QUrl url;
    qint64 bandwidth = 0;
    QByteArray audioGroup;
};

// Only the renditions that name a URI: the others play inside a variant's own stream.
struct KSHlsRendition {
    QUrl url;
    QByteArray type /*AUDIO, VIDEO, SUBTITLES, CLOSED-CAPTIONS*/;
    QByteArray groupId;
    bool isDefault = false;
};

class KSHlsList {
public:
    enum class Kind { Master, Media };

    // Lists past these are refused whole.
    static constexpr qsizetype maxBytes = 8 * 1024 * 1024;
    static constexpr int maxEntries = 100000; // segments, variants, or URIs of any one kind

    // nullopt with *error set ("not a playlist", "too large", ...) for text that is not an M3U8
    // list (no #EXTM3U first line after an optional BOM and blank space), or whose lines pass the
    // limits (over 8 MiB or over 100000 segments/variants), or that is broken (a bad #EXTINF
    // duration or byte range, a URI line no #EXTINF or #EXT-X-STREAM-INF announces, variants
    // and segments in one list).
    static std::optional<KSHlsList> parse(
        const QByteArray& text, const QUrl& address, QString* error = nullptr);

    Kind kind() const { return m_kind; }
    QUrl address() const { return m_address; }

    // Media lists
    const QList<KSHlsSegment>& segments() const { return m_segments; }
    bool ended() const { return m_ended; } // #EXT-X-ENDLIST seen
    double length() const { return m_length; } // sum of #EXTINF
    qint64 mediaSequence() const { return m_mediaSequence; } // #EXT-X-MEDIA-SEQUENCE

    // Master lists
    const QList<KSHlsVariant>& variants() const { return m_variants; }
    const QList<KSHlsRendition>& renditions() const { return m_renditions; }

    // Every URI the list names, in order, with its kind: the lines and the URI="…" attributes of
    // EXT-X-KEY, EXT-X-MAP, EXT-X-MEDIA, EXT-X-I-FRAME-STREAM-INF and EXT-X-SESSION-KEY.
    // The list's text with each URI replaced by what `map` returns for it (already a text to put
    // there; quoted attributes stay quoted), every other byte kept as it was. `index` counts the
    // URIs of that kind from 0 (for segments the index into segments(), for variants into
    // variants(), for renditions into renditions()). A line break or, in a quoted value, a quote
    // in what `map` returns is percent-encoded, so that it cannot add lines or attributes.
    using UriMap = std::function<QByteArray(const QUrl& uri, KSHlsUriKind kind, int index)>;
    QByteArray rewritten(const UriMap& map) const;
    // An ended media list from segment `first` on, as a list of its own: each segment with its
    // duration, its init section, and a discontinuity where its run changes; the URIs are what
    // `map` returns, as for rewritten(). Keys and byte ranges are not written: a list that has
    // them is not cut.
    QByteArray cutFrom(int first, const UriMap& map) const;
    // The segment playing at `seconds` of the list (the last one when past its end).
    int segmentAt(double seconds) const;

private:
    struct UriSpot {
        qsizetype offset = 0;
        qsizetype length = 0;
        QUrl url;
        KSHlsUriKind kind = KSHlsUriKind::Segment;
        int index = 0;
        bool quoted = false; // inside an attribute's quotes
        bool bare = false; // an attribute value without quotes
    };
    friend class KSHlsListReader;

    QByteArray m_text;
    QUrl m_address;
    Kind m_kind = Kind::Media;
    QList<KSHlsSegment> m_segments;
    QList<KSHlsVariant> m_variants;
    QList<KSHlsRendition> m_renditions;
    QList<UriSpot> m_uris;
    bool m_ended = false;
    double m_length = 0;
    qint64 m_mediaSequence = 0;
};
