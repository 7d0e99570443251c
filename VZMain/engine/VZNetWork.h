#pragma once

#include "engine/VZContentMode.h"
#include "engine/VZHTTPSession.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>

struct VZConfig;
struct VZColumn;
struct VZClassItem;
struct VZListModel;
struct VZChapterModel;
struct VZDetailModel;
class VZHtmlDocument;
class VZHtmlNode;
class VZHiddenWebFetch;
class KSOperationQueue;
class QThreadPool;

// ---------------------------------------------------------------------------------------------
// Shared types of every engine operation
// ---------------------------------------------------------------------------------------------

using VZListModelArr = QList<std::shared_ptr<VZListModel>>;
using VZChapterModelArr = QList<std::shared_ptr<VZChapterModel>>;

// The chapter list of a detail fetch: one flat list, or, for sources with route lists, one list
// per route (routes in page order, routes without chapters left out).
struct VZChapterLists {
    bool isRoutes = false;
    VZChapterModelArr chapters; // one-list mode
    QList<VZChapterModelArr> routes; // route mode

    qsizetype count() const { return isRoutes ? routes.size() : chapters.size(); }
    bool isEmpty() const { return count() == 0; }
    // Reverses the outer list: the chapters, or in route mode the routes.
    void reverse();
};

// Completion blocks. Each operation calls its block exactly once; a null error means success.
// A null detail record is "no detail record".
using VZListCompleteBlock
    = std::function<void(const VZListModelArr& list, bool paged, const VZNetErrorPtr& error)>;
using VZDetailCompleteBlock = std::function<void(const VZChapterLists& chapters,
    const std::shared_ptr<VZDetailModel>& detail, const VZNetErrorPtr& error)>;
using VZChapterCountCompleteBlock = std::function<void(
    qint64 count, const std::shared_ptr<VZDetailModel>& detail, const VZNetErrorPtr& error)>;
using VZContentCompleteBlock = std::function<void(const QStringList& images, const VZNetErrorPtr& error)>;
using VZTextCompleteBlock = std::function<void(const QString& text, const VZNetErrorPtr& error)>;
using VZImportCompleteBlock = std::function<void(bool success, const QString& text)>;

// Receiver of search results. The engine holds it weakly: the implementing object must also be a
// QObject (a screen), and results stop once it is gone.
class VZNetWorkDelegate {
public:
    virtual ~VZNetWorkDelegate() = default;
    // The titles of ONE source and one page, possibly empty; on the main thread.
    virtual void VZ_Class_SearchReturnArr(const VZListModelArr& arr) = 0;
    virtual void VZ_Class_SearchReturnFished() = 0;
    // What the engine sends: the same answer with why that source's request failed (null when it
    // did not, the titles then being all it found). A receiver that does not tell a failed source
    // from an empty one is given the titles alone.
    virtual void searchAnswered(const VZListModelArr& arr, const VZNetErrorPtr& error)
    {
        Q_UNUSED(error);
        VZ_Class_SearchReturnArr(arr);
    }
};

// Receiver of finished chapter downloads; held weakly like VZNetWorkDelegate (must be a QObject).
class VZNetworkDownFinishedDelegate {
public:
    virtual ~VZNetworkDownFinishedDelegate() = default;
    virtual void finishedDownChapterModel(const std::shared_ptr<VZChapterModel>& model) = 0;
    virtual void finishedDownAfterReadChapterModel(const std::shared_ptr<VZChapterModel>& model) = 0;
};

// ---------------------------------------------------------------------------------------------
// The source engine: one object for the life of the process.
// ---------------------------------------------------------------------------------------------
class VZNetWork : public QObject {
    Q_OBJECT

public:
    // ---- Singleton and sessions ----------------------------------------------------------------

    // The engine the application's services own (see makeDefault); where nobody owns one
    // (tests), one made on first use (thread-safe) that lives on.
    static VZNetWork* VZ_Class_DefaultNetWork();
    // For the application's services: a new engine that VZ_Class_DefaultNetWork hands out from
    // now on. The caller owns it and destroys it on the GUI thread.
    static std::unique_ptr<VZNetWork> makeDefault();
    ~VZNetWork() override;
    // Stops and joins: pending search operations dropped, parsing threads joined, walks,
    // downloads and the hidden page dropped (none calls back). GUI thread.
    void stop();

    // Page session: accepts JSON, JavaScript, HTML and plain-text answers. Made on first read.
    VZHTTPSession* vzsessionManger();
    // Text session (novel chapter text): accepts any answer type. Made on first read.
    VZHTTPSession* vzBooksessionManger();
    // File session (chapter images, page walks): any answer type, 2xx only. Made on first read;
    // it goes with the engine, so nothing it fetches outlives the services.
    VZHTTPSession* fileSession();

    static QStringList pageSessionContentTypes();

    // ---- Delegates (held weakly) ---------------------------------------------------------------

    void setDelegate(VZNetWorkDelegate* delegate);
    VZNetWorkDelegate* delegate() const; // null when unset or gone
    void setDownFinishedDelegate(VZNetworkDownFinishedDelegate* delegate);
    VZNetworkDownFinishedDelegate* downFinishedDelegate() const;

    // ---- Remote configuration values (written by the remote configuration fetch) ---------------

    QStringList searchArr;
    qint64 UpadteVer = 0;
    QString aId;

    // ---- Remote configuration fetch (VZNetWork_Config.cpp) --------------------------------------

    // Settings: the configuration page's address (unset = nothing is fetched) and its password
    // (never logged; the built-in value unless set).
    static inline const QString RemoteConfigUrlKey = QStringLiteral("KestrelleRemoteConfigUrl");
    static inline const QString RemoteConfigPasswordKey = QStringLiteral("KestrelleRemoteConfigPassword");
    static QString remoteConfigPassword();
    // Starts the fetch and returns at once; the answer fills searchArr, UpadteVer and aId on the
    // main queue, and configurationArrived follows updateCheckDelay seconds later.
    void VZ_Class_GetLocalConfig();
    // Takes a configuration page's bytes as the fetch does on success.
    void VZ_Class_TakeLocalConfigPage(const QByteArray& page);
    double updateCheckDelay = 10.0;

    // ---- Rule evaluators (the one reading of a rule; see VZRuleEvaluator / VZRuleSet) ----------

    // Value of a rule on a whole page; never null.
    static QString xpathStr(const QString& xpathStr, VZHtmlDocument* document, const QString& dataStr);
    // Value of a rule on one element; dataStr is the whole page's text; never null.
    static QString xpathStr(const QString& xpathStr, const VZHtmlNode& element, const QString& dataStr);

    // ---- Request set-up --------------------------------------------------------------------------

    // Headers of one request from a source's header dictionary. Nothing else is added by us: a
    // source without headers sends only what the HTTP stack itself must send.
    static VZRequestHeaders VZ_Class_RequestHeaders(const QMap<QString, QString>& vzreqHeader);
    // Percent-encodes with the URL-query character set: letters, digits and - . _ ~ ! $ & ' ( ) * +
    // , ; = : @ / ? stay; everything else, "%" included, becomes %XX of its UTF-8 bytes.
    static QString VZ_Class_PercentEncodeQuery(const QString& address);
    // The request address: percent-encoded first when asked, else taken as written (its bytes are
    // sent as they are; only what cannot be on the wire, such as spaces or non-ASCII, is escaped).
    static QUrl VZ_Class_RequestUrl(const QString& address, bool percentEncode);

    // ---- Category lists ----------------------------------------------------------------------------

    // GET one page of a category: "@" in the template is the page number, "$" today's date.
    void VZ_Class_GetListUrl(const QString& url, qint64 vzpageNum,
        const std::shared_ptr<VZConfig>& serverConfig, VZListCompleteBlock Complete);
    // POST one page of a category with the category column's parameters.
    void VZ_Class_PostListUrl(const QString& url, qint64 vzpageNum,
        const std::shared_ptr<VZClassItem>& classItem, const std::shared_ptr<VZConfig>& serverConfig,
        VZListCompleteBlock Complete);
    // Parses a category page (HTML or JSON by the category column) into titles. Pure: any thread.
    static VZListModelArr VZ_Class_ParseListData(
        const QByteArray& data, const VZConfig& serverConfig, bool isPost);
    // The filled GET address of a category page and whether it is paged.
    static QString VZ_Class_ListAddress(const QString& url, qint64 vzpageNum, bool* paged);
    // Cover key built from a detail address ("/comic/123/" gives "comic/123/123"; with a separator
    // the last part "abc_9" split at "_" gives "abc/9/9"); null when no cover can be formed.
    static QString VZ_Class_CoverKeyFromDetailUrl(const QString& detailUrl, const QString& separator);
    // The POST parameters of a category page.
    static VZRequestParameters VZ_Class_ListParameters(
        const QMap<QString, QString>& vzparam_Dic, qint64 vzpageNum, const VZClassItem* classItem);

    // ---- Detail page and chapter list ------------------------------------------------------------

    // Detail record and chapter list of a title. No address or no source: answered at once on the
    // caller's thread with (empty, empty detail record, no error).
    void VZ_Class_GetDetailChapterListUrl(
        const QString& url, const std::shared_ptr<VZConfig>& serverConfig, VZDetailCompleteBlock Complete);
    // The last piece of an address split at separator; the whole address for an empty separator.
    static QString VZ_Class_LastPiece(const QString& address, const QString& separator);
    // JSON detail and chapter list by GET (address used as passed).
    void VZ_Class_GetJsonDetailChapterListUrl(
        const QString& url, const std::shared_ptr<VZConfig>& serverConfig, VZDetailCompleteBlock Complete);
    // JSON chapter list by POST (url is the address, or the id for sources with a JSON detail).
    void VZ_Class_PostJsonDetailChapterListUrl(
        const QString& url, const std::shared_ptr<VZConfig>& serverConfig, VZDetailCompleteBlock Complete);

    // ---- Chapter count -------------------------------------------------------------------------

    // Number of chapters a title's detail page lists now. No source, or a video address: answered
    // at once on the caller's thread with (0, empty detail record, no error).
    void VZ_Class_GetDetailChapterCountUrl(const QString& url, const std::shared_ptr<VZConfig>& serverConfig,
        VZChapterCountCompleteBlock Complete);
    // Second stage for JSON sources: counts the chapter array at the chapter-list address.
    void VZ_Class_GetJsonDetailChapterCountUrl(const QString& url,
        const std::shared_ptr<VZConfig>& serverConfig, VZChapterCountCompleteBlock Complete);

    // ---- Further operations (search, chapter content, novel text, downloads, hidden web view)
    // ---- are declared in the sections below.

    // ---- Search across sources (VZNetWork_Search.cpp) ----------------------------------------------

    // First page of every installed source of a scope (1 comic, 2 video, 3 novel, else all) that
    // has a search address. Each source reports through the delegate's searchAnswered on the main
    // thread; results of an earlier search never reach a later one.
    void VZ_Class_GetAllServerSearchText(const QString& text, qint64 searchType);
    // Whether a source has a search address: one without is never asked and never answers.
    static bool canSearch(const VZConfig& server);
    // Change of source: comic sources (isComic) or novel sources, titles named exactly as text.
    void VZ_Class_GetReplaceSourceAllServerSearchText(const QString& text, bool isComic);
    // One source through the search queue, in the current search.
    void VZ_Class_GetOneSeverSearchText(
        const QString& text, const std::shared_ptr<VZConfig>& server, bool isReplaceSource, qint64 pageNum);
    // One source and one page at once (paging one chosen source): every title with a detail.
    void VZ_Class_GetOneSeverSearchTextNoAddQueue(
        const QString& text, const std::shared_ptr<VZConfig>& server, bool isReplaceSource, qint64 pageNum);
    // The requests with their parse; params are extra headers set after the source's.
    void VZ_Class_GetSearchText(const QString& text, const std::shared_ptr<VZConfig>& server,
        bool isReplaceSource, qint64 pageNum, bool isOnlySearch, const QMap<QString, QString>& params);
    void VZ_Class_PostSearchText(const QString& text, const std::shared_ptr<VZConfig>& server,
        bool isReplaceSource, qint64 pageNum, bool isOnlySearch);
    // The filled search address: "@" the keyword in the column's form, "#" the page number.
    static QString VZ_Class_SearchAddress(const QString& text, const VZColumn& column, qint64 pageNum);
    // The parameters of a search request (none when the column asks for a bare GET).
    static VZRequestParameters VZ_Class_SearchParameters(const QString& text, const VZColumn& column);
    // Headers of a search request: the source's, a "referer" entry carrying the address.
    static VZRequestHeaders VZ_Class_SearchHeaders(const VZConfig& server, const QString& address);
    // The kept titles of one answer. Pure: any thread.
    static VZListModelArr VZ_Class_ParseSearchData(const QByteArray& data, const VZConfig& server,
        const QString& text, bool isReplaceSource, bool isOnlySearch, bool isPost);
    // The queue that issues the requests of one search, 3 at a time (made by the first search).
    class KSOperationQueue* searchQueue();
    // The threads that parse search answers: half the cores, so fifty answers arriving together
    // do not take every core from the GUI thread.
    class QThreadPool* searchParsePool();

    // ---- Chapter content: image addresses (VZNetWork_Content.cpp) ------------------------------

    // The chapter page by GET with the content column's own headers; the list by the column's
    // JSON key path or HTML recipe. Any thread; Complete runs once on the main queue.
    void VZ_Class_GetContentChapterModel(const std::shared_ptr<VZChapterModel>& chapterModel,
        const std::shared_ptr<VZConfig>& serverConfig, VZContentCompleteBlock Complete);
    // The same by POST: "###" takes the part after vzseparate_Str, "$$$" the chapter id, "&$" now.
    void VZ_Class_PostContentChapterModel(const std::shared_ptr<VZChapterModel>& chapterModel,
        const std::shared_ptr<VZConfig>& serverConfig, VZContentCompleteBlock Complete);
    // Numbered images built from the chapter record alone, without a request.
    void VZ_Class_GetContentNoRequestChapterModel(const std::shared_ptr<VZChapterModel>& chapterModel,
        const std::shared_ptr<VZConfig>& serverConfig, VZContentCompleteBlock Complete);
    static QStringList VZ_Class_NoRequestImageList(
        const VZChapterModel& chapterModel, const VZConfig& serverConfig);
    // The POST request address and parameters of a chapter.
    static QString VZ_Class_ContentPostAddress(
        const VZChapterModel& chapterModel, const VZConfig& serverConfig, VZRequestParameters* parameters);
    // The image list by one of the request modes (no request, POST, GET); false, and nothing
    // asked, for the modes that walk pages or open a web page.
    bool requestChapterContent(VZContentMode mode, const std::shared_ptr<VZChapterModel>& chapterModel,
        const std::shared_ptr<VZConfig>& serverConfig, VZContentCompleteBlock Complete);

    // ---- Novel chapter text (VZNetWork_Novel.cpp) ------------------------------------------------

    // The chapter text through the text session, always by GET, the address as written.
    void VZ_Method_getChpteContentrModel(const std::shared_ptr<VZChapterModel>& chapterModel,
        const std::shared_ptr<VZConfig>& serverConfig, VZTextCompleteBlock Complete);

    // ---- Chapter image download (VZNetWork_Download.cpp) -----------------------------------------

    // Downloads a comic chapter into Download/<source id>/<title name>/<chapter name>/0001...:
    // the image list by the source's content mode, then every image at once. Posts
    // VZNoti_DownProgress after each image; the download delegate receives the chapter in state 2
    // (every image stored), 1 (some failed, or the web page gave nothing in time) or 0 (no image).
    void VZ_Class_DownComicChapterModel(
        const std::shared_ptr<VZChapterModel>& chapterModel, bool downAfterRead);
    // The file download of a finished image list.
    void downFinishedSaveComicArr(const QStringList& comicArr,
        const std::shared_ptr<VZChapterModel>& chapterModel, const std::shared_ptr<VZConfig>& config,
        bool downAfterRead);

    // ---- Hidden web-view fetch (VZNetWork_Web.cpp) -----------------------------------------------

    // Loads url in the engine's hidden page with the source and chapter of the download in
    // progress, runs the source's scripts and hands the addresses to the file download. A page
    // that fails posts VZNoti_ReadError.
    void VZ_Class_getWebData(const QString& url);
    // The hidden-page fetch of downloads (made on first use; GUI thread).
    class VZHiddenWebFetch* vz_web();

signals:
    // The remote configuration was taken (updateCheckDelay seconds ago): a newer version may be
    // offered now. The engine shows nothing itself; the application turns reports into prompts.
    void configurationArrived();
    // A search was not started; reason is the text for the user.
    void searchRefused(const QString& reason);

private:
    VZNetWork();
    // The POST road when the detail column has parameters, else the GET road.
    void VZ_Class_JsonDetailRoad(const QString& address, const std::shared_ptr<VZConfig>& serverConfig,
        VZDetailCompleteBlock Complete);

    // Walks and file downloads in progress, owned here and dropped once they have reported;
    // GUI thread only. Whatever is still running when the engine goes calls nothing back.
    quint64 keepJob(quint64 id, std::shared_ptr<void> job);
    void dropJob(quint64 id);
    quint64 m_lastJob = 0;
    QHash<quint64, std::shared_ptr<void>> m_jobs;
    QPointer<VZHiddenWebFetch> m_web;
    // Made with the engine, so workers never make a guard of it while it may be going.
    const QPointer<VZNetWork> m_guard { this };

    std::once_flag m_searchOnce;
    std::unique_ptr<KSOperationQueue> m_searchQueue;
    std::unique_ptr<QThreadPool> m_parsePool;
    std::once_flag m_pageOnce;
    std::once_flag m_textOnce;
    std::once_flag m_filesOnce;
    std::unique_ptr<VZHTTPSession> m_page;
    std::unique_ptr<VZHTTPSession> m_text;
    std::unique_ptr<VZHTTPSession> m_files;
    QPointer<QObject> m_delegateObject;
    VZNetWorkDelegate* m_delegate = nullptr;
    QPointer<QObject> m_downFinishedObject;
    VZNetworkDownFinishedDelegate* m_downFinished = nullptr;
};
