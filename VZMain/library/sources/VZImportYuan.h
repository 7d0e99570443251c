#pragma once

#include "engine/VZHTTPSession.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QIODevice;

// Installs a source collection from a repository folder page: the first zip the page lists is
// downloaded to a temporary file, unpacked into a fresh temporary folder and its collection folder
// becomes the new "DownJson". Nothing of the old collection is touched until the new one is
// complete; one import runs at a time.
class VZImportYuan : public QObject {
    Q_OBJECT

public:
    using Complete = std::function<void(bool success, const QString& text)>;

    static inline const QString RepositoryOriginKey = QStringLiteral("KestrelleImportRepositoryOrigin");
    static inline const QString DefaultRepositoryOrigin = QStringLiteral("https://gitee.com");

    static inline const QString kFetching = QStringLiteral("正在获取数据...");
    static inline const QString kAddressFailed = QStringLiteral("导入失败，网络地址错误！");
    static inline const QString kFailed = QStringLiteral("导入失败，建议更换网络后重试！");
    static inline const QString kNoArchive = QStringLiteral("导入失败，该地址未找到源压缩包！");
    static inline const QString kAlreadyRunning = QStringLiteral("正在导入源，请稍候再试！");
    static inline const QString kSucceeded = QStringLiteral("导入成功！");
    static inline const QString kUnpacking = QStringLiteral("正在解压：%1/%2");

    // Pages and archives larger than this are refused.
    static constexpr qint64 kMaxPageBytes = 16LL * 1024 * 1024;
    static constexpr qint64 kMaxArchiveBytes = 64LL * 1024 * 1024;

    static VZImportYuan* shared();

    // The repository site's origin (scheme and host) from the settings, without a trailing "/".
    static QString repositoryOrigin();
    // The zip links of a folder page, in page order: the first link of every child of
    // div[@data-branch='master'], prefixed by the origin, ending in ".zip", with the first path
    // segment "blob" after the owner and the repository made "raw".
    static QStringList zipLinks(const QString& pageText, const QString& origin);
    // The page request's address: what a URL query may not hold is percent-encoded, escapes
    // already in the text ("%E6") are kept. Invalid when the text is no address.
    static QUrl requestAddress(const QString& address);
    // Where a run keeps its archive and unpacked files, held while it runs.
    static QString workFolder();
    // Headers of the page request: the browser-like set for the repository site, none otherwise.
    static VZRequestHeaders pageHeaders(const QString& address, const QString& origin);
    // The folder of an unpacked archive that holds the collection: its single top-level folder, or
    // the root itself when files lie at the top level; "__MACOSX" and dot entries do not count.
    // Empty with a reason when the archive holds nothing to install.
    static QString collectionFolder(const QString& unpackedRoot, QString* error = nullptr);

    // Starts an import and returns at once. complete runs exactly once on the main queue: true
    // when the collection was installed. While an import runs another one is refused (false).
    // A refused import says so when isShow is set.
    void VZ_Class_GetImportYuanUrl(const QString& url, bool isShow, Complete complete);
    bool isImporting() const { return m_running; }

signals:
    void importingChanged(bool importing);

public:
    // Tests shorten these; the application keeps 15 s idle, the page session's deadline for the
    // whole folder page and 5 min for the whole archive.
    void setTransferTimeout(int milliseconds) { m_idleTimeoutMs = milliseconds; }
    void setPageDeadline(int milliseconds) { m_pageDeadlineMs = milliseconds; }
    void setArchiveDeadline(int milliseconds) { m_archiveDeadlineMs = milliseconds; }

private:
    explicit VZImportYuan(QObject* parent = nullptr);
    struct Run;
    using Fetched = std::function<void(bool ok, const QByteArray& body, const QString& error)>;

    QNetworkAccessManager* manager();
    // GET with an exact 200 answer; the body goes to sink when given, else comes back in memory.
    void fetch(const QUrl& url, const VZRequestHeaders& headers, qint64 maxBytes, int deadlineMs,
        QIODevice* sink, Fetched done);
    void pageFailed(const std::shared_ptr<Run>& run, const QString& reason);
    void pageArrived(const std::shared_ptr<Run>& run, const QByteArray& body);
    void downloadArchive(const std::shared_ptr<Run>& run, const QString& link);
    void unpackAndInstall(const std::shared_ptr<Run>& run);
    void finish(const std::shared_ptr<Run>& run, bool success, const QString& reason,
        const QString& message = QString());
    void setRunning(bool running);

    QNetworkAccessManager* m_manager = nullptr;
    bool m_running = false;
    int m_idleTimeoutMs = 15000;
    int m_pageDeadlineMs = VZHTTPSession::kDefaultAnswerDeadlineMs;
    int m_archiveDeadlineMs = 300000;
};
