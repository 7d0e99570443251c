#pragma once

#include "engine/VZHTTPSession.h"
#include "readers/comic/VZReadState.h"
#include "store/KSFolders.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

struct VZConfig;
struct VZContentParser;
class VZHiddenWebFetch;

// Loads the page list of one chapter for the comic reader: a local ".zip" title, a downloaded
// chapter, the engine's content requests, the page-text mode, the one-image-per-page walk or the
// hidden web page. Answers on the GUI thread with the load's token; a new start or cancel() makes
// every answer of the earlier load harmless and stops its background work.
class VZReadChapterLoader : public QObject {
    Q_OBJECT
public:
    struct Request {
        VZReadState::Load load;
        std::shared_ptr<VZConfig> config;
        VZListModelPtr title;
        VZChapterModelPtr chapter;
        double screenWidth = 390;
        double placeholderHeight = 794; // tmpImgH
        qint64 mode = 0; // reading mode
        qint64 cut = 0;
        bool fastLoad = true;
    };

    using Done = std::function<void(
        const VZReadLoadToken& token, const QStringList& entries, const QList<double>& heights)>;
    // reason: what the person is told; empty for a failure of the network or the source.
    using Failed = std::function<void(const VZReadLoadToken& token, const QString& reason)>;
    // loadingText goes to the loading overlay, nextText (may be empty) to the look-ahead label.
    using Progress = std::function<void(
        const VZReadLoadToken& token, const QString& loadingText, const QString& nextText)>;
    // Pixel size of an image from its header, asked for with the headers of its request;
    // blocking, called off the GUI thread.
    using SizeProbe = std::function<QSizeF(const QString& address, const VZRequestHeaders& headers)>;

    explicit VZReadChapterLoader(QObject* parent = nullptr);
    ~VZReadChapterLoader() override;

    void setDone(Done done) { m_done = std::move(done); }
    void setFailed(Failed failed) { m_failed = std::move(failed); }
    void setProgress(Progress progress) { m_progress = std::move(progress); }
    void setSizeProbe(SizeProbe probe) { m_probe = std::move(probe); }

    void start(const Request& request);
    void cancel();

    // The reader's own hidden web page (made on first use).
    VZHiddenWebFetch* webFetch();

    // ---- pieces, usable without a reader -----------------------------------------------------
    // The folder of a downloaded chapter, only when its relative path is
    // Download/<id>/<title>/<chapter> and stays inside the documents folder; null otherwise.
    static QString downloadedFolder(const QString& documents, const QString& relative);
    // The regular files of a folder named by four digits, in name order.
    static QStringList downloadedFiles(const QString& folder);
    // The images of an unpacked local title in natural order ("2.jpg" before "10.jpg").
    static QStringList localTitleImages(const QString& folder);
    // What a local title that cannot be read is told: its archive gone, unreadable, or holding no
    // pictures where they are looked for.
    static QString localTitleGone(const QString& title);
    static QString localTitleUnreadable(const QString& title);
    static QString localTitleWithoutPictures(const QString& title);
    // Height at the screen width of an image of the given pixel size; placeholder when unknown.
    static double heightAtWidth(const QSizeF& size, double width, double placeholder);
    // The page-text mode's own finishing of the engine's list: entity remainders, the
    // replacement map and the cut rule.
    static QStringList finishPageText(const QStringList& images, const VZContentParser& parser);
    // The loading text of the one-image-per-page walk; a negative last page: not known.
    static QString walkProgressText(qint64 pagesRead, qint64 lastPage);

private:
    struct Job;
    void fromFiles(const std::shared_ptr<Job>& job, const QStringList& files);
    void fromAddresses(const std::shared_ptr<Job>& job, const QStringList& addresses);
    void localTitle(const std::shared_ptr<Job>& job);
    void measureProgress(const std::shared_ptr<Job>& job);
    void finish(const std::shared_ptr<Job>& job, const QStringList& entries, const QList<double>& heights);
    void failJob(const std::shared_ptr<Job>& job, const QString& reason = QString());
    void progress(const std::shared_ptr<Job>& job, const QString& loading, const QString& next = QString());

    Done m_done;
    Failed m_failed;
    Progress m_progress;
    SizeProbe m_probe;
    std::shared_ptr<Job> m_job;
    QPointer<VZHiddenWebFetch> m_web;
    QStringList m_unpacked; // folders of unpacked local titles, removed with the loader
    std::vector<std::unique_ptr<KSFolders::Hold>> m_holds; // keep them from the cache cleaner
};
