/*
 * Builds a chapter's image files on disk. start hands every image request to the file session at
 * once. Each body that arrives is written on a background queue into its numbered file by
 * writeAside, and each end (stored, not stored, or failed request) comes back to the main queue
 * through imageEnded. The shared Progress is owned by the returned handle and reached by the
 * callbacks only through a weak pointer; it counts ended and missing images. When ended reaches
 * total it sets the chapter's state and folder, writes or removes the missing note, and calls
 * finished.
 */
#include "engine/VZChapterFileDownload.h"

#include "app/KSDispatch.h"
#include "app/KSNotificationCenter.h"
#include "data/VZSafePath.h"
#include "engine/VZEngineLog.h"
#include "engine/VZEngineNotifications.h"
#include "engine/VZImageRequest.h"
#include "engine/VZNetWork.h"
#include "records/VZChapterModel.h"
#include "records/VZConfig.h"
#include "store/KSFolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <cstdio>

// Counts the ended images of one chapter; touched on the main queue only.
struct VZChapterFileDownload::Progress {
    std::shared_ptr<VZChapterModel> chapter;
    // The folder under the documents path; it becomes the chapter's vz_filedUrl when the last
    // image ends.
    QString relative;
    // The absolute folder, left empty when it lies outside the Download folder, so noteMissing
    // then writes nothing.
    QString folder;
    qint64 total = 0;
    // Every image that ended, stored or not; the chapter is done when this reaches total, and
    // missing counts those not stored.
    qint64 ended = 0;
    qint64 missing = 0;
    VZChapterFileDownload::Finished finished;
};

namespace {

using Progress = VZChapterFileDownload::Progress;

// Returns false on any failure, including a target that resolves outside folder, so the caller
// counts that image as missing.
bool writeAside(const QString& folder, const QString& name, const QByteArray& body)
{
    const QString target = folder + QLatin1Char('/') + name;
    if (!VZPathIsInside(target, folder) || !QDir().mkpath(folder))
        return false;
    // Written under a temporary name in the same folder and renamed over the target, so a
    // half-written image never takes the place of a good one. Not flushed to disk one by one:
    // an image a power cut loses is fetched again, and a hundred flushes a chapter cost more
    // than the transfer.
    QTemporaryFile file(folder + QStringLiteral("/.XXXXXX.part"));
    if (!file.open() || file.write(body) != body.size() || !file.flush())
        return false;
    file.close();
    // On failure autoRemove is still on, so the temporary file is deleted when file goes out of
    // scope.
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(target).constData())
        != 0)
        return false;
    // The temporary name no longer exists after the rename, and the file must not be removed under
    // it.
    file.setAutoRemove(false);
    return true;
}

// A folder outside the download folder (empty here) got no image, and gets no note either.
void noteMissing(const Progress& progress)
{
    if (progress.folder.isEmpty())
        return;
    const QString note = VZChapterFileDownload::missingNoteName();
    // A whole chapter clears any note left by an earlier run, so missingImages then gives -1 for
    // it.
    if (progress.missing == 0)
        QFile::remove(progress.folder + QLatin1Char('/') + note);
    else if (!writeAside(progress.folder, note, QByteArray::number(progress.missing)))
        qCInfo(lcVZEngine).noquote() << "missing images not noted in" << progress.folder;
}

void imageEnded(const std::weak_ptr<Progress>& weak, bool stored)
{
    // The handle was dropped: nothing is counted, posted or reported.
    const std::shared_ptr<Progress> progress = weak.lock();
    if (!progress)
        return;
    progress->ended += 1;
    progress->missing += stored ? 0 : 1;
    // For example, the third of ten images to end posts "3/10" with the chapter.
    const QString text = QStringLiteral("%1/%2").arg(progress->ended).arg(progress->total);
    KSNotificationCenter::defaultCenter().post(
        VZNoti_DownProgress, QVariantList { text, QVariant::fromValue(progress->chapter) });
    if (progress->ended < progress->total)
        return;
    // For example, ten images with two not stored end with state 1 and a note holding "2"; with
    // none missing, state 2 and no note.
    progress->chapter->vzload_State = progress->missing == 0 ? 2 : 1;
    progress->chapter->vz_filedUrl = progress->relative;
    noteMissing(*progress);
    // Moved out before the call, so the callback and what it captures are no longer held by the
    // progress once it runs.
    if (const auto finished = std::move(progress->finished))
        finished(progress->chapter);
}

}

QString VZChapterFileDownload::relativeFolder(const VZChapterModel& chapter)
{
    // The first arg fills %1 with the source id; the two-string arg fills %2 and %3 with the safe
    // title and chapter names.
    return QStringLiteral("Download/%1/%2/%3")
        .arg(chapter.vzclassId)
        .arg(VZSafePathComponent(chapter.vz_comicName), VZSafePathComponent(chapter.vzchapter_Name));
}

QString VZChapterFileDownload::fileName(qint64 position)
{
    // Zero-padded to four digits: 1 gives "0001", 12345 stays "12345".
    return QString::asprintf("%04lld", static_cast<long long>(position));
}

VZRequestHeaders VZChapterFileDownload::imageHeaders(const VZConfig& config, const VZChapterModel& chapter)
{
    // Each image header replaces any source header of the same name, compared without case, so a
    // source "referer" gives way to the image request's "Referer".
    VZRequestHeaders headers = VZHTTPSession::headersFromDictionary(config.vzreqHeader);
    const VZRequestHeaders own = VZImageRequest::imageHeaders(config, &chapter);
    for (const auto& header : own) {
        headers.removeIf(
            [&](const auto& h) { return h.first.compare(header.first, Qt::CaseInsensitive) == 0; });
        headers += header;
    }
    return headers;
}

VZHTTPSession* VZChapterFileDownload::session()
{
    return VZNetWork::VZ_Class_DefaultNetWork()->fileSession();
}

QString VZChapterFileDownload::missingNoteName()
{
    return QStringLiteral(".missing");
}

qint64 VZChapterFileDownload::missingImages(const QString& folder)
{
    if (folder.isEmpty())
        return -1;
    QFile note(folder + QLatin1Char('/') + missingNoteName());
    // A few digits; anything longer is not a note of ours.
    if (!note.open(QIODevice::ReadOnly) || note.size() > 20)
        return -1;
    bool ok = false;
    // A note holding "3\n" gives 3; empty, zero, negative or non-numeric content gives -1.
    const qint64 missing = note.readAll().trimmed().toLongLong(&ok);
    return ok && missing > 0 ? missing : -1;
}

std::shared_ptr<VZChapterFileDownload> VZChapterFileDownload::start(const QStringList& images,
    const std::shared_ptr<VZChapterModel>& chapter, const std::shared_ptr<VZConfig>& config,
    Finished finished)
{
    auto download = std::make_shared<VZChapterFileDownload>();
    auto progress = std::make_shared<Progress>();
    download->m_progress = progress;
    progress->chapter = chapter;
    progress->finished = std::move(finished);
    const std::weak_ptr<Progress> weak = progress;
    // Nothing is requested: state 0 for an empty list, 1 without a config. finished still runs
    // later on the main queue, never from inside start.
    if (images.isEmpty() || !config) {
        chapter->vzload_State = images.isEmpty() ? 0 : 1;
        KSDispatch::mainAsync([weak] {
            const auto progress = weak.lock();
            if (!progress)
                return;
            if (const auto finished = std::move(progress->finished))
                finished(progress->chapter);
        });
        return download;
    }
    progress->relative = relativeFolder(*chapter);
    progress->total = images.size();
    const QString downloads = KSFolders::documentsPath() + QStringLiteral("/Download");
    const QString folder = KSFolders::documentsPath() + QLatin1Char('/') + progress->relative;
    // The names come from the chapter, so the folder is checked to lie inside Download. A folder
    // that cannot be made is only logged; its images then fail to store and count as missing.
    if (!VZPathIsInside(folder, downloads) || !QDir().mkpath(folder))
        qCInfo(lcVZEngine).noquote() << "download folder not made:" << folder;
    if (VZPathIsInside(folder, downloads))
        progress->folder = folder;
    // Built once and shared by every request of the chapter.
    const VZRequestHeaders headers = imageHeaders(*config, *chapter);
    for (qsizetype i = 0; i < images.size(); ++i) {
        // The first image becomes "0001".
        const QString name = fileName(i + 1);
        session()->GET(
            VZImageRequest::imageRequest(*config, chapter.get(), images.at(i)).url, {}, headers,
            [weak, folder, downloads, name](const QByteArray& body) {
                // A dropped download does not queue a write at all.
                if (weak.expired())
                    return;
                KSDispatch::globalAsync([weak, folder, downloads, name, body] {
                    // A download dropped meanwhile writes nothing more.
                    const bool stored = !weak.expired() && VZPathIsInside(folder, downloads)
                        && writeAside(folder, name, body);
                    KSDispatch::mainAsync([weak, stored] { imageEnded(weak, stored); });
                });
            },
            [weak](const VZNetErrorPtr&) { imageEnded(weak, false); });
    }
    return download;
}
