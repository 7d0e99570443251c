/*
 * Reads the text of an HLS list into segments, variants and renditions, and records the byte span
 * of every URI it names so that the text can later be written back with other URIs. parse() checks
 * the size, an optional BOM, the #EXTM3U first line and NUL bytes, then hands the text to
 * KSHlsListReader. The reader walks the lines: tags fill pending state (a duration, a byte range,
 * a variant), and the next URI line takes that state and clears it. Spots are added line by line,
 * so they stay in ascending offset order, which rewritten() relies on when it copies the text
 * between them. cutFrom() builds a fresh VOD list from one segment onward.
 */
#include "media/KSHlsList.h"

#include <QHash>

#include <cmath>

namespace {

// 24 hours in seconds (86400); an #EXTINF longer than this is refused.
constexpr double maxDuration = 24 * 60 * 60;

bool isBlank(char c)
{
    // CR and LF are not blank here: they end lines instead.
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// One attribute of a tag's attribute list, as byte offsets into the list's text.
struct Attribute {
    QByteArrayView name;
    // Offsets into the whole list text, not into the line, so they can serve directly as a
    // UriSpot's span.
    qsizetype valueBegin = 0;
    qsizetype valueEnd = 0;
    bool quoted = false;
};

// Split as the player's own reader splits (FFmpeg's key=value walk): separators are blank space and
// commas, a name runs to the next '=', a quoted value to the next quote not after a backslash, a
// bare value to blank space or a comma. Read any other way, a list could show the player an
// address the relay never saw.
QList<Attribute> attributes(const QByteArray& text, qsizetype begin, qsizetype end)
{
    QList<Attribute> found;
    qsizetype at = begin;
    while (true) {
        while (at < end && (isBlank(text[at]) || text[at] == ','))
            ++at;
        if (at >= end)
            break;
        const qsizetype nameBegin = at;
        // Within the line: a search on through the text would make a list of such lines quadratic.
        const qsizetype offset = QByteArrayView(text.constData() + at, end - at).indexOf('=');
        // With no '=' left, the rest of the line is dropped, including any trailing name without a
        // value.
        if (offset < 0)
            break;
        const qsizetype equals = at + offset;
        Attribute attribute;
        // The name is kept exactly as written, so "URI =x" yields the name "URI " and never
        // matches "URI".
        attribute.name = QByteArrayView(text.constData() + nameBegin, equals - nameBegin);
        at = equals + 1;
        if (at < end && text[at] == '"') {
            attribute.quoted = true;
            attribute.valueBegin = ++at;
            // A backslash skips the byte after it, so an escaped quote does not end the value; the
            // backslash stays in the value. For URI="a\"b",X=1 the value is a\"b.
            while (at < end && text[at] != '"')
                at += (text[at] == '\\' && at + 1 < end) ? 2 : 1;
            attribute.valueEnd = qMin(at, end);
            // An unterminated quote runs the value to the end of the line.
            if (at < end)
                ++at;
        } else {
            attribute.valueBegin = at;
            while (at < end && !isBlank(text[at]) && text[at] != ',')
                ++at;
            attribute.valueEnd = at;
        }
        found << attribute;
    }
    return found;
}

QByteArray valueOf(const QByteArray& text, const QList<Attribute>& list, QByteArrayView name)
{
    // The last attribute of that name wins; an absent attribute and an empty one both give an
    // empty value.
    QByteArray value;
    for (const Attribute& attribute : list) {
        if (attribute.name == name)
            value = text.mid(attribute.valueBegin, attribute.valueEnd - attribute.valueBegin);
    }
    return value;
}

// A whole number of at most 18 digits, so that sums of two stay within qint64.
std::optional<qint64> wholeNumber(QByteArrayView digits)
{
    digits = digits.trimmed();
    // 18 nines is under 10^18, so the sum of two such numbers is under 2·10^18, well within
    // qint64's 9.2·10^18.
    if (digits.isEmpty() || digits.size() > 18)
        return std::nullopt;
    qint64 value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// A decimal duration in seconds: digits with an optional fraction, nothing else (no sign, exponent,
// "nan" or "inf").
std::optional<double> duration(QByteArrayView text)
{
    text = text.trimmed();
    // Allows at most one point, so "1.2.3" is refused while ".5" and "5." are accepted.
    int digits = 0, points = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.' && points == 0)
            ++points;
        else
            return std::nullopt;
    }
    if (digits == 0)
        return std::nullopt;
    bool ok = false;
    const double value = text.toByteArray().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value > maxDuration)
        return std::nullopt;
    return value;
}

} // namespace

class KSHlsListReader {
public:
    // Holds a reference to the list's text, so the list's m_text must be set before construction
    // and must outlive the reader; parse() sets it first.
    KSHlsListReader(KSHlsList& list)
        : m_list(list)
        , m_text(list.m_text)
    {
    }

    // Empty when the list reads whole, else why not.
    QString read(qsizetype from)
    {
        qsizetype at = from;
        int lineNumber = 0;
        while (at < m_text.size()) {
            // A lone CR ends a line too: the player's reader splits there.
            qsizetype end = at;
            while (end < m_text.size() && m_text[end] != '\n' && m_text[end] != '\r')
                ++end;
            qsizetype next = end;
            // CRLF counts as one break; "\n\r" counts as two, so it adds an empty line.
            if (next < m_text.size())
                next
                    += (m_text[next] == '\r' && next + 1 < m_text.size() && m_text[next + 1] == '\n') ? 2 : 1;
            ++lineNumber;
            qsizetype trimmedEnd = end;
            // Trailing blanks are cut before a tag or URI is read; lines left empty are skipped
            // but still counted.
            while (trimmedEnd > at && isBlank(m_text[trimmedEnd - 1]))
                --trimmedEnd;
            // The first line is the #EXTM3U the caller found.
            if (lineNumber > 1 && trimmedEnd > at) {
                const QString error = readLine(at, trimmedEnd);
                if (!error.isEmpty())
                    return QStringLiteral("line %1: %2").arg(lineNumber).arg(error);
            }
            at = next;
        }
        // Checked only after every line is read, so a mixed list fails after all its lines have
        // been seen. A list with neither segments nor variants reads as Media.
        if (m_sawSegments && m_sawVariants)
            return QStringLiteral("variants and segments in one list");
        m_list.m_kind = m_sawVariants ? KSHlsList::Kind::Master : KSHlsList::Kind::Media;
        return {};
    }

private:
    QString readLine(qsizetype begin, qsizetype end)
    {
        if (m_text[begin] != '#')
            return readUriLine(begin, end);
        const QByteArrayView line(m_text.constData() + begin, end - begin);
        // Lines starting with '#' but not "#EXT" are comments and are ignored.
        if (!line.startsWith("#EXT"))
            return {};
        const qsizetype colon = line.indexOf(':');
        const QByteArrayView tag = colon < 0 ? line : line.first(colon);
        // A tag without a colon gets an empty value at the line's end.
        const qsizetype valueBegin = colon < 0 ? end : begin + colon + 1;
        const QByteArrayView value(m_text.constData() + valueBegin, end - valueBegin);
        if (tag == "#EXTINF") {
            m_sawSegments = true;
            const qsizetype comma = value.indexOf(',');
            // The title after the comma is ignored: "#EXTINF:9.5,Title" gives 9.5. A second
            // #EXTINF before a URI line replaces the first.
            const std::optional<double> seconds = duration(comma < 0 ? value : value.first(comma));
            if (!seconds)
                return QStringLiteral("a broken #EXTINF duration");
            m_pendingDuration = *seconds;
        } else if (tag == "#EXT-X-BYTERANGE") {
            const qsizetype at = value.indexOf('@');
            const std::optional<qint64> length = wholeNumber(at < 0 ? value : value.first(at));
            const std::optional<qint64> offset
                = at < 0 ? std::optional<qint64>(-1) : wholeNumber(value.sliced(at + 1));
            if (!length || !offset)
                return QStringLiteral("a broken #EXT-X-BYTERANGE");
            m_pendingRange = { *length, *offset };
        } else if (tag == "#EXT-X-DISCONTINUITY") {
            // Counts discontinuities so far; each later segment takes this count as its run.
            ++m_run;
        } else if (tag == "#EXT-X-ENDLIST") {
            m_list.m_ended = true;
        } else if (tag == "#EXT-X-MEDIA-SEQUENCE") {
            const std::optional<qint64> sequence = wholeNumber(value);
            if (!sequence)
                return QStringLiteral("a broken #EXT-X-MEDIA-SEQUENCE");
            m_list.m_mediaSequence = *sequence;
        } else if (tag == "#EXT-X-KEY" || tag == "#EXT-X-SESSION-KEY") {
            const QList<Attribute> list = attributes(m_text, valueBegin, end);
            // URIs of both tags are recorded; only #EXT-X-KEY changes whether segments are
            // encrypted.
            if (!addAttributeUris(list, KSHlsUriKind::Key))
                return tooMany();
            if (tag == "#EXT-X-KEY") {
                // Keys in a row (one per key format) apply together; a key after a segment replaces them.
                if (!m_keysOpen)
                    m_encrypted = false;
                m_keysOpen = true;
                const QByteArray method = valueOf(m_text, list, "METHOD");
                m_encrypted = m_encrypted || (!method.isEmpty() && method != "NONE");
            }
        } else if (tag == "#EXT-X-MAP") {
            const QList<Attribute> list = attributes(m_text, valueBegin, end);
            if (!addAttributeUris(list, KSHlsUriKind::Map))
                return tooMany();
            // The tag's last URI, or empty when it has none, which clears the init section in
            // force.
            m_map = m_lastAttributeUrl;
        } else if (tag == "#EXT-X-STREAM-INF") {
            m_sawVariants = true;
            const QList<Attribute> list = attributes(m_text, valueBegin, end);
            KSHlsVariant variant;
            // A missing or unreadable BANDWIDTH gives 0.
            variant.bandwidth = wholeNumber(valueOf(m_text, list, "BANDWIDTH")).value_or(0);
            variant.audioGroup = valueOf(m_text, list, "AUDIO");
            m_pendingVariant = variant;
        } else if (tag == "#EXT-X-MEDIA") {
            m_sawVariants = true;
            const QList<Attribute> list = attributes(m_text, valueBegin, end);
            const int before = m_counts[int(KSHlsUriKind::Rendition)];
            if (!addAttributeUris(list, KSHlsUriKind::Rendition))
                return tooMany();
            // A rendition is kept only when its tag added a URI.
            if (m_counts[int(KSHlsUriKind::Rendition)] > before) {
                KSHlsRendition rendition;
                rendition.url = m_lastAttributeUrl;
                rendition.type = valueOf(m_text, list, "TYPE");
                rendition.groupId = valueOf(m_text, list, "GROUP-ID");
                rendition.isDefault = valueOf(m_text, list, "DEFAULT") == "YES";
                m_list.m_renditions << rendition;
            }
        } else if (tag == "#EXT-X-I-FRAME-STREAM-INF") {
            m_sawVariants = true;
            // I-frame URIs are recorded for rewriting, but no entry is kept for them.
            if (!addAttributeUris(attributes(m_text, valueBegin, end), KSHlsUriKind::IFrame))
                return tooMany();
        }
        return {};
    }

    QString readUriLine(qsizetype begin, qsizetype end)
    {
        const QUrl url = resolve(begin, end);
        // A pending duration means an #EXTINF came; this is checked before a pending variant.
        if (m_pendingDuration >= 0) {
            KSHlsSegment segment;
            segment.url = url;
            segment.duration = m_pendingDuration;
            segment.start = m_list.m_length;
            segment.run = m_run;
            segment.encrypted = m_encrypted;
            segment.map = m_map;
            if (m_pendingRange) {
                // operator[] inserts 0 for a URI not seen before, so a first range without an
                // offset starts at 0. With 500@100 then 300 on the same URI, the second range
                // starts at 600.
                qint64& rangeEnd = m_rangeEnds[url];
                segment.rangeLength = m_pendingRange->first;
                segment.rangeOffset = m_pendingRange->second >= 0 ? m_pendingRange->second : rangeEnd;
                rangeEnd = segment.rangeOffset + segment.rangeLength;
            }
            if (!addUri(begin, end, url, KSHlsUriKind::Segment, Place::Line))
                return tooMany();
            // start was set above from the length before this segment, so it excludes the
            // segment's own duration.
            m_list.m_length += segment.duration;
            m_list.m_segments << segment;
            m_pendingDuration = -1;
            // The range, duration and key row apply to one segment only.
            m_pendingRange.reset();
            m_keysOpen = false;
        } else if (m_pendingVariant) {
            m_pendingVariant->url = url;
            if (!addUri(begin, end, url, KSHlsUriKind::Variant, Place::Line))
                return tooMany();
            m_list.m_variants << *m_pendingVariant;
            m_pendingVariant.reset();
        } else {
            return QStringLiteral("an address no #EXTINF or #EXT-X-STREAM-INF announces");
        }
        return {};
    }

    enum class Place { Line, Quoted, Bare };

    // Every URI attribute is reported, though the player takes the last one of a tag.
    bool addAttributeUris(const QList<Attribute>& list, KSHlsUriKind kind)
    {
        // Cleared first, so a tag without URI attributes leaves it empty.
        m_lastAttributeUrl.clear();
        for (const Attribute& attribute : list) {
            if (attribute.name != "URI")
                continue;
            m_lastAttributeUrl = resolve(attribute.valueBegin, attribute.valueEnd);
            if (!addUri(attribute.valueBegin, attribute.valueEnd, m_lastAttributeUrl, kind,
                    attribute.quoted ? Place::Quoted : Place::Bare))
                return false;
        }
        return true;
    }

    bool addUri(qsizetype begin, qsizetype end, const QUrl& url, KSHlsUriKind kind, Place place)
    {
        int& count = m_counts[int(kind)];
        // Counted per kind, so each of the six kinds may reach maxEntries on its own.
        if (count >= KSHlsList::maxEntries)
            return false;
        KSHlsList::UriSpot spot;
        spot.offset = begin;
        spot.length = end - begin;
        spot.url = url;
        spot.kind = kind;
        // Renditions are counted by tag, as renditions() holds them.
        spot.index = kind == KSHlsUriKind::Rendition ? m_list.m_renditions.size() : count;
        spot.quoted = place == Place::Quoted;
        spot.bare = place == Place::Bare;
        m_list.m_uris << spot;
        ++count;
        return true;
    }

    static QString tooMany()
    {
        return QStringLiteral("more than %1 addresses of one kind").arg(KSHlsList::maxEntries);
    }

    QUrl resolve(qsizetype begin, qsizetype end) const
    {
        // Surrounding whitespace is trimmed; relative URIs resolve against the list's own address.
        const QByteArray raw = m_text.mid(begin, end - begin).trimmed();
        return m_list.m_address.resolved(QUrl::fromEncoded(raw, QUrl::TolerantMode));
    }

    KSHlsList& m_list;
    const QByteArray& m_text;
    bool m_sawSegments = false;
    bool m_sawVariants = false;
    double m_pendingDuration = -1;
    std::optional<std::pair<qint64, qint64>> m_pendingRange;
    std::optional<KSHlsVariant> m_pendingVariant;
    QHash<QUrl, qint64> m_rangeEnds;
    int m_run = 0;
    bool m_encrypted = false;
    bool m_keysOpen = false;
    QUrl m_map;
    QUrl m_lastAttributeUrl;
    // One counter for each of the six KSHlsUriKind values, indexed by the enum.
    int m_counts[6] = {};
};

std::optional<KSHlsList> KSHlsList::parse(const QByteArray& text, const QUrl& address, QString* error)
{
    const auto refuse = [error](const QString& why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // Checked before any scanning, so an oversized text is never walked.
    if (text.size() > maxBytes)
        return refuse(QStringLiteral("too large"));
    qsizetype at = text.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    // Leading blanks and line breaks before #EXTM3U are skipped.
    while (at < text.size() && (isBlank(text[at]) || text[at] == '\r' || text[at] == '\n'))
        ++at;
    // The player's reader ends a line at a NUL byte as well: such text is no list of ours.
    if (!QByteArrayView(text).sliced(at).startsWith("#EXTM3U") || text.contains('\0'))
        return refuse(QStringLiteral("not a playlist"));
    // 7 is the length of "#EXTM3U".
    qsizetype after = at + 7;
    while (after < text.size() && isBlank(text[after]))
        ++after;
    // Only blanks may follow #EXTM3U on its line: "#EXTM3UX" or "#EXTM3U x" is refused.
    if (after < text.size() && text[after] != '\r' && text[after] != '\n')
        return refuse(QStringLiteral("not a playlist"));

    KSHlsList list;
    list.m_text = text;
    list.m_address = address;
    // Reading starts at the header line, so error line numbers count from it, not from any leading
    // blank lines.
    const QString why = KSHlsListReader(list).read(at);
    if (!why.isEmpty())
        return refuse(why);
    return list;
}

namespace {

// A URI put into a list's text: a line break, or what would end its attribute, is
// percent-encoded, so that it cannot add lines or attributes.
void appendUri(QByteArray& out, const QByteArray& uri, bool quoted, bool bare)
{
    for (char c : uri) {
        const bool breaks = c == '\r' || c == '\n' || c == '\0' || (quoted && c == '"')
            || (bare && (c == ',' || c == '"' || isBlank(c)));
        if (breaks)
            out.append('%').append(QByteArray::number(uchar(c), 16).rightJustified(2, '0').toUpper());
        else
            out.append(c);
    }
}

}

QByteArray KSHlsList::rewritten(const UriMap& map) const
{
    QByteArray out;
    // Only a size guess of 64 bytes per URI, to reduce reallocations.
    out.reserve(m_text.size() + m_uris.size() * 64);
    qsizetype at = 0;
    for (const UriSpot& spot : m_uris) {
        // Copies the text between the previous spot and this one; this needs spots in ascending
        // offset order.
        out.append(QByteArrayView(m_text.constData() + at, spot.offset - at));
        appendUri(out, map(spot.url, spot.kind, spot.index), spot.quoted, spot.bare);
        at = spot.offset + spot.length;
    }
    out.append(QByteArrayView(m_text.constData() + at, m_text.size() - at));
    return out;
}

int KSHlsList::segmentAt(double seconds) const
{
    // Gives 0 for an empty list and for times before the first start. With starts 0, 10 and 20,
    // both 10 and 15 give 1, since only a start past `seconds` stops the walk.
    int found = 0;
    for (int i = 0; i < int(m_segments.size()); ++i) {
        if (m_segments[i].start > seconds)
            break;
        found = i;
    }
    return found;
}

QByteArray KSHlsList::cutFrom(int first, const UriMap& map) const
{
    // Starts at 1, so the target duration is at least 1; a longest duration of 9.2 gives 10.
    double longest = 1;
    for (const KSHlsSegment& segment : m_segments)
        longest = qMax(longest, segment.duration);
    QByteArray out = "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:"
        + QByteArray::number(qint64(std::ceil(longest))) + "\n#EXT-X-MEDIA-SEQUENCE:"
        + QByteArray::number(m_mediaSequence + qMax(0, first)) + "\n#EXT-X-PLAYLIST-TYPE:VOD\n";
    QUrl init;
    for (int i = qMax(0, first); i < int(m_segments.size()); ++i) {
        const KSHlsSegment& segment = m_segments[i];
        // A discontinuity is written wherever the run differs from the previous segment's.
        if (i > first && segment.run != m_segments[i - 1].run)
            out += "#EXT-X-DISCONTINUITY\n";
        // The init section is written at the first segment and again whenever it changes; an empty
        // one writes nothing.
        if (i == first || segment.map != init) {
            init = segment.map;
            if (!init.isEmpty()) {
                out += "#EXT-X-MAP:URI=\"";
                appendUri(out, map(init, KSHlsUriKind::Map, 0), true, false);
                out += "\"\n";
            }
        }
        // Six decimals: 9.5 is written as 9.500000.
        out += "#EXTINF:" + QByteArray::number(segment.duration, 'f', 6) + ",\n";
        // The index is i, the segment's place in segments(), not its place in the cut list.
        appendUri(out, map(segment.url, KSHlsUriKind::Segment, i), false, false);
        out += '\n';
    }
    if (m_ended)
        out += "#EXT-X-ENDLIST\n";
    return out;
}
