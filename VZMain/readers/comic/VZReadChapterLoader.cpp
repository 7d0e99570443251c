/*
 * Turns a chapter request into the reader's image entries and their heights at the screen width,
 * taken from a zipped local title unpacked into the caches, a downloaded chapter's numbered files,
 * a network content request, a page walk or a hidden web view. Each start cancels the previous
 * load and makes a Job that every callback of that load shares. finish, failJob and progress drop
 * any answer whose job is no longer m_job or is cancelled. Heights are measured on workers and
 * handed back on the main thread; results leave through m_done, m_failed and m_progress with the
 * request's load token.
 */
#include "readers/comic/VZReadChapterLoader.h"

#include "app/KSDispatch.h"
#include "app/KSNotificationCenter.h"
#include "data/VZCommon.h"
#include "data/VZDataBase.h"
#include "data/VZSafePath.h"
#include "data/VZZipArchive.h"
#include "engine/VZChapterPageWalk.h"
#include "engine/VZContentFinish.h"
#include "engine/VZEngineNotifications.h"
#include "engine/VZHiddenWebFetch.h"
#include "engine/VZImageRequest.h"
#include "engine/VZNetWork.h"
#include "net/KSImageLoader.h"
#include "readers/VZReadersLog.h"
#include "records/VZConfig.h"
#include "screenbase/VZLoadFailure.h"
#include "store/KSFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QUuid>

// One load's state. Callbacks hold it by shared pointer, so it outlives the loader's own reference
// while workers still read it.
struct VZReadChapterLoader::Job {
    Request request;
    // Atomic because the worker loops read it between images while cancel sets it on the main
    // thread.
    std::atomic<bool> cancelled { false };
    // A page walk reads on only while its handle is held.
    std::shared_ptr<VZChapterPageWalk> walk;
    // Measuring sizes: images done (worker), the count last shown (GUI thread).
    qsizetype measureCount = 0;
    // Written by the measuring worker after each image and read on the main thread when a progress
    // text is shown.
    std::atomic<qint64> measured { 0 };
    // True while a progress text is waiting to run, so the worker keeps at most one queued at a
    // time.
    std::atomic<bool> measureTextQueued { false };
    // The count last shown, so a text with the same count is skipped.
    qint64 measuredShown = 0;
};

namespace {

// Shortest time between two progress texts of one load: each is a repaint of the reader, and a
// counter read by a person looks continuous at ten a second.
constexpr double kProgressInterval = 0.1;

// Names compared with their runs of digits as numbers ("2.jpg" before "10.jpg"); the C locale's
// collator does not do that.
bool naturalLess(const QString& a, const QString& b)
{
    // Separate indices, because digit runs of different lengths can still be equal in value, as
    // "07" and "7" are.
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a.at(ei).isDigit())
                ++ei;
            while (ej < b.size() && b.at(ej).isDigit())
                ++ej;
            // Compare by value without overflowing: leading zeros off, then length, then digits.
            QStringView da = QStringView(a).mid(i, ei - i), db = QStringView(b).mid(j, ej - j);
            // At least one digit is kept, so "000" becomes "0" rather than empty.
            while (da.size() > 1 && da.front() == u'0')
                da = da.mid(1);
            while (db.size() > 1 && db.front() == u'0')
                db = db.mid(1);
            // The longer number is the larger: "2.jpg" against "10.jpg" compares "2" with "10",
            // length 1 against 2, so "2.jpg" comes first.
            if (da.size() != db.size())
                return da.size() < db.size();
            // Equal lengths without leading zeros compare by characters in numeric order.
            if (const int c = da.compare(db); c != 0)
                return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        // Other characters compare by UTF-16 code unit, so capital letters come before small ones.
        if (a.at(i) != b.at(j))
            return a.at(i) < b.at(j);
        ++i;
        ++j;
    }
    // When one name runs out, the one with less left comes first: "img" before "img2". Names equal
    // by value, such as "a01" and "a1", are neither less.
    return a.size() - i < b.size() - j;
}

// Read by the decoder that would draw it, header only.
QSizeF fileImageSize(const QString& path)
{
    const QSize size = KSImageLoader::fileHeaderSize(path);
    // A header that cannot be read gives a 0 by 0 size, which heightAtWidth turns into the
    // placeholder.
    return size.isValid() ? QSizeF(size) : QSizeF(0, 0);
}

}

VZReadChapterLoader::VZReadChapterLoader(QObject* parent)
    : QObject(parent)
    , m_probe([](const QString& address, const VZRequestHeaders& headers) {
        // Only the picture's header is read.
        const QUrl url = address.startsWith(QLatin1String("http"))
            ? QUrl::fromEncoded(address.toUtf8(), QUrl::TolerantMode)
            : QUrl::fromLocalFile(address);
        // Addresses beginning with "http" are parsed tolerantly from their encoded form; anything
        // else is treated as a local path. The probe runs on the measuring worker, one image at a
        // time.
        return QSizeF(KSImageLoader::shared().probeSizeNow(url, headers));
    })
{
}

VZReadChapterLoader::~VZReadChapterLoader()
{
    // Cancelling first marks the job, so the workers stop at their next image and their results
    // are dropped.
    cancel();
    for (const QString& folder : std::as_const(m_unpacked)) {
        // Only folders inside the caches folder are removed recursively.
        if (VZPathIsInside(folder, KSFolders::cachesPath()))
            QDir(folder).removeRecursively();
    }
}

VZHiddenWebFetch* VZReadChapterLoader::webFetch()
{
    // Made on first use, owned by the loader and reused by later loads.
    if (!m_web)
        m_web = new VZHiddenWebFetch(this);
    return m_web;
}

void VZReadChapterLoader::cancel()
{
    if (m_job) {
        m_job->cancelled = true;
        // Dropped later: cancel() may run inside the walk's own answer.
        if (auto walk = std::exchange(m_job->walk, nullptr)) {
            walk->cancel();
            // The empty task's capture holds the last reference until the event loop runs it, so
            // the walk is destroyed after the current call returns.
            KSDispatch::mainAsync([walk] {});
        }
    }
    // From here on, finish, failJob and progress ignore the old job.
    m_job.reset();
}

// ---- pieces --------------------------------------------------------------------------------------

QString VZReadChapterLoader::downloadedFolder(const QString& documents, const QString& relative)
{
    const QStringList parts = relative.split(QLatin1Char('/'));
    // Exactly four parts beginning with "Download", such as "Download/a/b/c", are accepted.
    // Anything else gives a null string, which start checks with isNull before falling back to the
    // network.
    if (parts.size() != 4 || parts.first() != QLatin1String("Download"))
        return QString();
    for (const QString& part : parts) {
        // Empty, ".", ".." or backslashed parts cannot step out of or around the folder.
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")
            || part.contains(QLatin1Char('\\')))
            return QString();
    }
    const QString folder = documents + QLatin1Char('/') + relative;
    // A last check that the joined path still lies under documents/Download.
    if (!VZPathIsInside(folder, documents + QStringLiteral("/Download")))
        return QString();
    return folder;
}

QStringList VZReadChapterLoader::downloadedFiles(const QString& folder)
{
    // Only files named with exactly four digits, such as "0001", count as pages. Because their
    // names are the same length, sorting by name puts them in page order.
    static const QRegularExpression fourDigits(QStringLiteral("^[0-9]{4}$"));
    QStringList out;
    const QFileInfoList infos = QDir(folder).entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& info : infos) {
        // Links are left out both by the filter and by this check.
        if (info.isFile() && !info.isSymLink() && fourDigits.match(info.fileName()).hasMatch())
            out << info.absoluteFilePath();
    }
    return out;
}

QStringList VZReadChapterLoader::localTitleImages(const QString& folder)
{
    // The match is case-sensitive: ".Jpg", ".WEBP" or ".JPEG" files are not shown.
    static const QStringList kinds { QStringLiteral(".jpg"), QStringLiteral(".png"), QStringLiteral(".webp"),
        QStringLiteral(".jpeg"), QStringLiteral(".PNG"), QStringLiteral(".JPG") };
    QStringList names;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::NoSymLinks)) {
        for (const QString& kind : kinds) {
            if (info.fileName().endsWith(kind)) {
                names << info.fileName();
                break;
            }
        }
    }
    // Natural order, so "2.jpg" comes before "10.jpg".
    std::sort(
        names.begin(), names.end(), [](const QString& a, const QString& b) { return naturalLess(a, b); });
    QStringList out;
    for (const QString& name : names)
        out << QDir(folder).filePath(name);
    return out;
}

QString VZReadChapterLoader::localTitleGone(const QString& title)
{
    // These three texts name the title for the reader's failure message; the last one fills the
    // title in twice.
    return QStringLiteral("『%1』已不存在：\n它的压缩包已被删除，无法再打开。").arg(title);
}

QString VZReadChapterLoader::localTitleUnreadable(const QString& title)
{
    return QStringLiteral("『%1.zip』无法解压：\n压缩包已损坏或不是 zip 文件。").arg(title);
}

QString VZReadChapterLoader::localTitleWithoutPictures(const QString& title)
{
    return QStringLiteral("『%1.zip』里没有找到图片：\n图片须放在压缩包里名为『%1』的文件夹中，"
                          "或放在压缩包的最上层。")
        .arg(title);
}

double VZReadChapterLoader::heightAtWidth(const QSizeF& size, double width, double placeholder)
{
    // Written as "not greater than zero", so a NaN width or height also takes the placeholder.
    if (!(size.width() > 0) || !(size.height() > 0))
        return placeholder;
    // Scaled to the screen width in float: 800 by 1200 at width 375 gives 1200 × 375 / 800 =
    // 562.5.
    const float h = float(size.height()) * (float(width) / float(size.width()));
    // A product that is not positive, such as one that underflows, also falls back to the
    // placeholder.
    return h > 0 ? double(h) : placeholder;
}

QStringList VZReadChapterLoader::finishPageText(const QStringList& images, const VZContentParser& parser)
{
    QStringList out;
    for (QString address : images) {
        // In this order the cut applies to the address after its entity remainder is removed and
        // its replacements are applied.
        address = VZContentFinish::removeEntityRemainder(address);
        address = VZContentFinish::applyReplacements(address, parser.imgUrlReplaceDic);
        address = VZContentFinish::applyCut(address, parser.vzimgCutStr, parser.vzimgCutIndex);
        out << address;
    }
    return out;
}

QString VZReadChapterLoader::walkProgressText(qint64 pagesRead, qint64 lastPage)
{
    // A negative last page means the walk does not know it yet, so only the count shows; pages 3
    // of 10 read as "3/10".
    if (lastPage < 0)
        return QStringLiteral("已加载  %1").arg(pagesRead);
    return QStringLiteral("已加载  %1/%2").arg(pagesRead).arg(lastPage);
}

// ---- loading -------------------------------------------------------------------------------------

void VZReadChapterLoader::start(const Request& request)
{
    // Only one load runs at a time; the previous one is cancelled before the new job becomes
    // m_job.
    cancel();
    auto job = std::make_shared<Job>();
    job->request = request;
    m_job = job;
    // A missing config is replaced by a default one, and the job's request keeps it so every later
    // step sees the same config.
    const auto config = request.config ? request.config : std::make_shared<VZConfig>();
    job->request.config = config;
    const VZContentColumn& column = *config->vzcontent_Colum;

    // A title whose address ends in ".zip" is read from its archive, whatever chapter the request
    // names.
    if (request.title && request.title->vzcomic_Detail_Url.endsWith(QLatin1String(".zip"))) {
        localTitle(job);
        return;
    }
    const VZChapterModelPtr chapter = request.chapter;
    if (!chapter) {
        // Without a chapter, the load fails with no message text of its own.
        failJob(job);
        return;
    }
    const VZChapterModelPtr row = VZDataBase::VZ_Class_selectDownChapter(*chapter);
    // Only a downloaded row in state 2 is read from files. A refused folder is logged and the load
    // falls through to the network.
    if (row && row->vzload_State == 2) {
        const QString folder = downloadedFolder(KSFolders::documentsPath(), row->vz_filedUrl);
        if (folder.isNull()) {
            qCInfo(lcReaders) << "downloaded chapter folder refused";
        } else {
            fromFiles(job, downloadedFiles(folder));
            return;
        }
    }

    // Callbacks check this pointer, because answers may arrive after the loader is destroyed.
    QPointer<VZReadChapterLoader> self(this);
    auto takeList = [self, job](const QStringList& images) {
        // A list that arrives for a replaced or cancelled load is dropped here.
        if (self && !job->cancelled)
            self->fromAddresses(job, images);
    };
    // The engine's content request for a chapter page (the page the source names, or the one a
    // web-view script gave).
    const VZContentMode mode = VZContentModeOf(column);
    auto complete = [self, job, takeList](const QStringList& images, const VZNetErrorPtr& error) {
        VZLoadFailure::log(lcReaders, "chapter images", error);
        // A chapter the site did not give is not a chapter of one blank page: the reader stays
        // where it was and says why.
        if (error && images.isEmpty()) {
            if (self)
                self->failJob(job, VZLoadFailure::siteAnswer(error));
            return;
        }
        takeList(images);
    };
    // Used by the hidden web view's reader rules: each address it gives is fetched as a page, by
    // POST or GET as the column says.
    auto contentRequest = [complete, config](const VZChapterModelPtr& page) {
        const bool post = config->vzcontent_Colum->vzresponPost_Yes;
        VZNetWork::VZ_Class_DefaultNetWork()->requestChapterContent(
            post ? VZContentMode::PostRequest : VZContentMode::GetRequest, page, config, complete);
    };
    // When the network takes the mode, its answer comes through complete; otherwise the mode
    // chooses a page walk or the web view.
    if (VZNetWork::VZ_Class_DefaultNetWork()->requestChapterContent(mode, chapter, config, complete)) {
        // The list arrives through complete.
    } else if (mode == VZContentMode::PageText) {
        // The walk's handle is kept in the job so that cancel can stop it and drop it.
        job->walk
            = VZChapterPageWalk::readPageText(chapter, config, [takeList, config](const QStringList& images) {
                  takeList(finishPageText(images, *config->vzcontent_Colum->vzparser));
              });
    } else if (mode == VZContentMode::OneImagePerPage) {
        // Only replacements are applied here, without the entity and cut steps used for page text.
        job->walk = VZChapterPageWalk::walkOneImagePerPage(
            chapter, config,
            [takeList, config](const QStringList& images) {
                QStringList out;
                for (const QString& address : images)
                    out << VZContentFinish::applyReplacements(
                        address, config->vzcontent_Colum->vzparser->imgUrlReplaceDic);
                takeList(out);
            },
            [self, job](qint64 pagesRead, qint64 lastPage) {
                if (self)
                    self->progress(job, walkProgressText(pagesRead, lastPage));
            },
            VZChapterPageWalk::Rules::Reader);
    } else {
        VZHiddenWebFetch* web = webFetch();
        // The single web view is pointed at this source and chapter before its rules and hand-over
        // are replaced for this load.
        web->setSource(config, chapter);
        web->setReaderRules([self, job, contentRequest](const QString& address) {
            if (!self || job->cancelled)
                return;
            auto page = std::make_shared<VZChapterModel>();
            page->vzchapter_Url = address;
            contentRequest(page);
        });
        web->setHandOver([self, job](const QStringList& images, const std::shared_ptr<VZChapterModel>&,
                             const std::shared_ptr<VZConfig>&, bool found) {
            if (!self || job->cancelled)
                return;
            if (!found) {
                // The reader reacts to failures of its own load only.
                KSNotificationCenter::defaultCenter().post(
                    VZNoti_ReadError, QVariant::fromValue(job->request.load.token));
                return;
            }
            // 12 images show "0/12" as the first text, with a second text for the next chapter.
            const QString count = QStringLiteral("0/%1").arg(images.size());
            self->progress(
                job, QStringLiteral("已加载  %1").arg(count), QStringLiteral("下一章已加载  %1").arg(count));
            self->fromAddresses(job, images);
        });
        // When the column says so, the query part is percent-encoded before loading.
        const QString address = column.urlOriginalIsYes
            ? VZNetWork::VZ_Class_PercentEncodeQuery(chapter->vzchapter_Url)
            : chapter->vzchapter_Url;
        web->VZ_Class_getWebData(address);
    }
}

void VZReadChapterLoader::fromFiles(const std::shared_ptr<Job>& job, const QStringList& files)
{
    QPointer<VZReadChapterLoader> self(this);
    // Headers are read off the main thread; a cancel between files ends the worker with no answer
    // at all.
    KSDispatch::globalAsync([self, job, files] {
        QList<double> heights;
        for (const QString& file : files) {
            if (job->cancelled)
                return;
            heights << heightAtWidth(
                fileImageSize(file), job->request.screenWidth, job->request.placeholderHeight);
        }
        KSDispatch::mainAsync([self, job, files, heights] {
            if (self)
                self->finish(job, files, heights);
        });
    });
}

void VZReadChapterLoader::fromAddresses(const std::shared_ptr<Job>& job, const QStringList& addresses)
{
    const Request& request = job->request;
    QStringList entries;
    // Each found address becomes the entry the reader loads, built from the source's config.
    for (const QString& address : addresses)
        entries << VZImageRequest::imageAddress(*request.config, address);
    // Heights are measured only when the request's mode is 0 and fast loading is off. Otherwise
    // each entry gets the placeholder: 20 addresses with fastLoad give 20 equal heights at once.
    const bool measure = !entries.isEmpty() && request.mode == 0 && !request.fastLoad;
    if (!measure) {
        finish(job, entries, QList<double>(entries.size(), request.placeholderHeight));
        return;
    }
    job->measureCount = entries.size();
    QPointer<VZReadChapterLoader> self(this);
    // The probe and headers are copied here on the main thread, so the worker reads neither the
    // loader's member nor the chapter.
    const SizeProbe probe = m_probe;
    const VZRequestHeaders headers = VZImageRequest::imageHeaders(*request.config, request.chapter.get());
    KSDispatch::globalAsync([self, job, entries, probe, headers] {
        const Request& request = job->request;
        QList<double> heights;
        for (qsizetype k = 0; k < entries.size(); ++k) {
            if (job->cancelled)
                return;
            heights << heightAtWidth(
                probe(entries.at(k), headers), request.screenWidth, request.placeholderHeight);
            // The latest count, at most one text per interval.
            job->measured = k + 1;
            if (!job->measureTextQueued.exchange(true)) {
                KSDispatch::mainAfter(kProgressInterval, nullptr, [self, job] {
                    job->measureTextQueued = false;
                    if (self)
                        self->measureProgress(job);
                });
            }
        }
        KSDispatch::mainAsync([self, job, entries, heights] {
            if (!self)
                return;
            // Shows the final count before finishing, because a queued text may not have run yet;
            // if it has, measureProgress skips the repeat.
            self->measureProgress(job);
            self->finish(job, entries, heights);
        });
    });
}

void VZReadChapterLoader::measureProgress(const std::shared_ptr<Job>& job)
{
    const qint64 measured = job->measured;
    if (measured == job->measuredShown)
        return;
    job->measuredShown = measured;
    const qsizetype count = job->measureCount;
    // With a cut, the total doubles: 15 images show "x/30".
    const qint64 pages = job->request.cut != 0 ? 2 * count : count;
    progress(job, QStringLiteral("正在计算图片宽高  %1/%2").arg(measured).arg(pages));
}

void VZReadChapterLoader::localTitle(const std::shared_ptr<Job>& job)
{
    QString archive = job->request.title->vzcomic_Detail_Url;
    // A relative archive path is taken from the documents folder.
    if (QFileInfo(archive).isRelative())
        archive = KSFolders::documentsPath() + QLatin1Char('/') + archive;
    const QString title = job->request.title->vzcomic_Name;
    // The title made into one path component, used to find the archive's folder named after the
    // title.
    const QString name = VZSafePathComponent(title);
    if (!QFileInfo(archive).isFile()) {
        qCInfo(lcReaders) << "local title's archive is gone";
        failJob(job, localTitleGone(title));
        return;
    }
    // Held before it exists and while the reader shows its pages, so that clearing the caches
    // meanwhile passes over it.
    const QString folder = KSFolders::cachesPath() + QStringLiteral("/uploadUnZip-")
        + QUuid::createUuid().toString(QUuid::Id128).left(12);
    m_holds.push_back(std::make_unique<KSFolders::Hold>(folder));
    // If mkdir fails, the load fails, but the hold is still kept.
    if (!QDir().mkdir(folder)) {
        failJob(job);
        return;
    }
    // Recorded so that the destructor removes the folder.
    m_unpacked << folder;
    QPointer<VZReadChapterLoader> self(this);
    KSDispatch::globalAsync([self, job, archive, folder, name, title] {
        QString error;
        if (!VZZipArchive::unzipFileAtPath(archive, folder, &error)) {
            qCInfo(lcReaders).noquote() << "local title not unpacked:" << error;
            const QString reason
                = QFileInfo(archive).isFile() ? localTitleUnreadable(title) : localTitleGone(title);
            KSDispatch::mainAsync([self, job, reason] {
                if (self)
                    self->failJob(job, reason);
            });
            return;
        }
        // The images sit in the folder named after the title, or at the top of the archive.
        const QString titled = folder + QLatin1Char('/') + name;
        // When the folder named after the title is missing, the images are looked for at the
        // archive's top level.
        const QString root = QFileInfo(titled).isDir() ? titled : folder;
        const QStringList files = localTitleImages(root);
        if (files.isEmpty()) {
            // Said at once, rather than a page that never loads and then blames the network.
            KSDispatch::mainAsync([self, job, title] {
                if (self)
                    self->failJob(job, localTitleWithoutPictures(title));
            });
            return;
        }
        QList<double> heights;
        for (const QString& file : files) {
            if (job->cancelled)
                return;
            heights << heightAtWidth(
                fileImageSize(file), job->request.screenWidth, job->request.placeholderHeight);
        }
        KSDispatch::mainAsync([self, job, files, heights] {
            if (self)
                self->finish(job, files, heights);
        });
    });
}

void VZReadChapterLoader::progress(
    const std::shared_ptr<Job>& job, const QString& loading, const QString& next)
{
    // Progress of a replaced or cancelled load, or with no listener, is dropped.
    if (job != m_job || job->cancelled || !m_progress)
        return;
    m_progress(job->request.load.token, loading, next);
}

void VZReadChapterLoader::finish(
    const std::shared_ptr<Job>& job, const QStringList& entries, const QList<double>& heights)
{
    if (job != m_job || job->cancelled)
        return;
    // m_job is cleared before m_done runs, so a start called from m_done finds no job to cancel.
    m_job.reset();
    if (m_done)
        m_done(job->request.load.token, entries, heights);
}

void VZReadChapterLoader::failJob(const std::shared_ptr<Job>& job, const QString& reason)
{
    if (job != m_job || job->cancelled)
        return;
    // Cleared before m_failed, as in finish, so a retry started from the callback begins cleanly.
    m_job.reset();
    if (m_failed)
        m_failed(job->request.load.token, reason);
}
