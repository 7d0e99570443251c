#pragma once

#include "browse/VZBrowseLog.h"
#include "records/VZChapterModel.h"
#include "records/VZConfig.h"
#include "records/VZListModel.h"

#include <QImage>
#include <QList>
#include <QLoggingCategory>
#include <QString>

#include <functional>

class KSViewController;

// Screens that browse pages open but that live on higher floors (or are built later). Start-up
// (shell) fills the slots; each factory makes the screen and hands it over unpushed, and
// the browse page pushes it on its own navigation stack. An empty slot, or a factory that answers
// null, makes the action log and do nothing.
struct VZBrowseRoutes {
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
    using SiteFactory = std::function<KSViewController*(const SiteRequest&)>;
    using VideoFactory = std::function<KSViewController*(const VZListModelPtr&, const VZConfigPtr&)>;
    using DownloadFactory = std::function<KSViewController*(const DownloadRequest&)>;
    using ReplaceSourceFactory = std::function<KSViewController*(const ReplaceSourceRequest&)>;
    using ScreenFactory = std::function<KSViewController*()>;

    static inline ReaderFactory openComicReader; // image reader (also local ".zip" titles)
    static inline ReaderFactory openNovelReader; // text reader
    static inline SiteFactory openSiteReader; // on-site reading
    static inline VideoFactory openVideoPage; // titles of video sources
    static inline DownloadFactory openDownloadChooser;
    static inline ReplaceSourceFactory openReplaceSource;
    static inline ScreenFactory openSourceManagement; // the source chooser's add cell

    // Library services the detail page's favourite button calls (empty: logged and skipped).
    // Copy every title row to "ldata.txt" / every download row to "ddata.txt"; a table that
    // cannot be read leaves its copy as it was.
    static inline std::function<void()> backupTitles;
    static inline std::function<void()> backupDownloads;
    // The download queue drops the chapter's title and deletes every file under its folder.
    static inline std::function<void(const VZChapterModelPtr&)> removeTitleDownloads;

    // The screen a slot makes, or null after logging that the slot is empty. `what` names the
    // action in the log.
    template <class Factory, class... Args>
    static KSViewController* make(const Factory& factory, const char* what, Args&&... args)
    {
        KSViewController* screen = factory ? factory(std::forward<Args>(args)...) : nullptr;
        if (!screen)
            qCInfo(lcVZBrowse) << what << "is not available yet; nothing opened";
        return screen;
    }
};
