#pragma once

#include "records/VZChapterModel.h"
#include "records/VZListModel.h"

#include <QList>
#include <QString>

// Which chapter a title was last read at. A title read on the source's site saved the web page's
// title, which contains the chapter name; one read in the application saved the name itself.
// An empty name never matches: a title never read marks no row.
class VZReadIndex {
public:
    // Does the saved name (read on the site: lookType 1) match this chapter name?
    static bool matches(const QString& savedName, const QString& chapterName, qint64 lookType);
    static bool isCurrent(const VZListModel& title, const VZChapterModel& chapter);
    // First chapter matching the title's saved name; 0 when none does (the read button).
    static qint64 readIndex(const VZListModel& title, const QList<VZChapterModelPtr>& chapters);
    // A tapped row opens the first chapter whose name matches the tapped one's; -1 when none does.
    static qint64 rowTapIndex(const VZListModel& title, const QList<VZChapterModelPtr>& chapters, qint64 row);
    // Rows marked as the current chapter, top first (the last one ends selected).
    static QList<qint64> currentRows(const VZListModel& title, const QList<VZChapterModelPtr>& chapters);
};
