/*
 * VZAppRoutes fills a VZRoutes value with lambdas, one for each route. Screen routes build the
 * matching view controller with new and hand it back as a raw pointer. Service routes forward to
 * the shared engine, download manager, importer or backup. Nothing runs while the routes are
 * built; each lambda runs only when the route is called.
 */
#include "shell/VZAppRouter.h"

#include "browse/detail/VZNewDetailViewC.h"
#include "browse/replace/VZReplaceSourceVC.h"
#include "browse/search/VZChooseSearchVC.h"
#include "browse/search/VZSearchVC.h"
#include "engine/VZNetWork.h"
#include "library/VZDownManger.h"
#include "library/VZLibraryBackup.h"
#include "library/downloads/VZDownVC.h"
#include "library/sources/VZImportYuan.h"
#include "library/sources/VZYuanVC.h"
#include "readers/comic/VZReadVC.h"
#include "readers/novel/VZPage_VC.h"
#include "readers/video/VZPlayVideoVC.h"
#include "readers/web/VZWebVC.h"
#include "shell/VZOpenFileImport.h"
#include "upload/VZUploadVC.h"

#include <QDesktopServices>

VZRoutes VZAppRoutes()
{
    VZRoutes r;
    // The comic reader decides for itself what to do with the request; no check is made here.
    r.comicReader = [](const VZRoutes::ReaderRequest& request) -> KSViewController* {
        return VZReadVC::comicReader(
            request.config, request.listModel, request.chapters, request.index, request.shareImg);
    };
    r.novelReader = [](const VZRoutes::ReaderRequest& request) -> KSViewController* {
        // With no chapters there is nothing to read, so no screen is made and the caller gets
        // null.
        if (request.chapters.isEmpty())
            return nullptr;
        auto* reader = new VZPage_VC;
        reader->configs = request.config;
        reader->bookLsitMdoel = request.listModel;
        reader->bookChptserArr = request.chapters;
        // Clamps the index into the chapter list before narrowing to int: with 5 chapters, an
        // index of 9 opens chapter 4 and an index of -2 opens chapter 0.
        reader->lookBookIndex = int(qBound(qint64(0), request.index, qint64(request.chapters.size() - 1)));
        reader->shareImg = request.shareImg;
        return reader;
    };
    r.siteReader = [](const VZRoutes::SiteRequest& request) -> KSViewController* {
        return VZWebVC::siteReader(request.urlStr, request.listModel, request.config);
    };
    r.videoPage = [](const VZListModelPtr& title, const VZConfigPtr& config) -> KSViewController* {
        // The page gets its title and configuration through setters before it is returned.
        auto* page = new VZPlayVideoVC;
        page->setVzlist_Model(title);
        page->setVzSconfig(config);
        return page;
    };
    r.detailPage = [](const VZListModelPtr& title, const VZConfigPtr& config) -> KSViewController* {
        return VZNewDetailViewC::make(title, config);
    };
    r.downloadChooser = [](const VZRoutes::DownloadRequest& request) -> KSViewController* {
        // The chooser takes the request's fields as given; lookIndex is not clamped here.
        auto* chooser = new VZDownVC;
        chooser->vzlist_Model = request.listModel;
        chooser->vzchapter_Arr = request.chapters;
        chooser->vzlook_Index = request.lookIndex;
        chooser->vzSconfig = request.config;
        return chooser;
    };
    r.replaceSource = [](const VZRoutes::ReplaceSourceRequest& request) -> KSViewController* {
        // The replace page receives the search text, the search address and whether the title is a
        // comic.
        auto* page = new VZReplaceSourceVC;
        page->setSearchText(request.searchText);
        page->setSearchUrlStr(request.searchUrlStr);
        page->setIsComic(request.isComic);
        return page;
    };
    // Each call makes a new screen; nothing is cached between calls.
    r.sourceManagement = []() -> KSViewController* { return new VZYuanVC; };
    r.uploadScreen = []() -> KSViewController* { return new VZUploadVC; };
    r.searchResults = [](const QString& text, const VZConfigPtr& scope) -> KSViewController* {
        // The results page is given the search text and the configuration that scopes it.
        auto* search = new VZSearchVC;
        search->setSearchText(text);
        search->setSearchSConfig(scope);
        return search;
    };
    r.scopeChooser = [](const VZConfigPtr& tmpConfig,
                         std::function<void(const VZConfigPtr&)> chosen) -> KSViewController* {
        auto* chooser = new VZChooseSearchVC;
        chooser->tmpConfig = tmpConfig;
        // The route's callback becomes the chooser's chooseListBlock, so whatever the chooser
        // passes to that block reaches the route's caller.
        chooser->chooseListBlock = std::move(chosen);
        return chooser;
    };
    r.backupTitles = [] { VZLibraryBackup::saveTitles(); };
    r.backupDownloads = [] { VZLibraryBackup::saveDownloads(); };
    // Removal goes through the shared download manager, one chapter model per call.
    r.removeTitleDownloads = [](const VZChapterModelPtr& chapter) {
        VZDownManger::VZ_Class_defalutManger()->VZ_Class_RemoveOneComic(chapter);
    };
    // The route points straight at the static replaceDownJson, so its signature must match the
    // route's.
    r.installCollection = &VZOpenFileImport::replaceDownJson;
    r.importByAddress = [](const QString& url, bool isShow,
                            std::function<void(bool success, const QString& text)> complete) {
        // The completion is moved on to the shared importer, which decides when to call it.
        VZImportYuan::shared()->VZ_Class_GetImportYuanUrl(url, isShow, std::move(complete));
    };
    // The platform's handler opens the address; whether it succeeded is not reported back.
    r.openAddress = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    // The count is asked of the shared engine, and the completion goes with it unchanged.
    r.chapterCount = [](const QString& url, const VZConfigPtr& config, VZChapterCountCompleteBlock complete) {
        VZNetWork::VZ_Class_DefaultNetWork()->VZ_Class_GetDetailChapterCountUrl(
            url, config, std::move(complete));
    };
    // Loads the local configuration through the shared engine; nothing is returned.
    r.loadLocalConfig = [] { VZNetWork::VZ_Class_DefaultNetWork()->VZ_Class_GetLocalConfig(); };
    return r;
}
