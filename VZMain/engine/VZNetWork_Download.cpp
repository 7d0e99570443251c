/*
 * Downloads one comic chapter. It finds the chapter's source config and gets the chapter's image
 * list in a way chosen from the content column's mode. It then hands that list to
 * VZChapterFileDownload and reports the finished chapter to the delegate. The work runs on the
 * main thread, and calls from other threads are posted there first. Page walks and file downloads
 * are kept alive in m_jobs under ids from m_lastJob, and each job's completion drops its own
 * entry. Callbacks hold a QPointer, so they do nothing once this object is destroyed.
 */
#include "engine/VZNetWork.h"

#include "app/KSDispatch.h"
#include "data/VZCommon.h"
#include "engine/VZChapterFileDownload.h"
#include "engine/VZChapterPageWalk.h"
#include "engine/VZHiddenWebFetch.h"
#include "engine/VZNetWork_Private.h"
#include "records/VZChapterModel.h"
#include "records/VZConfig.h"

void VZNetWork::VZ_Class_DownComicChapterModel(
    const std::shared_ptr<VZChapterModel>& chapterModel, bool downAfterRead)
{
    // A null chapter returns at once, and the delegate hears nothing.
    if (!chapterModel)
        return;
    if (!KSDispatch::isMainThread()) {
        // Downloads in progress are kept on the GUI thread.
        KSDispatch::mainAsync(m_guard, [this, chapterModel, downAfterRead] {
            VZ_Class_DownComicChapterModel(chapterModel, downAfterRead);
        });
        return;
    }
    const std::shared_ptr<VZConfig> config = VZCommon::VZ_Class_GetOneServer(chapterModel->vzclassId);
    if (!config) {
        // The source is gone: the chapter stays unfinished and the queue moves on.
        qCInfo(lcVZEngine) << "download: no source with id" << chapterModel->vzclassId;
        chapterModel->vzload_State = 1;
        QPointer<VZNetWork> self = this;
        // The delegate is told on a later main-loop turn, after this call has returned.
        KSDispatch::mainAsync([self, chapterModel] {
            if (VZNetworkDownFinishedDelegate* delegate = self ? self->downFinishedDelegate() : nullptr)
                delegate->finishedDownChapterModel(chapterModel);
        });
        return;
    }
    QPointer<VZNetWork> self = this;
    // Holds its own copy of the config pointer, so the config stays alive until the image list
    // arrives.
    auto save = [self, chapterModel, config, downAfterRead](const QStringList& images) {
        if (self)
            self->downFinishedSaveComicArr(images, chapterModel, config, downAfterRead);
    };
    // The error is dropped: whatever list arrives, an empty one included, goes on to be saved.
    auto saveContent = [save](const QStringList& images, const VZNetErrorPtr&) { save(images); };
    const VZContentColumn& column = *config->vzcontent_Colum;
    const VZContentMode mode = VZContentModeOf(column);
    if (requestChapterContent(mode, chapterModel, config, saveContent)) {
        // The list arrives through saveContent.
    } else if (mode == VZContentMode::PageText || mode == VZContentMode::OneImagePerPage) {
        // The id is taken first so that the completion below can drop exactly the job it belongs
        // to.
        const quint64 id = ++m_lastJob;
        auto saveAndDrop = [self, save, id](const QStringList& images) {
            if (self)
                self->dropJob(id);
            save(images);
        };
        // The walk object returned here is held in m_jobs until its completion drops it.
        keepJob(id,
            mode == VZContentMode::PageText
                ? VZChapterPageWalk::readPageText(chapterModel, config, saveAndDrop)
                : VZChapterPageWalk::walkOneImagePerPage(chapterModel, config, saveAndDrop));
    } else {
        const QString address = column.urlOriginalIsYes
            ? VZ_Class_PercentEncodeQuery(chapterModel->vzchapter_Url)
            : chapterModel->vzchapter_Url;
        // The hidden web view gets the source and chapter before the page address is loaded, and
        // both happen on a later main-loop turn.
        KSDispatch::mainAsync([self, chapterModel, config, address] {
            if (!self)
                return;
            self->vz_web()->setSource(config, chapterModel);
            self->VZ_Class_getWebData(address);
        });
    }
}

void VZNetWork::downFinishedSaveComicArr(const QStringList& comicArr,
    const std::shared_ptr<VZChapterModel>& chapterModel, const std::shared_ptr<VZConfig>& config,
    bool downAfterRead)
{
    if (!chapterModel)
        return;
    Q_ASSERT(KSDispatch::isMainThread());
    QPointer<VZNetWork> self = this;
    const quint64 id = ++m_lastJob;
    // The file download is held the same way; its completion drops it and passes the finished
    // chapter to the delegate.
    keepJob(id,
        VZChapterFileDownload::start(
            comicArr, chapterModel, config, [self, id](const std::shared_ptr<VZChapterModel>& chapter) {
                if (!self)
                    return;
                self->dropJob(id);
                if (VZNetworkDownFinishedDelegate* delegate = self->downFinishedDelegate())
                    delegate->finishedDownChapterModel(chapter);
            }));
}

// Holds a job of any type through a type-erased pointer, and it lives until dropJob removes its
// id.
quint64 VZNetWork::keepJob(quint64 id, std::shared_ptr<void> job)
{
    Q_ASSERT(KSDispatch::isMainThread());
    m_jobs.insert(id, std::move(job));
    return id;
}

void VZNetWork::dropJob(quint64 id)
{
    Q_ASSERT(KSDispatch::isMainThread());
    m_jobs.remove(id);
}
