/*
 * Pure helpers that cut a source's detail text into lines and episodes, build the line-sheet
 * titles, find an episode by name, and choose where playback starts and which address it plays.
 * Nothing is kept between calls. The Kind from kindOf decides which input playAddress reads.
 */
#include "readers/video/VZVideoEpisodes.h"

#include <QUrl>

VZVideoEpisodes::Kind VZVideoEpisodes::kindOf(qint64 vzvideoDetailType)
{
    // Any type other than 1, 2 or 3, including 0 and negative values, maps to Split.
    switch (vzvideoDetailType) {
    case 1:
        return Kind::Reversed;
    case 2:
        return Kind::PerEpisode;
    case 3:
        return Kind::Listed;
    default:
        return Kind::Split;
    }
}

QStringList VZVideoEpisodes::lines(const QString& detailUrl)
{
    // For example, "a$$$$$$b" splits into "a", "" and "b", and the empty middle piece is dropped.
    return detailUrl.split(QStringLiteral("$$$"), Qt::SkipEmptyParts);
}

QList<VZChapterModelPtr> VZVideoEpisodes::episodes(const QString& line)
{
    QList<VZChapterModelPtr> list;
    for (const QString& piece : line.split(QLatin1Char('#'), Qt::SkipEmptyParts)) {
        auto episode = std::make_shared<VZChapterModel>();
        // Only the first "$" separates the two parts, so "E1$u$v" gives the name "E1" and the
        // address "u$v".
        const qsizetype at = piece.indexOf(QLatin1Char('$'));
        if (at < 0) {
            episode->vzchapter_Name = piece;
            episode->vzchapter_Url = QLatin1String("");
        } else {
            episode->vzchapter_Name = piece.left(at);
            episode->vzchapter_Url = piece.mid(at + 1);
        }
        list.append(episode);
    }
    return list;
}

bool VZVideoEpisodes::isMoreList(const QString& rule)
{
    return !rule.isEmpty() && rule != QLatin1String("null") && rule != QLatin1String("(null)");
}

QStringList VZVideoEpisodes::splitSheetTitles(qsizetype lineCount)
{
    static const QStringList names { QStringLiteral("线路一"), QStringLiteral("线路二"),
        QStringLiteral("线路三") };
    // lineCount is clamped to 0..3, so 5 gives all three titles and a negative count gives none.
    return names.mid(0, qBound(qsizetype(0), lineCount, names.size()));
}

QStringList VZVideoEpisodes::routeSheetTitles(qsizetype routeCount)
{
    QStringList titles;
    // A count of zero or less still yields the single title for route 1.
    for (qsizetype i = 0; i < qMax(routeCount, qsizetype(1)); ++i)
        titles.append(QStringLiteral("线路%1").arg(i + 1));
    return titles;
}

qint64 VZVideoEpisodes::indexOfName(const QList<VZChapterModelPtr>& episodes, const QString& name, bool last)
{
    if (name.isEmpty())
        return -1;
    qint64 found = -1;
    for (qsizetype i = 0; i < episodes.size(); ++i) {
        // Null entries are skipped rather than dereferenced.
        if (episodes.at(i) && episodes.at(i)->vzchapter_Name == name) {
            found = i;
            // When last is true, the loop keeps going and overwrites found, so the final match
            // wins.
            if (!last)
                break;
        }
    }
    return found;
}

qint64 VZVideoEpisodes::startPosition(const VZListModel& title, const QString& episodeName)
{
    if (title.vzchapterSelectName != episodeName)
        return 0;
    // The position is only used for the episode named in the saved record. For example, stime 10
    // gives 7, stime 4 gives 1, and stime 3 gives 0.
    return title.stime >= 4 ? title.stime - 3 : 0;
}

QString VZVideoEpisodes::playAddress(
    Kind kind, const QStringList& videoAddresses, const QList<VZChapterModelPtr>& episodes, qint64 index)
{
    switch (kind) {
    case Kind::Reversed:
    case Kind::Listed:
        // An index outside the address list yields an empty text.
        return index >= 0 && index < videoAddresses.size() ? videoAddresses.at(index) : QString();
    case Kind::PerEpisode:
        // The index is ignored, because every episode plays the first address.
        return videoAddresses.isEmpty() ? QString() : videoAddresses.first();
    case Kind::Split:
        return index >= 0 && index < episodes.size() && episodes.at(index) ? episodes.at(index)->vzchapter_Url
                                                                           : QString();
    }
    return QString();
}

QString VZVideoEpisodes::queryEncoded(const QString& address)
{
    // The query's allowed set: the unreserved characters plus these.
    return QString::fromLatin1(QUrl::toPercentEncoding(address, QByteArrayLiteral("!$&'()*+,/:;=?@")));
}
