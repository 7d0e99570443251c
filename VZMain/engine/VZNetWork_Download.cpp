#include "engine/VZNetWork.h"

#include "app/KSDispatch.h"
#include "engine/VZChapterFileDownload.h"
#include "engine/VZChapterPageWalk.h"
#include "engine/VZHiddenWebFetch.h"
#include "foundation/data/VZCommon.h"
#include "foundation/records/VZChapterModel.h"
#include "foundation/records/VZConfig.h"

#include <QDebug>

void VZNetWork::VZ_Class_DownComicChapterModel(
    const std::shared_ptr<VZChapterModel>& chapterModel, bool downAfterRead)
{
    if (!chapterModel)
        return;
    const std::shared_ptr<VZConfig> config = VZCommon::VZ_Class_GetOneServer(chapterModel->vzclassId);
    if (!config) {
        // The source is gone: the chapter stays unfinished and the queue moves on.
        qInfo() << "download: no source with id" << chapterModel->vzclassId;
        chapterModel->vzload_State = 1;
        QPointer<VZNetWork> self = this;
        KSDispatch::mainAsync([self, chapterModel] {
            if (VZNetworkDownFinishedDelegate* delegate = self ? self->downFinishedDelegate() : nullptr)
                delegate->finishedDownChapterModel(chapterModel);
        });
        return;
    }
    QPointer<VZNetWork> self = this;
    auto save = [self, chapterModel, config, downAfterRead](const QStringList& images) {
        if (self)
            self->downFinishedSaveComicArr(images, chapterModel, config, downAfterRead);
    };
    auto saveContent = [save](const QStringList& images, const VZNetErrorPtr&) { save(images); };
    const VZContentColumn& column = *config->vzcontent_Colum;
    if (column.vznoRequest_Yes) {
        VZ_Class_GetContentNoRequestChapterModel(chapterModel, config, saveContent);
    } else if (column.vzrequest_Yes && column.vzresponPost_Yes) {
        VZ_Class_PostContentChapterModel(chapterModel, config, saveContent);
    } else if (column.vzrequest_Yes) {
        VZ_Class_GetContentChapterModel(chapterModel, config, saveContent);
    } else if (column.vzstring_Yes) {
        VZChapterPageWalk::readPageText(chapterModel, config, save);
    } else if (column.vzstringOne_Yes) {
        VZChapterPageWalk::walkOneImagePerPage(chapterModel, config, save);
    } else {
        const QString address = column.urlOriginalIsYes
            ? VZ_Class_PercentEncodeQuery(chapterModel->vzchapter_Url)
            : chapterModel->vzchapter_Url;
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
    QPointer<VZNetWork> self = this;
    VZChapterFileDownload::start(
        comicArr, chapterModel, config, [self](const std::shared_ptr<VZChapterModel>& chapter) {
            if (!self)
                return;
            if (VZNetworkDownFinishedDelegate* delegate = self->downFinishedDelegate())
                delegate->finishedDownChapterModel(chapter);
        });
}
