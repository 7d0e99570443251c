#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

struct VZConfig;
struct VZHomeList;
using VZConfigPtr = std::shared_ptr<VZConfig>;
using VZHomeListPtr = std::shared_ptr<VZHomeList>;

// Source folders in the documents folder, read in this order.
inline const QString VZDownJsonFolder = QStringLiteral("DownJson"); // imported collection
inline const QString VZUserCreateJsonFolder = QStringLiteral("UserCreateJson"); // made in the editor
inline const QString VZUserImportJsonFolder = QStringLiteral("UserImportJson"); // single imported files

// An installed source file that the store leaves out, as the user is told of it.
struct VZLeftOutSource {
    QString path;
    QString name; // the source's own name, else its file's
    QString reason;
};

// Posted on the GUI thread when sources were installed (an import landed): screens waiting for a
// first source take it.
inline const QString VZNoti_SourcesInstalled = QStringLiteral("VZNoti_SourcesInstalled");

// Sources made in the source editor carry this mark.
constexpr qint64 VZConfigUserCreateMark = 11;

// The shared helper: the store of sources, and text, address and date utilities used by the
// engine, the readers and the screens. Everything is safe on any thread, except appFrame and
// VZ_Class_judgeIsiPhoneX, which look at the window and belong to the main thread.
class VZCommon {
public:
    // The helper the application's services own (see makeDefault); where nobody owns one
    // (tests), one made on first use that lives on.
    static VZCommon* DefaultVZCommon();
    // For the application's services: a new helper (and so a new source store cache) that
    // DefaultVZCommon hands out from now on; the caller owns it.
    static std::unique_ptr<VZCommon> makeDefault();
    ~VZCommon();

    // --- source store ---

    // The built-in source set: enciphered JSON object with "configList" and "homeConfig".
    QString dataStr() const;
    void setDataStr(const QString& dataStr);
    // The built-in set shipped with the application.
    static QString bundledDataStr();
    // Setting naming a file that replaces the shipped built-in set (same enciphered format).
    static inline const QString BuiltinSourcesFileKey = QStringLiteral("KestrelleBuiltinSourcesFile");
    // The built-in set for setDataStr at start: the file the setting names when it holds a
    // readable set, else (with a logged error) the shipped one.
    static QString builtInDataStr();
    // setDataStr(builtInDataStr()).
    static void reloadBuiltInSet();

    // The record the source editor is filling; null until the editor starts.
    VZConfigPtr userCreateConfig() const;
    void setUserCreateConfig(const VZConfigPtr& config);

    // The installed sources of the three folders, in reading order; cached while the setting
    // VZDefault_GetVzConfigArr holds 1. Every call returns a new list.
    static QList<VZConfigPtr> getDownJsonArr();
    // The source files that the last reading of the folders left out, in reading order: sources
    // past what the store reads, alone or together. Files that hold no source are not among them.
    // At most MostLeftOutNamed are named; empty before the first reading.
    static QList<VZLeftOutSource> leftOutSources();
    static constexpr qsizetype MostLeftOutNamed = 100;
    // Whether getDownJsonArr answers from memory now, without reading the folders.
    static bool sourcesAreRead();
    // For the GUI thread, which must not wait for the folders: done runs on it once the
    // installed sources are in memory (soon, when they already are), unless guard is gone by
    // then. The folders are read on a worker meanwhile.
    static void whenSourcesRead(QObject* guard, std::function<void()> done);
    // The same, handing done the installed sources as read: the read already made when there is
    // one, else one on a worker. The GUI thread never reads the folders through it.
    static void withSources(QObject* guard, std::function<void(const QList<VZConfigPtr>& sources)> done);
    // For the importers, once new source files are in place: the next reading takes them, and
    // VZNoti_SourcesInstalled is posted.
    static void sourcesInstalled();
    // For the settings written at every start: marks the cached list of an earlier run as stale
    // (removes VZDefault_GetVzConfigArr), unless this run has read the folders or is reading them:
    // that reading is the one of this run, and dropping it would read them all again.
    static void forgetEarlierRunsSources();
    // The installed sources, or the built-in set minus the hidden ids when none is installed.
    static QList<VZConfigPtr> VZ_Class_GetSeverConfigArr();
    // First source of VZ_Class_GetSeverConfigArr with that id; null when none.
    static VZConfigPtr VZ_Class_GetOneServer(qint64 configId);
    // Sources of VZ_Class_GetSeverConfigArr in a search scope (0 or less: all).
    static qint64 searchYuanCount(qint64 searchType);
    // Search scope 1, 2, 3 takes kind 0, 1, 2; 0 or less takes all; above 3 none.
    static bool isConfigInSearchScope(const VZConfig& config, qint64 searchType);
    // The installed sources, or the whole built-in set when none is installed.
    static QList<VZConfigPtr> VZ_Class_TuijianGetSeverConfigArr();
    static VZConfigPtr VZ_Class_TuijianGetOneServer(qint64 configId);
    // The whole built-in set.
    static QList<VZConfigPtr> VZ_Class_WeekGetSeverConfigArr();
    static VZConfigPtr VZ_Class_WeekGetOneServer(qint64 configId);
    // The built-in set's "homeConfig"; null when absent.
    static VZHomeListPtr VZ_Class_GetHomeComicListDic();

    // --- answers and markers ---

    // UTF-8, else GB18030, else the repaired bytes as UTF-8. Null bytes give a null text.
    static QString VZ_Class_EncodeResponseObject(const QByteArray& responseObject);
    // Copies valid UTF-8 sequences and printable ASCII (plus TAB, LF, CR); every other byte
    // becomes U+FFFD.
    static QByteArray VZ_Class_UTF8Data(const QByteArray& data);
    // Keeps what follows the first begin marker, then what precedes the first end marker after
    // it. A null, empty or absent marker leaves its side uncut; a null text gives null.
    static QString VZ_Class_CutResponseStr(
        const QString& responseStr, const QString& beginStr, const QString& endStr);
    // The same on bytes read as UTF-8; null when they are not valid UTF-8.
    static QString VZ_Class_CutVZ_Class_ResponseData(
        const QByteArray& responseData, const QString& beginStr, const QString& endStr);

    // --- addresses and headers ---

    // Prefixes an address that does not start with "http" and folds "//" after the scheme.
    static QString VZ_Class_UrlStr(const QString& urlStr, const QString& prefixVZ_Class_UrlStr);
    // A copy of the headers whose empty "Referer" entry is filled with the address.
    static QMap<QString, QString> VZ_Class_SetRequestHeader(
        const QMap<QString, QString>& header, const QString& refererStr);

    // --- dates ---

    static QString VZ_Class_ConfigTimeyyMMddHHmm(qint64 seconds); // local "yyyy-MM-dd HH:mm"
    static QString VZ_Class_ConfigTimeyyMMdd(); // today, "yyyy-MM-dd"
    static QString VZ_Class_GetTimeInt(); // now, whole seconds since 1970

    // --- names ---

    // The title up to its first bracket or separator; used to match a title across sources.
    static QString filterStr(const QString& name);
    // False for the advertising "chapters" sites put in their chapter lists.
    static bool isFilterChapterName(const QString& name);
    // Decodes "\uXXXX" and the other backslash escapes; null when the text cannot be decoded.
    static QString replaceUnicode(const QString& text);

    // --- files, images, screen ---

    // Pixel size of the image at a local path, file: or http(s) address, with width and height
    // swapped for transposed orientations; (0, 0) when it cannot be read. Blocks on a network
    // address: call it off the main thread.
    static QSizeF getImageSizeWithURL(const QString& url);
    static QSizeF getImageSizeWithURL(const QUrl& url);
    static qint64 VZ_Class_FileSizeAtPath(const QString& path);
    // Text frame of the paged novel reader for the current screen bounds.
    static QRectF appFrame();
    static QRectF appFrame(const QSizeF& screenBounds, bool notched, bool phone);
    static bool VZ_Class_judgeIsiPhoneX();

private:
    VZCommon() = default;
    QList<VZConfigPtr> readSourceFolders(QList<VZLeftOutSource>* leftOut);
    QList<VZConfigPtr> builtInConfigs(bool hideRemovedIds) const;

    mutable QMutex m_mutex; // guards every member below
    QString m_dataStr;
    VZConfigPtr m_userCreateConfig;
    QList<VZConfigPtr> m_vzconfigArr; // the cached installed sources
    QList<VZLeftOutSource> m_leftOut; // what that reading left out
    bool m_readThisRun = false;
    QMutex m_readMutex; // one folder reading at a time
};
