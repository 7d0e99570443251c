#pragma once

#include "engine/VZNetWork.h"
#include "records/VZChapterModel.h"
#include "records/VZConfig.h"
#include "records/VZListModel.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <type_traits>
#include <utility>

class KSNavigationController;
class KSViewController;

// The screens and library services a screen opens or calls on a floor above its own. Each
// factory makes the screen and hands it over unpushed; the caller pushes it on its own stack.
struct VZRoutes {
    // A reader opening on a chapter list (comic or novel).
    struct ReaderRequest {
        VZConfigPtr config; // null for a local title
        VZListModelPtr listModel; // the title; the reader writes the reading position into it
        QList<VZChapterModelPtr> chapters; // in the order the chapter tab shows
        qint64 index = 0; // chapter to open
        QImage shareImg; // the header's cover; null when opened from a chapter row
    };
    // A chapter read on the source's own site.
    struct SiteRequest {
        QString urlStr; // chapter address, already percent-encoded when the source asks for it
        VZListModelPtr listModel;
        VZConfigPtr config;
    };
    // The download chooser for a title.
    struct DownloadRequest {
        QList<VZChapterModelPtr> chapters; // in the order the chapter tab shows
        VZConfigPtr config;
        qint64 lookIndex = 0; // the chapter last read, or 0
        VZListModelPtr listModel;
    };
    // The change-of-source search for a title.
    struct ReplaceSourceRequest {
        QString searchText; // the title's name cut at its first bracket
        QString searchUrlStr; // the title's detail address
        bool isComic = true; // false for novel sources
    };

    using ReaderFactory = std::function<KSViewController*(const ReaderRequest&)>;
    using TitleFactory = std::function<KSViewController*(const VZListModelPtr&, const VZConfigPtr&)>;
    using ScreenFactory = std::function<KSViewController*()>;
    using ChapterCount = std::function<void(
        const QString& url, const VZConfigPtr& config, VZChapterCountCompleteBlock complete)>;
    using ImportByAddress = std::function<void(
        const QString& url, bool isShow, std::function<void(bool success, const QString& text)> complete)>;
    using InstallCollection
        = std::function<bool(const QString& collectionFolder, const QString& documentsPath,
            const std::function<void(int index, int count)>& progress, QString* error)>;

    ReaderFactory comicReader; // image reader (also local ".zip" titles)
    ReaderFactory novelReader; // text reader
    std::function<KSViewController*(const SiteRequest&)> siteReader; // on-site reading
    TitleFactory videoPage; // titles of video sources
    TitleFactory detailPage; // every other title
    std::function<KSViewController*(const DownloadRequest&)> downloadChooser;
    std::function<KSViewController*(const ReplaceSourceRequest&)> replaceSource;
    ScreenFactory sourceManagement;
    ScreenFactory uploadScreen; // the local-network upload
    // The search results for a keyword and scope, and the scope chooser (which calls `chosen`
    // with the record picked).
    std::function<KSViewController*(const QString& text, const VZConfigPtr& scope)> searchResults;
    std::function<KSViewController*(
        const VZConfigPtr& tmpConfig, std::function<void(const VZConfigPtr&)> chosen)>
        scopeChooser;

    // Copy every title row to "ldata.txt" / every download row to "ddata.txt"; a table that
    // cannot be read leaves its copy as it was.
    std::function<void()> backupTitles;
    std::function<void()> backupDownloads;
    // The download queue drops the chapter's title and deletes every file under its folder.
    std::function<void(const VZChapterModelPtr&)> removeTitleDownloads;
    // Builds the new "DownJson" from a collection folder and swaps it in; false leaves the old one.
    InstallCollection installCollection;
    // Imports the collection an address serves (the start-up re-import, the collection refresh).
    ImportByAddress importByAddress;
    // Opens an address outside the application (the store's pages).
    std::function<void(const QUrl&)> openAddress;
    // Reads the configuration the application keeps locally (the tab shell does at launch).
    std::function<void()> loadLocalConfig;
    // The engine's chapter count of a title (the favourites' check for new chapters). Called on
    // a worker thread; answers on any thread.
    ChapterCount chapterCount;
};

// The one router of the running application: the shell fills every route when it makes the
// router, and the application's services own it. While a router lives it is the one screens
// reach (a newer one hides an older one until it goes). A route that is missing, or a factory
// that answers null, makes the action log and do nothing.
class VZRouter {
public:
    explicit VZRouter(VZRoutes routes = {});
    ~VZRouter();
    VZRouter(const VZRouter&) = delete;
    VZRouter& operator=(const VZRouter&) = delete;

    // The router in force, or null when nobody owns one.
    static VZRouter* shared();
    const VZRoutes& routes() const { return m_routes; }

    // The screen a route makes, or null after logging that nothing was opened. `what` names the
    // action in the log.
    template <class Factory, class... Args>
    static KSViewController* make(Factory VZRoutes::*route, const char* what, Args&&... args)
    {
        const VZRouter* router = shared();
        const Factory* factory = router ? &(router->m_routes.*route) : nullptr;
        KSViewController* screen = factory && *factory ? (*factory)(std::forward<Args>(args)...) : nullptr;
        if (!screen)
            nothingOpened(what);
        return screen;
    }
    // Runs a library service; false (and a log line) when there is none.
    template <class Service, class... Args>
    static bool run(Service VZRoutes::*route, const char* what, Args&&... args)
    {
        const VZRouter* router = shared();
        const Service* service = router ? &(router->m_routes.*route) : nullptr;
        if (!service || !*service) {
            nothingDone(what);
            return false;
        }
        (*service)(std::forward<Args>(args)...);
        return true;
    }

    // A copy of one route of the router in force (empty when none), taken on the GUI thread for
    // work that runs elsewhere.
    template <class Route> static Route route(Route VZRoutes::*route)
    {
        const VZRouter* router = shared();
        return router ? router->m_routes.*route : Route();
    }

    // Pushes a title's page on nav: the video page for a video source, the detail page otherwise.
    // Null when nothing was opened.
    static KSViewController* openTitle(
        KSNavigationController* nav, const VZListModelPtr& title, const VZConfigPtr& config);

    // Replaces one route of the router in force for the life of the guard, then puts the old one
    // back, so a failing check cannot leave a fake behind that holds a test's gone frame.
    template <class Route> class Override {
    public:
        Override(Route VZRoutes::*route, std::type_identity_t<Route> replacement)
            : m_router(requireShared())
            , m_route(route)
            , m_kept(std::exchange(m_router->m_routes.*route, std::move(replacement)))
        {
        }
        ~Override() { m_router->m_routes.*m_route = std::move(m_kept); }
        Override(const Override&) = delete;
        Override& operator=(const Override&) = delete;

    private:
        VZRouter* m_router;
        Route VZRoutes::*m_route;
        Route m_kept;
    };

private:
    static VZRouter* requireShared();
    static void nothingOpened(const char* what);
    static void nothingDone(const char* what);

    VZRoutes m_routes;
    VZRouter* m_hidden = nullptr;
};
