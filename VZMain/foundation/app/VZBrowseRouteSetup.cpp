/*
 * Fills whichever of the three VZBrowseRoutes callbacks are still empty. The two cloud saves pass
 * the file name, rows and key to VZiCloudHandle::createDocumentWithFileName. Removing a title's
 * downloads goes to the default VZDownManger. A callback that is already set is left as it is, so
 * later calls change nothing.
 */
#include "foundation/app/VZBrowseRouteSetup.h"

#include "browse/VZBrowseRoutes.h"
#include "library/VZDownManger.h"
#include "library/VZiCloudHandle.h"

void VZInstallBrowseRoutes()
{
    if (!VZBrowseRoutes::saveCloudTitles)
        VZBrowseRoutes::saveCloudTitles
            = [](const QString& fileName, const QList<VZListModelPtr>& rows, const QString& key) {
                  VZiCloudHandle::createDocumentWithFileName(fileName, rows, key);
              };
    if (!VZBrowseRoutes::saveCloudDownloads)
        VZBrowseRoutes::saveCloudDownloads
            = [](const QString& fileName, const QList<VZChapterModelPtr>& rows, const QString& key) {
                  VZiCloudHandle::createDocumentWithFileName(fileName, rows, key);
              };
    if (!VZBrowseRoutes::removeTitleDownloads)
        VZBrowseRoutes::removeTitleDownloads = [](const VZChapterModelPtr& chapter) {
            VZDownManger::VZ_Class_defalutManger()->VZ_Class_RemoveOneComic(chapter);
        };
}
