/*
 * Writes cloud copies of the download and title tables. Each method reads its table with a success
 * flag and passes the rows to the cloud handle only when the read succeeded.
 */
#include "library/VZLibraryBackup.h"

#include "data/VZDataBase.h"
#include "library/VZLibraryLog.h"
#include "library/VZiCloudHandle.h"

bool VZLibraryBackup::saveDownloads()
{
    bool ok = false;
    const VZDataBase::ChapterModels rows = VZDataBase::VZ_Class_selectAllDownTableChapterArr(&ok);
    if (!ok) {
        qCWarning(lcVZLibrary) << "download table unreadable; ddata.txt left as it was";
        return false;
    }
    // A table that was read successfully but is empty still replaces the copy.
    VZiCloudHandle::createDocumentWithFileName(
        QStringLiteral("ddata.txt"), rows, QStringLiteral("saveDownData"));
    return true;
}

bool VZLibraryBackup::saveTitles()
{
    bool ok = false;
    const VZDataBase::ListModels rows = VZDataBase::VZ_Class_GetComicSQAllArr(&ok);
    if (!ok) {
        qCWarning(lcVZLibrary) << "title table unreadable; ldata.txt left as it was";
        return false;
    }
    VZiCloudHandle::createDocumentWithFileName(QStringLiteral("ldata.txt"), rows, QStringLiteral("saveData"));
    return true;
}
