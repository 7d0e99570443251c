/*
 * Fills empty reader slots: the comic, site and video screens that browsing opens, and the title
 * backup that the comic and video readers call. Each slot is set only when it is not already set.
 * The comic and site readers are built by those readers' own factory functions from the request's
 * fields; the video page is built here from the title and config.
 */
#include "shell/VZReaderRouteSetup.h"

#include "browse/VZBrowseRoutes.h"
#include "library/VZLibraryBackup.h"
#include "readers/comic/VZReadVC.h"
#include "readers/video/VZPlayVideoVC.h"
#include "readers/web/VZWebVC.h"

void VZInstallReaderRoutes()
{
    if (!VZBrowseRoutes::openComicReader) {
        VZBrowseRoutes::openComicReader = [](const VZBrowseRoutes::ReaderRequest& r) -> KSViewController* {
            return VZReadVC::comicReader(r.config, r.listModel, r.chapters, r.index, r.shareImg);
        };
    }
    if (!VZBrowseRoutes::openSiteReader) {
        VZBrowseRoutes::openSiteReader = [](const VZBrowseRoutes::SiteRequest& r) -> KSViewController* {
            return VZWebVC::siteReader(r.urlStr, r.listModel, r.config);
        };
    }
    // Both readers' backup slots run the same title save that the browse routes install for
    // backupTitles.
    if (!VZReadVC::archiveTitles) {
        VZReadVC::archiveTitles = [] { VZLibraryBackup::saveTitles(); };
    }
    if (!VZBrowseRoutes::openVideoPage) {
        VZBrowseRoutes::openVideoPage
            = [](const VZListModelPtr& title, const VZConfigPtr& config) -> KSViewController* {
            auto* page = new VZPlayVideoVC;
            page->setVzlist_Model(title);
            page->setVzSconfig(config);
            return page;
        };
    }
    if (!VZPlayVideoVC::archiveTitles) {
        VZPlayVideoVC::archiveTitles = [] { VZLibraryBackup::saveTitles(); };
    }
}
