#pragma once

#include "records/VZChapterModel.h"
#include "records/VZListModel.h"

#include <QList>
#include <QString>

// "chapter.txt": the cached chapter list of a favourite, kept in the title's download folder so
// its chapters can still be listed when the source no longer answers. One record per chapter,
// "name:::address" followed by a carriage return.
class VZChapterListCache {
public:
    static inline const QString FileName = QStringLiteral("chapter.txt");

    static QByteArray encode(const QList<VZChapterModelPtr>& chapters);
    // Records split at carriage returns; a record that does not split into exactly two parts at
    // ":::" is dropped.
    static QList<VZChapterModelPtr> decode(const QByteArray& text);

    // The title's folder relative to the documents folder: "Download/<source id>/<title>", the
    // title made into one safe path component (the downloads use the same folder).
    static QString relativeFolder(const VZListModel& title);
    // The absolute folder of a remembered relative one; empty unless it lies inside the documents
    // folder's "Download" (a restored row may point anywhere).
    static QString absoluteFolder(const QString& relative);

    // Writes the list for a favourite (the database marks it) and remembers the folder in the
    // record and in the database; does nothing for any other title. Returns the folder written,
    // or an empty text. Write errors are ignored, as a missing cache only costs the fallback.
    static QString write(VZListModel& title, const QList<VZChapterModelPtr>& chapters);
    // The cached list of a title, by the folder the database remembers; empty when there is none.
    // `folder` receives what the database answered (the chapter tab keeps it).
    static QList<VZChapterModelPtr> read(const VZListModel& title, QString* folder = nullptr);
};
