/*
 * Carries out the favourite button's writes in a fixed order: adding saves the marked row and the
 * chapter cache, then archives the title list; removing first deletes finished downloads and their
 * files, then clears the favourite mark and chapter table, then archives titles.
 */
#include "browse/detail/VZFavouriteScript.h"

#include "browse/detail/VZChapterListCache.h"
#include "data/VZDataBase.h"
#include "screenbase/VZRouter.h"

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
    // No finished downloads: only the favourite is ended, and false tells the page nothing was
    // deleted.
    if (finished.isEmpty()) {
        cancelCollect(title);
        return false;
    }
    // The download rows are removed in one call keyed on the first finished chapter, then each
    // chapter's files are removed separately.
    VZDataBase::VZ_Class_RemoveOneComicAllDown(*finished.first());
    for (const VZChapterModelPtr& chapter : finished)
        VZRouter::run(&VZRoutes::removeTitleDownloads, "removing a title's downloaded files", chapter);
    cancelCollect(title);
    VZRouter::run(&VZRoutes::backupDownloads, "the cloud copy of the downloads");
    return true;
}

void VZFavouriteScript::cancelCollect(VZListModel& title)
{
    title.collect = 0;
    VZDataBase::VZ_Class_UncollectComicDbModel(title);
    VZDataBase::VZ_Class_RemoveChapterTable(title);
    archiveTitles();
}

void VZFavouriteScript::archiveTitles()
{
    VZRouter::run(&VZRoutes::backupTitles, "the cloud copy of the titles");
}
