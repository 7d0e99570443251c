/*
 * Fills empty function slots in the base screen, the browse routes and the novel routes with code
 * that opens search, scope-choosing, novel-reader, download-choosing and source-replacing screens
 * or runs library backups and download removal. Each screen route builds a new screen from its
 * arguments and returns it as a KSViewController*. The backup and removal routes only forward to
 * the library. A slot that is already set is left as it is, so calling this again changes nothing.
 */
#include "shell/VZBrowseRouteSetup.h"

#include "browse/VZBrowseRoutes.h"
#include "browse/replace/VZReplaceSourceVC.h"
#include "browse/search/VZChooseSearchVC.h"
#include "browse/search/VZSearchVC.h"
#include "library/VZDownManger.h"
#include "library/VZLibraryBackup.h"
#include "library/downloads/VZDownVC.h"
#include "readers/novel/VZNovelRoutes.h"
#include "readers/novel/VZPage_VC.h"
#include "screenbase/VZBaseViewController.h"

void VZInstallBrowseRoutes()
{
    // Every slot below is filled only when empty, so a factory installed earlier wins.
    if (!VZBaseViewController::searchScreenFactory)
        VZBaseViewController::searchScreenFactory = [](const QString& text, const VZConfigPtr& scope) {
            auto* search = new VZSearchVC;
            search->setSearchText(text);
            search->setSearchSConfig(scope);
            // The cast makes the lambda's deduced return type KSViewController* rather than
            // VZSearchVC*.
            return static_cast<KSViewController*>(search);
        };
    if (!VZBaseViewController::scopeChooserFactory)
        VZBaseViewController::scopeChooserFactory
            = [](const VZConfigPtr& tmpConfig, std::function<void(const VZConfigPtr&)> chosen) {
                  auto* chooser = new VZChooseSearchVC;
                  chooser->tmpConfig = tmpConfig;
                  // The callback arrives by value, so it is moved into the chooser rather than
                  // copied again.
                  chooser->chooseListBlock = std::move(chosen);
                  return static_cast<KSViewController*>(chooser);
              };
    if (!VZBrowseRoutes::backupTitles)
        VZBrowseRoutes::backupTitles = [] { VZLibraryBackup::saveTitles(); };
    if (!VZBrowseRoutes::backupDownloads)
        VZBrowseRoutes::backupDownloads = [] { VZLibraryBackup::saveDownloads(); };
    if (!VZBrowseRoutes::removeTitleDownloads)
        VZBrowseRoutes::removeTitleDownloads = [](const VZChapterModelPtr& chapter) {
            // Removal goes through the shared instance returned by VZ_Class_defalutManger.
            VZDownManger::VZ_Class_defalutManger()->VZ_Class_RemoveOneComic(chapter);
        };
    if (!VZBrowseRoutes::openNovelReader)
        VZBrowseRoutes::openNovelReader
            = [](const VZBrowseRoutes::ReaderRequest& request) -> KSViewController* {
            // Without chapters there is no index to point at, so the caller gets nullptr instead
            // of a reader.
            if (request.chapters.isEmpty())
                return nullptr;
            auto* reader = new VZPage_VC;
            reader->configs = request.config;
            reader->bookLsitMdoel = request.listModel;
            reader->bookChptserArr = request.chapters;
            // The index is clamped to the chapter range in qint64, the type of request.index, then
            // narrowed to int. With 5 chapters, 7 becomes 4 and -2 becomes 0.
            reader->lookBookIndex
                = int(qBound(qint64(0), request.index, qint64(request.chapters.size() - 1)));
            reader->shareImg = request.shareImg;
            return reader;
        };
    if (!VZBrowseRoutes::openDownloadChooser)
        VZBrowseRoutes::openDownloadChooser = [](const VZBrowseRoutes::DownloadRequest& request) {
            auto* chooser = new VZDownVC;
            chooser->vzlist_Model = request.listModel;
            chooser->vzchapter_Arr = request.chapters;
            chooser->vzlook_Index = request.lookIndex;
            chooser->vzSconfig = request.config;
            return static_cast<KSViewController*>(chooser);
        };
    if (!VZBrowseRoutes::openReplaceSource)
        VZBrowseRoutes::openReplaceSource = [](const VZBrowseRoutes::ReplaceSourceRequest& request) {
            auto* page = new VZReplaceSourceVC;
            page->setSearchText(request.searchText);
            page->setSearchUrlStr(request.searchUrlStr);
            page->setIsComic(request.isComic);
            return static_cast<KSViewController*>(page);
        };
    // The text reader looks for its title in the novel sources.
    if (!VZNovelRoutes::openReplaceSource)
        VZNovelRoutes::openReplaceSource = [](const QString& searchUrlStr, const QString& searchText) {
            auto* page = new VZReplaceSourceVC;
            page->setSearchText(searchText);
            page->setSearchUrlStr(searchUrlStr);
            page->setIsComic(false);
            return static_cast<KSViewController*>(page);
        };
}
