/*
 * Reads an HLS playlist text into segments with their start times, and writes it back from any
 * segment on. parse walks the lines once. It gathers the tags that belong to the next segment,
 * rewrites relative addresses and byte ranges into a form that stands alone, and appends each
 * segment's lines to one body, remembering where each begins. from() then copies a slice of that
 * body behind the head tags, the media sequence and the key and map in force. A master playlist
 * keeps only its first stream and that stream's sound rendition.
 */
#include "KSPlaylist.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// Tags that describe the whole playlist rather than the segment after them.
const QStringList kHeadTags = { QStringLiteral("#EXT-X-VERSION"), QStringLiteral("#EXT-X-TARGETDURATION"),
    QStringLiteral("#EXT-X-PLAYLIST-TYPE"), QStringLiteral("#EXT-X-INDEPENDENT-SEGMENTS"),
    QStringLiteral("#EXT-X-ALLOW-CACHE"), QStringLiteral("#EXT-X-DISCONTINUITY-SEQUENCE") };

// A tag's name is what comes before its first colon; a tag without a colon, such as
// #EXT-X-ENDLIST, is its own name.
QString tagName(const QString& line)
{
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    return colon < 0 ? line : line.left(colon);
}

// A relative reference is resolved against the playlist's own address, and an absolute one stays
// as it is.
QString absolute(const QUrl& base, const QString& reference)
{
    return base.resolved(QUrl(reference, QUrl::TolerantMode)).toString(QUrl::FullyEncoded);
}

// The backend opens whatever a playlist names: only web addresses, and files beside a playlist
// that is itself a file.
bool allowed(const QString& address, const QUrl& playlist)
{
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https")
        return !url.host().isEmpty();
    return scheme == u"file" && playlist.isLocalFile();
}

// An attribute of a tag's list, its quotes taken off.
QString attribute(const QString& line, const QString& name)
{
    // Each match is NAME=value, the value either a quoted string that may hold commas or a run up
    // to the next comma. Matching starts after the colon, or at the line's start when there is
    // none (colon is -1). Example: AUDIO in #EXT-X-STREAM-INF:BANDWIDTH=1,AUDIO="aac" gives aac.
    static const QRegularExpression pair(QStringLiteral("([A-Z0-9-]+)=(\"[^\"]*\"|[^,]*)"));
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    auto it = pair.globalMatch(line, colon + 1);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedView(1) == name) {
            QString value = m.captured(2);
            if (value.startsWith(QLatin1Char('"')))
                value = value.mid(1, value.size() - 2);
            return value;
        }
    }
    // A name not in the list gives an empty string, which callers take as absent.
    return {};
}

} // namespace

bool KSPlaylist::isPlaylistUrl(const QUrl& url)
{
    // Only the path counts, so a query after .m3u8 does not hide it.
    return url.path().endsWith(QLatin1String(".m3u8"), Qt::CaseInsensitive);
}

KSPlaylist KSPlaylist::parse(const QByteArray& text, const QUrl& address)
{
    KSPlaylist list;
    // Text that does not begin with the tag, with or without a UTF-8 byte order mark before it,
    // gives an empty playlist: no segments, not a master, not complete.
    if (!text.startsWith("#EXTM3U") && !text.startsWith("\xEF\xBB\xBF#EXTM3U"))
        return list;
    static const QRegularExpression uriAttribute(QStringLiteral("URI=\"([^\"]*)\""));
    // Rewrites the quoted URI of a key or map tag to its absolute form in place. It turns ok
    // false, for good, when that address may not be opened, which keeps the playlist from being
    // complete.
    auto withAbsoluteUri = [&](QString line, bool& ok) {
        const QRegularExpressionMatch m = uriAttribute.match(line);
        if (m.hasMatch()) {
            const QString target = absolute(address, m.captured(1));
            ok = ok && allowed(target, address);
            line.replace(m.capturedStart(1), m.capturedLength(1), target);
        }
        return line;
    };

    bool ended = false;
    bool usable = true;
    bool nextIsVariant = false;
    QString variantAudio; // the sound group the first stream names
    struct Rendition {
        QString group;
        QUrl address;
        bool preferred = false;
    };
    QList<Rendition> renditions;
    double pendingLength = -1;
    qint64 pendingRange = -1, pendingRangeAt = -1;
    qint64 rangeEnd = 0;
    QString rangeAddress;
    QString key, map;
    QStringList pendingTags;
    Segment pending;
    double start = 0;
    const QList<QByteArray> lines = text.split('\n');
    for (const QByteArray& raw : lines) {
        // Lines are split on newline alone; trimmed() also takes off a carriage return.
        QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QChar(0xFEFF)))
            line.remove(0, 1);
        if (line.isEmpty() || line.startsWith(QLatin1String("#EXTM3U")))
            continue;
        if (line.startsWith(QLatin1Char('#'))) {
            const QString name = tagName(line);
            if (name == u"#EXT-X-ENDLIST") {
                ended = true;
            } else if (name == u"#EXT-X-MEDIA-SEQUENCE") {
                list.m_sequence = line.mid(name.size() + 1).toLongLong();
            } else if (name == u"#EXT-X-STREAM-INF") {
                // Only the first stream's group is kept, matching the variant chosen below.
                if (!list.m_variant.isValid())
                    variantAudio = attribute(line, QStringLiteral("AUDIO"));
                nextIsVariant = true;
            } else if (name == u"#EXT-X-MEDIA") {
                const QString uri = attribute(line, QStringLiteral("URI"));
                if (attribute(line, QStringLiteral("TYPE")) == u"AUDIO" && !uri.isEmpty()) {
                    const QString target = absolute(address, uri);
                    if (allowed(target, address))
                        renditions.append({ attribute(line, QStringLiteral("GROUP-ID")), QUrl(target),
                            attribute(line, QStringLiteral("DEFAULT")) == u"YES" });
                }
                // Renditions write nothing to the body: they serve only to choose m_audio.
                continue;
            } else if (kHeadTags.contains(name)) {
                // Head tags count only before the first segment and its tags; later copies are
                // dropped, never carried into a segment's lines.
                if (list.m_segments.isEmpty() && pendingTags.isEmpty())
                    list.m_head.append(line);
            } else if (name == u"#EXTINF") {
                bool ok = false;
                // Example: #EXTINF:6.006,title gives 6.006. A missing or negative length leaves
                // -1, which below makes the playlist incomplete.
                pendingLength = line.mid(name.size() + 1).section(QLatin1Char(','), 0, 0).toDouble(&ok);
                // "inf" reads as a number too: a length the timeline cannot hold is none.
                if (!ok || !std::isfinite(pendingLength) || pendingLength < 0)
                    pendingLength = -1;
            } else if (name == u"#EXT-X-BYTERANGE") {
                // Written with its offset: a range without one follows the segment before it,
                // which a playlist that starts later no longer has.
                const QString value = line.mid(name.size() + 1);
                // Example: 1000@500 gives length 1000 at offset 500; 1000 alone leaves the offset
                // -1, resolved once the address is known.
                pendingRange = value.section(QLatin1Char('@'), 0, 0).toLongLong();
                pendingRangeAt
                    = value.contains(QLatin1Char('@')) ? value.section(QLatin1Char('@'), 1).toLongLong() : -1;
                continue;
            } else if (name == u"#EXT-X-KEY") {
                // The key stays in force for later segments through key, but is written only into
                // the lines of the segment it precedes; from() adds it back when a slice starts
                // after it.
                key = withAbsoluteUri(line, usable);
                pendingTags.append(key);
                pending.ownKey = true;
                continue;
            } else if (name == u"#EXT-X-MAP") {
                map = withAbsoluteUri(line, usable);
                pendingTags.append(map);
                pending.ownMap = true;
                continue;
            }
            // Every other tag, unknown ones included, goes into the lines of the segment that
            // follows.
            if (name != u"#EXT-X-ENDLIST" && name != u"#EXT-X-MEDIA-SEQUENCE" && !kHeadTags.contains(name))
                pendingTags.append(line);
            continue;
        }
        const QString target = absolute(address, line);
        // The line after #EXT-X-STREAM-INF is a stream's address, not a segment; only the first
        // allowed one is taken.
        if (nextIsVariant) {
            nextIsVariant = false;
            if (!list.m_variant.isValid() && allowed(target, address))
                list.m_variant = QUrl(target);
            continue;
        }
        // One segment that may not be opened, or that has no positive length, keeps the whole
        // playlist incomplete.
        usable = usable && allowed(target, address) && pendingLength > 0;
        if (pendingRange >= 0) {
            // A range without an offset continues where the last range on the same address ended,
            // else starts at 0. Example: 1000@0, then 500 on the same file, writes 500@1000 and
            // moves rangeEnd to 1500.
            const qint64 at = pendingRangeAt >= 0 ? pendingRangeAt : (rangeAddress == target ? rangeEnd : 0);
            pendingTags.append(QStringLiteral("#EXT-X-BYTERANGE:%1@%2").arg(pendingRange).arg(at));
            rangeEnd = at + pendingRange;
            rangeAddress = target;
        }
        pending.start = start;
        pending.length = qMax(0.0, pendingLength);
        // at and addressAt let from() copy a segment, with or without its tags, by offset alone
        // and without parsing again.
        pending.at = list.m_body.size();
        for (const QString& tag : std::as_const(pendingTags))
            list.m_body += tag.toUtf8() + '\n';
        pending.addressAt = list.m_body.size();
        const QByteArray encoded = target.toUtf8();
        list.m_body += encoded + '\n';
        list.m_addresses.append(encoded);
        const QString scheme = QUrl(target).scheme().toLower();
        // Stays true only while no segment has a byte range, a key or map in force or of its own,
        // and every address is http or https.
        list.m_plain = list.m_plain && pendingRange < 0 && pending.key.isEmpty() && pending.map.isEmpty()
            && !pending.ownKey && !pending.ownMap && (scheme == u"http" || scheme == u"https");
        start += pending.length;
        list.m_segments.append(pending);
        pending = Segment();
        // The next segment starts with the key and map now in force, so from() can restore them
        // when it opens there.
        pending.key = key;
        pending.map = map;
        pendingTags.clear();
        pendingLength = -1;
        pendingRange = pendingRangeAt = -1;
    }
    if (list.isMaster() && !variantAudio.isEmpty()) {
        // The group's default rendition, else its first.
        for (const Rendition& rendition : std::as_const(renditions)) {
            // Example: group members x, y (DEFAULT=YES), z: x is taken, then y, and the loop
            // stops. With no default, x stays.
            if (rendition.group == variantAudio && (!list.m_audio.isValid() || rendition.preferred)) {
                list.m_audio = rendition.address;
                if (rendition.preferred)
                    break;
            }
        }
    }
    const double length = list.duration();
    // Without #EXT-X-ENDLIST the list is taken as live and gets no length or seeking.
    list.m_complete = ended && usable && !list.m_segments.isEmpty() && !list.isMaster()
        && std::isfinite(length) && length <= kMaxSeconds;
    return list;
}

QByteArray KSPlaylist::master(const QUrl& video, const QUrl& audio)
{
    // BANDWIDTH is required on a stream entry; the stream takes its sound from the one rendition
    // of group sound.
    return "#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"sound\",NAME=\"sound\",DEFAULT=YES,AUTOSELECT=YES,"
           "URI=\""
        + audio.toEncoded() + "\"\n#EXT-X-STREAM-INF:BANDWIDTH=1,AUDIO=\"sound\"\n" + video.toEncoded()
        + '\n';
}

double KSPlaylist::duration() const
{
    // The end of the last segment; an empty list gives 0.
    return m_segments.isEmpty() ? 0.0 : m_segments.last().start + m_segments.last().length;
}

int KSPlaylist::segmentAt(double seconds) const
{
    // The last segment that starts at or before the time.
    const auto after = std::upper_bound(m_segments.begin(), m_segments.end(), seconds,
        [](double time, const Segment& segment) { return time < segment.start; });
    // Example: starts 0, 6 and 12 with 7 seconds: the first start past 7 is index 2, so 1 is
    // returned. A time before 0, or an empty list, gives 0.
    return int(qMax<qsizetype>(0, after - m_segments.begin() - 1));
}

double KSPlaylist::segmentStart(int index) const
{
    return index >= 0 && index < m_segments.size() ? m_segments.at(index).start : 0.0;
}

QByteArray KSPlaylist::from(int first, int count, const QByteArray& base) const
{
    // first is clamped into the list: past the end it opens at the last segment. With no segments
    // it is 0, and the output is only the head and an end tag.
    first = qMax(0, qMin(first, int(m_segments.size()) - 1));
    QByteArray out = "#EXTM3U\n";
    for (const QString& tag : m_head)
        out += tag.toUtf8() + '\n';
    // The sequence number goes with the segment: a key without its own IV derives it from there.
    out += "#EXT-X-MEDIA-SEQUENCE:" + QByteArray::number(m_sequence + first) + '\n';
    if (first >= 0 && first < m_segments.size()) {
        const Segment& opening = m_segments.at(first);
        // The key or map in force is written once before the slice, unless the opening segment
        // carries its own, which its lines already hold.
        if (!opening.key.isEmpty() && !opening.ownKey)
            out += opening.key.toUtf8() + '\n';
        if (!opening.map.isEmpty() && !opening.ownMap)
            out += opening.map.toUtf8() + '\n';
        // Example: 10 segments, first 3, count 4: last is 7 and the slice ends where segment 7's
        // lines begin, so no end tag is written. A negative count, or one reaching past the end,
        // takes every segment to the end.
        const int last
            = count >= 0 && first + count < m_segments.size() ? first + count : int(m_segments.size());
        const qsizetype end = last < m_segments.size() ? m_segments.at(last).at : m_body.size();
        if (base.isEmpty()) {
            out.append(QByteArrayView(m_body).sliced(opening.at, end - opening.at));
        } else {
            // Each segment keeps its tags, but its address becomes base/<index>.ts, the index
            // counted from the playlist's start, not from first.
            for (int i = first; i < last; ++i) {
                const Segment& segment = m_segments.at(i);
                out.append(QByteArrayView(m_body).sliced(segment.at, segment.addressAt - segment.at));
                out += base + '/' + QByteArray::number(i) + ".ts\n";
            }
        }
        // Some segments were left out, so no end tag: a reader takes it as live and reads it
        // again.
        if (end < m_body.size())
            return out;
    }
    out += "#EXT-X-ENDLIST\n";
    return out;
}
