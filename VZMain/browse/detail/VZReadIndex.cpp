/*
 * Finds the chapters that match a title's saved chapter name. Names are compared by containment
 * when lookType is 1 and by exact equality otherwise.
 */
#include "browse/detail/VZReadIndex.h"

bool VZReadIndex::matches(const QString& savedName, const QString& chapterName, qint64 lookType)
{
    if (savedName.isEmpty() || chapterName.isEmpty())
        return false;
    // For example, a saved "Ch 5 - Site" matches the chapter "Ch 5" when lookType is 1, but for
    // any other lookType only an identical name matches.
    return lookType == 1 ? savedName.contains(chapterName) : savedName == chapterName;
}

bool VZReadIndex::isCurrent(const VZListModel& title, const VZChapterModel& chapter)
{
    return matches(title.vzchapterSelectName, chapter.vzchapter_Name, title.vzLookType);
}

qint64 VZReadIndex::readIndex(const VZListModel& title, const QList<VZChapterModelPtr>& chapters)
{
    for (qsizetype i = 0; i < chapters.size(); ++i) {
        if (chapters.at(i) && isCurrent(title, *chapters.at(i)))
            return i;
    }
    return 0;
}

qint64 VZReadIndex::rowTapIndex(
    const VZListModel& title, const QList<VZChapterModelPtr>& chapters, qint64 row)
{
    if (row < 0 || row >= chapters.size() || !chapters.at(row))
        return -1;
    const QString tapped = chapters.at(row)->vzchapter_Name;
    // The tapped row's name takes the saved name's place, so an earlier row with a matching name
    // is returned before the tapped row itself.
    for (qsizetype i = 0; i < chapters.size(); ++i) {
        if (chapters.at(i) && matches(tapped, chapters.at(i)->vzchapter_Name, title.vzLookType))
            return i;
    }
    return -1;
}

QList<qint64> VZReadIndex::currentRows(const VZListModel& title, const QList<VZChapterModelPtr>& chapters)
{
    QList<qint64> rows;
    for (qsizetype i = 0; i < chapters.size(); ++i) {
        if (chapters.at(i) && isCurrent(title, *chapters.at(i)))
            rows.append(i);
    }
    return rows;
}
