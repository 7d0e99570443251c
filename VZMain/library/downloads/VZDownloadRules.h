#pragma once

#include "records/VZChapterModel.h"
#include "records/VZListModel.h"

#include <QList>
#include <QStringList>

#include <functional>

// What the download screens show, apart from the screens.
class VZDownloadRules {
public:
    // The titles of the download list: the download table's title addresses without repeats
    // (first occurrence counts), the latest first; each looked up in the title table, and
    // dropped when the lookup finds no row (no usable detail address).
    using TitleLookup = std::function<VZListModelPtr(const QString& detailUrl)>;
    static QList<VZListModelPtr> titlesWithDownloads(const QStringList& comicUrls, const TitleLookup& lookup);
    // The row of the chapter last read: the first chapter named `selectName`, else 0.
    static qint64 lookIndex(const QList<VZChapterModelPtr>& chapters, const QString& selectName);
    // The title's row of the title table; without one, the title as its finished downloads
    // name it while their files exist; else an empty record.
    static VZListModelPtr titleRow(const QString& detailUrl);
};
