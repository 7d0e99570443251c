/*
 * Creates the hidden web fetcher on first use and routes its outcome back into the engine. Images
 * it finds are saved for the chapter. A chapter with no images is marked unfinished and handed to
 * the download delegate.
 */
#include "engine/VZNetWork.h"

#include "app/KSDispatch.h"
#include "engine/VZHiddenWebFetch.h"
#include "records/VZChapterModel.h"
#include "records/VZConfig.h"

VZHiddenWebFetch* VZNetWork::vz_web()
{
    Q_ASSERT(KSDispatch::isMainThread());
    QPointer<VZHiddenWebFetch>& fetch = m_web;
    if (!fetch) {
        fetch = new VZHiddenWebFetch(this);
        // The weak pointer drops results that arrive after the engine is gone.
        QPointer<VZNetWork> self = this;
        fetch->setHandOver([self](const QStringList& images, const std::shared_ptr<VZChapterModel>& chapter,
                               const std::shared_ptr<VZConfig>& config, bool found) {
            if (!self || !chapter)
                return;
            if (found) {
                self->downFinishedSaveComicArr(images, chapter, config, false);
                return;
            }
            // Nothing came in time: the chapter stays unfinished so it is offered again.
            chapter->vzload_State = 1;
            if (VZNetworkDownFinishedDelegate* delegate = self->downFinishedDelegate())
                delegate->finishedDownChapterModel(chapter);
        });
    }
    return fetch;
}

void VZNetWork::VZ_Class_getWebData(const QString& url)
{
    vz_web()->VZ_Class_getWebData(url);
}
