#include "browse/detail/VZFavouriteScript.h"

#include "browse/VZBrowseRoutes.h"
#include "browse/detail/VZChapterListCache.h"
#include "data/VZDataBase.h"

void VZFavouriteScript::add(
    VZListModel& title, const QString& chapterPath, const QList<VZChapterModelPtr>& noSortChapters)
{
    title.collect = 1;
    title.vzChapterPath = chapterPath;
    VZDataBase::VZ_Class_UpdateComicDbModel(title);
    VZChapterListCache::write(title, noSortChapters);
    archiveTitles();
}

bool VZFavouriteScript::remove(VZListModel& title)
{
    const QList<VZChapterModelPtr> finished = VZDataBase::VZ_Class_selectFinishedDownChapterArr(title);
    if (finished.isEmpty()) {
        cancelCollect(title);
        return false;
    }
    VZDataBase::VZ_Class_RemoveOneComicAllDown(*finished.first());
    for (const VZChapterModelPtr& chapter : finished) {
        if (VZBrowseRoutes::removeTitleDownloads)
            VZBrowseRoutes::removeTitleDownloads(chapter);
        else
            qCInfo(lcVZBrowse) << "download queue not available; files of" << chapter->vz_comicName << "kept";
    }
    cancelCollect(title);
    if (VZBrowseRoutes::backupDownloads)
        VZBrowseRoutes::backupDownloads();
    else
        qCInfo(lcVZBrowse) << "cloud copy not available; downloads not archived";
    return true;
}

void VZFavouriteScript::cancelCollect(VZListModel& title)
{
    title.collect = 0;
    VZDataBase::VZ_Class_DeleteComicDbOneModel(title);
    VZDataBase::VZ_Class_RemoveChapterTable(title);
    archiveTitles();
}

void VZFavouriteScript::archiveTitles()
{
    if (VZBrowseRoutes::backupTitles)
        VZBrowseRoutes::backupTitles();
    else
        qCInfo(lcVZBrowse) << "cloud copy not available; titles not archived";
}
