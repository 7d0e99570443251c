#pragma once

#include "records/VZChapterModel.h"
#include "records/VZListModel.h"

#include <QList>
#include <QString>

// What the favourite button writes: the database row, the chapter-list cache and the cloud copy
// of the library. The detail page shows the outcome; tests run it without the page.
class VZFavouriteScript {
public:
    // Makes the title a favourite: row saved, "chapter.txt" written with the chapters in fetched
    // order, titles archived to "ldata.txt". chapterPath is the folder the chapter tab knows.
    static void add(
        VZListModel& title, const QString& chapterPath, const QList<VZChapterModelPtr>& noSortChapters);
    // Ends the favourite: its finished downloads go first (rows, files, "ddata.txt"), then the
    // row's favourite mark (the row, its reading place and history entry stay), the cache row,
    // and "ldata.txt". True when downloads were deleted (the page tells the user).
    static bool remove(VZListModel& title);

private:
    static void cancelCollect(VZListModel& title);
    static void archiveTitles();
};
