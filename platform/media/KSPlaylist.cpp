#include "KSPlaylist.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// Tags that describe the whole playlist rather than the segment after them.
const QStringList kHeadTags = { QStringLiteral("#EXT-X-VERSION"), QStringLiteral("#EXT-X-TARGETDURATION"),
    QStringLiteral("#EXT-X-PLAYLIST-TYPE"), QStringLiteral("#EXT-X-INDEPENDENT-SEGMENTS"),
    QStringLiteral("#EXT-X-ALLOW-CACHE"), QStringLiteral("#EXT-X-DISCONTINUITY-SEQUENCE") };

QString tagName(const QString& line)
{
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    return colon < 0 ? line : line.left(colon);
}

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

} // namespace

bool KSPlaylist::isPlaylistUrl(const QUrl& url)
{
    return url.path().endsWith(QLatin1String(".m3u8"), Qt::CaseInsensitive);
}

KSPlaylist KSPlaylist::parse(const QByteArray& text, const QUrl& address)
{
    KSPlaylist list;
    if (!text.startsWith("#EXTM3U") && !text.startsWith("\xEF\xBB\xBF#EXTM3U"))
        return list;
    static const QRegularExpression uriAttribute(QStringLiteral("URI=\"([^\"]*)\""));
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
    double pendingLength = -1;
    qint64 pendingRange = -1, pendingRangeAt = -1;
    qint64 rangeEnd = 0;
    QString rangeAddress;
    QString key, map;
    Segment pending;
    double start = 0;
    const QList<QByteArray> lines = text.split('\n');
    for (const QByteArray& raw : lines) {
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
                nextIsVariant = true;
            } else if (kHeadTags.contains(name)) {
                if (list.m_segments.isEmpty() && pending.tags.isEmpty())
                    list.m_head.append(line);
            } else if (name == u"#EXTINF") {
                bool ok = false;
                pendingLength = line.mid(name.size() + 1).section(QLatin1Char(','), 0, 0).toDouble(&ok);
                if (!ok)
                    pendingLength = -1;
            } else if (name == u"#EXT-X-BYTERANGE") {
                // Written with its offset: a range without one follows the segment before it,
                // which a playlist that starts later no longer has.
                const QString value = line.mid(name.size() + 1);
                pendingRange = value.section(QLatin1Char('@'), 0, 0).toLongLong();
                pendingRangeAt
                    = value.contains(QLatin1Char('@')) ? value.section(QLatin1Char('@'), 1).toLongLong() : -1;
                continue;
            } else if (name == u"#EXT-X-KEY") {
                key = withAbsoluteUri(line, usable);
                pending.tags.append(key);
                continue;
            } else if (name == u"#EXT-X-MAP") {
                map = withAbsoluteUri(line, usable);
                pending.tags.append(map);
                continue;
            }
            if (name != u"#EXT-X-ENDLIST" && name != u"#EXT-X-MEDIA-SEQUENCE" && !kHeadTags.contains(name))
                pending.tags.append(line);
            continue;
        }
        const QString target = absolute(address, line);
        if (nextIsVariant) {
            nextIsVariant = false;
            if (!list.m_variant.isValid() && allowed(target, address))
                list.m_variant = QUrl(target);
            continue;
        }
        usable = usable && allowed(target, address) && pendingLength > 0;
        if (pendingRange >= 0) {
            const qint64 at = pendingRangeAt >= 0 ? pendingRangeAt : (rangeAddress == target ? rangeEnd : 0);
            pending.tags.append(QStringLiteral("#EXT-X-BYTERANGE:%1@%2").arg(pendingRange).arg(at));
            rangeEnd = at + pendingRange;
            rangeAddress = target;
        }
        pending.start = start;
        pending.length = qMax(0.0, pendingLength);
        pending.address = target;
        start += pending.length;
        list.m_segments.append(pending);
        pending = Segment();
        pending.key = key;
        pending.map = map;
        pendingLength = -1;
        pendingRange = pendingRangeAt = -1;
    }
    list.m_complete = ended && usable && !list.m_segments.isEmpty() && !list.isMaster();
    return list;
}

double KSPlaylist::duration() const
{
    return m_segments.isEmpty() ? 0.0 : m_segments.last().start + m_segments.last().length;
}

int KSPlaylist::segmentAt(double seconds) const
{
    for (qsizetype i = m_segments.size() - 1; i > 0; --i) {
        if (seconds >= m_segments.at(i).start)
            return int(i);
    }
    return 0;
}

double KSPlaylist::segmentStart(int index) const
{
    return index >= 0 && index < m_segments.size() ? m_segments.at(index).start : 0.0;
}

QByteArray KSPlaylist::from(int first) const
{
    first = qMax(0, qMin(first, int(m_segments.size()) - 1));
    QStringList out { QStringLiteral("#EXTM3U") };
    out += m_head;
    // The sequence number goes with the segment: a key without its own IV derives it from there.
    out.append(QStringLiteral("#EXT-X-MEDIA-SEQUENCE:%1").arg(m_sequence + first));
    if (first >= 0 && first < m_segments.size()) {
        const Segment& opening = m_segments.at(first);
        auto hasTag = [&](const QString& name) {
            return std::any_of(opening.tags.begin(), opening.tags.end(),
                [&](const QString& tag) { return tagName(tag) == name; });
        };
        if (!opening.key.isEmpty() && !hasTag(QStringLiteral("#EXT-X-KEY")))
            out.append(opening.key);
        if (!opening.map.isEmpty() && !hasTag(QStringLiteral("#EXT-X-MAP")))
            out.append(opening.map);
        for (qsizetype i = first; i < m_segments.size(); ++i) {
            out += m_segments.at(i).tags;
            out.append(m_segments.at(i).address);
        }
    }
    out.append(QStringLiteral("#EXT-X-ENDLIST"));
    return out.join(QLatin1Char('\n')).toUtf8() + '\n';
}
