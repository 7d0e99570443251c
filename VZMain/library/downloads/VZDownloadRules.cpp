/*
 * Derives what the download list shows from the database and the files on disk, without any
 * widgets. titlesWithDownloads removes repeated title addresses from the download table and walks
 * them from the end, handing each to a lookup. titleRow, the lookup the list screen passes,
 * prefers the title table's row; failing that, it rebuilds a title from a finished chapter whose
 * folder still holds files. lookIndex finds a chapter's row by name.
 */
#include "library/downloads/VZDownloadRules.h"

#include "data/VZCommon.h"
#include "data/VZDataBase.h"
#include "library/VZDownManger.h"
#include "records/VZConfig.h"

#include <QDir>
#include <QSet>

namespace {

bool usableAddress(const QString& url)
{
    // Empty strings and the literal texts "null" and "(null)" all count as no address.
    return !url.isEmpty() && url != QLatin1String("null") && url != QLatin1String("(null)");
}

bool hasFiles(const QString& folder)
{
    // A folder counts only if it exists as a directory and holds at least one file; subfolders
    // alone do not count.
    return !folder.isEmpty() && QFileInfo(folder).isDir()
        && !QDir(folder).isEmpty(QDir::Files | QDir::NoDotAndDotDot);
}

// A title without a row of its own (the history was cleared) is made from its finished download
// rows, as long as one of them still has its files.
VZListModelPtr titleFromDownloads(const VZListModel& key)
{
    // The first finished chapter with files names the title; later ones are not consulted.
    for (const VZChapterModelPtr& chapter : VZDataBase::VZ_Class_selectFinishedDownChapterArr(key)) {
        if (!hasFiles(VZDownManger::chapterFolder(*chapter)))
            continue;
        auto title = std::make_shared<VZListModel>();
        title->vzcomic_Detail_Url = key.vzcomic_Detail_Url;
        title->vzcomic_Name = chapter->vz_comicName;
        title->vzclassId = chapter->vzclassId;
        if (const VZConfigPtr config = VZCommon::VZ_Class_GetOneServer(chapter->vzclassId)) {
            title->vzconfigName = config->vzconfigName;
            title->type = config->vzconfigType;
        }
        return title;
    }
    return nullptr;
}

} // namespace

QList<VZListModelPtr> VZDownloadRules::titlesWithDownloads(
    const QStringList& comicUrls, const TitleLookup& lookup)
{
    QStringList distinct;
    QSet<QString> seen;
    for (const QString& url : comicUrls) {
        if (!seen.contains(url)) {
            seen.insert(url);
            distinct << url;
        }
    }
    QList<VZListModelPtr> result;
    // Walking the distinct list backwards puts the last new address first: for a, b, a, c the
    // order is c, b, a.
    for (auto it = distinct.crbegin(); it != distinct.crend(); ++it) {
        if (!usableAddress(*it))
            continue;
        VZListModelPtr title = lookup ? lookup(*it) : nullptr;
        if (title && usableAddress(title->vzcomic_Detail_Url))
            result << title;
    }
    return result;
}

qint64 VZDownloadRules::lookIndex(const QList<VZChapterModelPtr>& chapters, const QString& selectName)
{
    for (qsizetype i = 0; i < chapters.size(); ++i) {
        if (chapters.at(i) && chapters.at(i)->vzchapter_Name == selectName)
            return i;
    }
    // No match and an empty list both give row 0.
    return 0;
}

VZListModelPtr VZDownloadRules::titleRow(const QString& detailUrl)
{
    VZListModel key;
    key.vzcomic_Detail_Url = detailUrl;
    const VZListModelPtr row = VZDataBase::VZ_Class_GetComicSQOneModel(key);
    if (row && usableAddress(row->vzcomic_Detail_Url))
        return row;
    const VZListModelPtr downloaded = titleFromDownloads(key);
    // With neither, the table's row is returned as it was, which may be null or hold an unusable
    // address.
    return downloaded ? downloaded : row;
}
