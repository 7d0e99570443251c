/*
 * Runs the chapter download queue one chapter at a time. startDownUrlArr moves the first waiting
 * chapter into m_downingArr, and handOver gives it to the engine on the main thread. The engine's
 * answer comes back through finishedDownChapterModel, which moves itself to the main thread;
 * changeDownState then moves the chapter into m_finishedDownArr or drops it, writes its row and
 * starts the next one. The three lists are guarded by a recursive mutex, so locking methods may
 * call each other while it is held, and database writes are made after it is released. The file
 * also maps chapter rows onto folders under Documents/Download, refusing paths outside that
 * layout, and deletes files only inside that folder.
 */
#include "library/VZDownManger.h"

#include "app/KSDispatch.h"
#include "app/KSNotificationCenter.h"
#include "app/KSShared.h"
#include "data/VZDataBase.h"
#include "data/VZSafePath.h"
#include "engine/VZChapterFileDownload.h"
#include "library/VZLibraryLog.h"
#include "store/KSFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPointer>

namespace {

// A chapter is known by vzchapter_Url alone; callers that pass a member list hold m_lock.
bool hasAddress(const VZDownManger::ChapterList& list, const QString& address)
{
    for (const auto& entry : list) {
        if (entry->vzchapter_Url == address)
            return true;
    }
    return false;
}

} // namespace

namespace {

KSShared<VZDownManger>& sharedQueue()
{
    // A function-local static, so it is made once, on first use, with the thread-safe
    // initialisation the language gives.
    static KSShared<VZDownManger> shared;
    return shared;
}

}

VZDownManger* VZDownManger::VZ_Class_defalutManger()
{
    return sharedQueue().get([] {
        auto* made = new VZDownManger();
        // The queue's answers are handled on the main thread, whoever asked first.
        if (QCoreApplication* app = QCoreApplication::instance())
            made->moveToThread(app->thread());
        return made;
    });
}

std::unique_ptr<VZDownManger> VZDownManger::makeDefault()
{
    // Pairs with the release in the destructor, which hands back this pointer when the owned queue
    // goes.
    return sharedQueue().own(std::make_unique<VZDownManger>());
}

VZDownManger::~VZDownManger()
{
    sharedQueue().release(this);
}

void VZDownManger::stop()
{
    QMutexLocker locker(&m_lock);
    // Only startDownUrlArr reads this flag, so an answer for the running chapter is still
    // recorded; only no new chapter starts.
    m_stopped = true;
}

VZDownManger::VZDownManger(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

// The member pointer lets one loop match by chapter address or by comic address; at most one entry
// is removed per call.
bool VZDownManger::removeFirst(ChapterList& list, QString VZChapterModel::*field, const QString& value)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if ((*list.at(i)).*field == value) {
            list.removeAt(i);
            return true;
        }
    }
    return false;
}

void VZDownManger::addDownArr(ChapterList& list, const VZChapterModelPtr& chapter)
{
    // Null chapters, empty addresses and addresses already listed are ignored.
    if (!chapter || chapter->vzchapter_Url.isEmpty() || hasAddress(list, chapter->vzchapter_Url))
        return;
    list.append(chapter);
}

bool VZDownManger::checkRepeatModel(const VZChapterModelPtr& chapter) const
{
    if (!chapter)
        return false;
    // m_lock is recursive, so addDownModel and the resume answer can call this while they already
    // hold it.
    QMutexLocker locker(&m_lock);
    const QString& address = chapter->vzchapter_Url;
    return hasAddress(m_willDownArr, address) || hasAddress(m_downingArr, address)
        || hasAddress(m_finishedDownArr, address);
}

void VZDownManger::addDownModel(const VZChapterModelPtr& chapter)
{
    if (!chapter)
        return;
    {
        QMutexLocker locker(&m_lock);
        // The check and the append share one lock, so two threads adding the same chapter cannot
        // both queue it.
        if (checkRepeatModel(chapter))
            return;
        chapter->vzload_State = 1;
        addDownArr(m_willDownArr, chapter);
    }
    // The row is written outside the lock: the GUI thread never waits on a database transaction.
    VZDataBase::VZ_Class_UpdateDownChapter(*chapter);
    // Cancelled while the row was being written: the cancel found no row to delete.
    if (!checkRepeatModel(chapter))
        VZDataBase::VZ_Class_RemoveDownChapter(*chapter);
}

void VZDownManger::startDownUrlArr()
{
    VZChapterModelPtr next;
    {
        QMutexLocker locker(&m_lock);
        // One chapter at a time: nothing starts while stopped, while a chapter is downloading or
        // when none is waiting.
        if (m_stopped || !m_downingArr.isEmpty() || m_willDownArr.isEmpty())
            return;
        // The chapter is not removed from m_willDownArr here; VZ_Class_checkDowningArr below takes
        // it out by address once it is in m_downingArr.
        next = m_willDownArr.first();
        next->vzload_State = 1;
        m_downingArr.append(next);
        VZ_Class_checkDowningArr();
    }
    // The engine is only called on the main thread; from a worker the call is posted through
    // KSDispatch::mainAsync, tied to m_guard.
    if (KSDispatch::isMainThread())
        handOver(next);
    else
        KSDispatch::mainAsync(m_guard, [this, next] { handOver(next); });
}

void VZDownManger::handOver(const VZChapterModelPtr& chapter)
{
    {
        QMutexLocker locker(&m_lock);
        // Cancelled before the main thread got to it.
        if (!m_downingArr.contains(chapter)) {
            locker.unlock();
            startDownUrlArr();
            return;
        }
    }
    if (m_services.downChapter)
        m_services.downChapter(this, chapter, false);
}

void VZDownManger::cancelDownModel(const VZChapterModelPtr& chapter)
{
    if (!chapter)
        return;
    // The row is deleted only when the chapter was waiting or downloading; a chapter finished this
    // run, or never queued, keeps its row.
    int removed = 0;
    {
        QMutexLocker locker(&m_lock);
        removed += removeFirst(m_willDownArr, &VZChapterModel::vzchapter_Url, chapter->vzchapter_Url) ? 1 : 0;
        removed += removeFirst(m_downingArr, &VZChapterModel::vzchapter_Url, chapter->vzchapter_Url) ? 1 : 0;
    }
    for (int i = 0; i < removed; ++i)
        VZDataBase::VZ_Class_RemoveDownChapter(*chapter);
}

void VZDownManger::VZ_Class_checkDowningArr()
{
    QMutexLocker locker(&m_lock);
    // A downloading chapter wins: its address leaves the waiting and the finished lists.
    for (const auto& chapter : std::as_const(m_downingArr)) {
        removeFirst(m_willDownArr, &VZChapterModel::vzchapter_Url, chapter->vzchapter_Url);
        removeFirst(m_finishedDownArr, &VZChapterModel::vzchapter_Url, chapter->vzchapter_Url);
    }
}

void VZDownManger::VZ_Class_checkFinishedDownArr()
{
    QMutexLocker locker(&m_lock);
    // A finished chapter wins: leaving m_downingArr here is what frees the queue for the next
    // chapter.
    for (const auto& chapter : std::as_const(m_finishedDownArr)) {
        removeFirst(m_downingArr, &VZChapterModel::vzchapter_Url, chapter->vzchapter_Url);
        removeFirst(m_willDownArr, &VZChapterModel::vzchapter_Url, chapter->vzchapter_Url);
    }
}

VZDownManger::ChapterList VZDownManger::getAllDowningArr() const
{
    QMutexLocker locker(&m_lock);
    return m_downingArr + m_willDownArr;
}

void VZDownManger::finishedDownChapterModel(const VZChapterModelPtr& chapter)
{
    if (!chapter)
        return;
    // Everything below runs on the main thread, which is the only place m_failuresTold is touched.
    if (!KSDispatch::isMainThread()) {
        KSDispatch::mainAsync(m_guard, [this, chapter] { finishedDownChapterModel(chapter); });
        return;
    }
    bool current = false;
    {
        QMutexLocker locker(&m_lock);
        // Read before changeDownState, which may drop the chapter; the answer for a cancelled
        // chapter tells and announces nothing.
        current = hasAddress(m_downingArr, chapter->vzchapter_Url);
    }
    changeDownState(chapter);
    // State 0, no image address, is not told as a failure.
    if (current && chapter->vzload_State != 2 && chapter->vzload_State != 0)
        tellFailure(failureText(*chapter));
    if (!current || chapter->vzload_State != 2)
        return;
    // Announces only once nothing of the same title is downloading or waiting, so a title with
    // three queued chapters gets one notice after its last chapter.
    for (const auto& other : getAllDowningArr()) {
        if (other->vz_comicUrl == chapter->vz_comicUrl)
            return;
    }
    if (m_services.announce)
        m_services.announce(QStringLiteral("%1已完成下载").arg(chapter->vz_comicName));
}

void VZDownManger::finishedDownAfterReadChapterModel(const VZChapterModelPtr&)
{
}

void VZDownManger::changeDownState(const VZChapterModelPtr& chapter)
{
    bool current = false;
    {
        QMutexLocker locker(&m_lock);
        current = hasAddress(m_downingArr, chapter->vzchapter_Url);
        // By the time finishedDownChapterModel looks for the title's other chapters, a chapter in
        // state 2 has already left m_downingArr through VZ_Class_checkFinishedDownArr.
        if (current && chapter->vzload_State == 2) {
            addDownArr(m_finishedDownArr, chapter);
            VZ_Class_checkFinishedDownArr();
        } else if (current) {
            // No image, or a failure: the chapter leaves the queue so the next one can start.
            removeFirst(m_downingArr, &VZChapterModel::vzchapter_Url, chapter->vzchapter_Url);
        }
    }
    // The end of a cancelled or forgotten chapter leaves its row deleted.
    if (current) {
        VZDataBase::VZ_Class_UpdateDownChapter(*chapter);
        KSNotificationCenter::defaultCenter().post(VZNoti_DownListReload);
    }
    // Called after every answer; it does nothing while another chapter is downloading.
    startDownUrlArr();
}

void VZDownManger::checkHaveDowningArr()
{
    // Chapters this run has queued already are not offered: "是" would queue them twice and "否"
    // would delete the rows of downloads that are running.
    ChapterList rows = VZDataBase::VZ_Class_selectAllDowningChapterArr();
    // Rows whose address is waiting, downloading or finished this run are dropped.
    rows.removeIf([this](const VZChapterModelPtr& row) { return checkRepeatModel(row); });
    if (rows.isEmpty() || !m_services.ask)
        return;
    // The answer may come after the queue is gone; the QPointer then turns it into a no-op.
    QPointer<VZDownManger> self(this);
    m_services.ask(QStringLiteral("您有漫画没有下载完成，是否下载？"), QStringLiteral("是"),
        QStringLiteral("否"), [self, rows](bool yes) {
            if (!self)
                return;
            // The alert may have stayed open while chapters were queued.
            if (yes) {
                {
                    QMutexLocker locker(&self->m_lock);
                    // The rows already exist in the table, so they are appended without the state
                    // change and row write of addDownModel.
                    for (const VZChapterModelPtr& row : rows)
                        if (!self->checkRepeatModel(row))
                            self->m_willDownArr.append(row);
                    self->VZ_Class_checkDowningArr();
                }
                self->startDownUrlArr();
            } else {
                // Only rows still not queued are deleted.
                for (const VZChapterModelPtr& row : rows)
                    if (!self->checkRepeatModel(row))
                        VZDataBase::VZ_Class_RemoveDownChapter(*row);
            }
        });
}

QString VZDownManger::failureText(const VZChapterModel& chapter)
{
    const QString what = QStringLiteral("%1 %2").arg(chapter.vz_comicName, chapter.vzchapter_Name);
    // missingImages gives -1 when the folder notes nothing, so 0 and -1 both give the plain text;
    // 2 missing images add the count 2.
    const qint64 missing = missingImages(chapter);
    if (missing > 0)
        return QStringLiteral("%1下载失败，缺%2张图片").arg(what).arg(missing);
    return QStringLiteral("%1下载失败").arg(what);
}

QString VZDownManger::failuresText(const QStringList& failures)
{
    // first() gets at most kFailuresNamed: with 5 failures and kFailuresNamed 3, three lines are
    // kept and a fourth says 2 more failed.
    QStringList lines = failures.first(qMin(failures.size(), kFailuresNamed));
    if (failures.size() > kFailuresNamed)
        lines << QStringLiteral("另有%1章下载失败").arg(failures.size() - kFailuresNamed);
    return lines.join(QLatin1Char('\n'));
}

void VZDownManger::tellFailure(const QString& text)
{
    if (!m_services.tell)
        return;
    // A failure told alone would take the place of one still on screen, which then goes unread.
    const bool stillShown = !m_failuresTold.isEmpty() && m_services.toldNow
        && m_services.toldNow() == failuresText(m_failuresTold);
    if (!stillShown)
        m_failuresTold.clear();
    m_failuresTold << text;
    m_services.tell(failuresText(m_failuresTold));
}

qint64 VZDownManger::missingImages(const VZChapterModel& chapter)
{
    return VZChapterFileDownload::missingImages(chapterFolder(chapter));
}

QString VZDownManger::downloadFolder()
{
    return KSFolders::documentsPath() + QStringLiteral("/Download");
}

QString VZDownManger::chapterFolder(const VZChapterModel& chapter)
{
    // An empty result makes removeContents do nothing.
    if (chapter.vz_filedUrl.isEmpty())
        return QString();
    // Rows come back from cloud restores too: only Download/<source>/<title>/<chapter> is taken.
    const QString relative = QDir::cleanPath(chapter.vz_filedUrl);
    const QStringList parts = relative.split(QLatin1Char('/'));
    if (QDir::isAbsolutePath(relative) || parts.size() != 4 || parts.first() != QLatin1String("Download")
        || parts.contains(QStringLiteral("..")))
        return QString();
    const QString folder = KSFolders::documentsPath() + QLatin1Char('/') + relative;
    return VZPathIsInside(folder, downloadFolder()) ? folder : QString();
}

QString VZDownManger::titleFolder(const VZChapterModel& chapter)
{
    const QString folder = chapterFolder(chapter);
    if (folder.isEmpty())
        return QString();
    // The chapter folder's parent, e.g. Download/src/title, checked again against the download
    // folder.
    const QString title = QFileInfo(folder).path();
    return VZPathIsInside(title, downloadFolder()) ? title : QString();
}

void VZDownManger::removeContents(const QString& folder)
{
    const QString downloads = downloadFolder();
    // An empty path or a folder that is itself a link is left alone.
    if (folder.isEmpty() || QFileInfo(folder).isSymLink())
        return;
    // The download folder itself is accepted explicitly, since VZ_Class_RmoveAllArr empties it.
    const bool isDownloads = QDir::cleanPath(folder) == QDir::cleanPath(downloads);
    if (!isDownloads && !VZPathIsInside(folder, downloads))
        return;
    // Hidden and System entries are listed too, so dot files go as well; "." and ".." are skipped.
    const QFileInfoList entries
        = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    // Failures are passed over: the next entry is still tried.
    for (const QFileInfo& entry : entries) {
        // A link to a directory is removed with QFile::remove, so the link goes and its target's
        // files stay.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

void VZDownManger::VZ_Class_RemoveChapterModel(const VZChapterModelPtr& chapter)
{
    if (!chapter)
        return;
    {
        QMutexLocker locker(&m_lock);
        // Only the finished list is touched; the files go with the chapter folder.
        removeFirst(m_finishedDownArr, &VZChapterModel::vzchapter_Url, chapter->vzchapter_Url);
    }
    removeContents(chapterFolder(*chapter));
}

void VZDownManger::VZ_Class_RemoveOneComic(const VZChapterModelPtr& chapter)
{
    if (!chapter)
        return;
    {
        QMutexLocker locker(&m_lock);
        // Each list loses at most its first chapter of that title; the whole title folder is then
        // emptied.
        removeFirst(m_finishedDownArr, &VZChapterModel::vz_comicUrl, chapter->vz_comicUrl);
        removeFirst(m_willDownArr, &VZChapterModel::vz_comicUrl, chapter->vz_comicUrl);
        removeFirst(m_downingArr, &VZChapterModel::vz_comicUrl, chapter->vz_comicUrl);
    }
    removeContents(titleFolder(*chapter));
}

void VZDownManger::VZ_Class_RmoveAllArr()
{
    {
        QMutexLocker locker(&m_lock);
        // A transfer already with the engine keeps running; its answer then finds no current
        // chapter and finds nothing waiting to start.
        m_finishedDownArr.clear();
        m_willDownArr.clear();
        m_downingArr.clear();
    }
    removeContents(downloadFolder());
}

VZDownManger::ChapterList VZDownManger::willDownArr() const
{
    // Returned by value, so the caller gets a snapshot taken under the lock.
    QMutexLocker locker(&m_lock);
    return m_willDownArr;
}

VZDownManger::ChapterList VZDownManger::downingArr() const
{
    QMutexLocker locker(&m_lock);
    return m_downingArr;
}

VZDownManger::ChapterList VZDownManger::finishedDownArr() const
{
    QMutexLocker locker(&m_lock);
    return m_finishedDownArr;
}
