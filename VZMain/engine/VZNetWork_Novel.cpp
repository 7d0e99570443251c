/*
 * Fetches a novel chapter's text. The address is built from the chapter URL and the content
 * column's prefix and fetched with a GET through the book session manager. The body is parsed on a
 * global queue by VZNovelText::parseAnswer, and the text is handed to Complete on the main thread.
 * A failed request gives an empty text with the error. A missing chapter, config or address gives
 * an empty text and no error.
 */
#include "engine/VZNetWork.h"

#include "app/KSDispatch.h"
#include "data/VZCommon.h"
#include "engine/VZNovelText.h"
#include "records/VZChapterModel.h"
#include "records/VZConfig.h"

void VZNetWork::VZ_Method_getChpteContentrModel(const std::shared_ptr<VZChapterModel>& chapterModel,
    const std::shared_ptr<VZConfig>& serverConfig, VZTextCompleteBlock Complete)
{
    const QString address = chapterModel && serverConfig
        ? VZCommon::VZ_Class_UrlStr(chapterModel->vzchapter_Url, serverConfig->vzcontent_Colum->vzprefix_Url)
        : QString();
    if (address.isEmpty()) {
        KSDispatch::mainAsync([Complete] { Complete(QStringLiteral(""), nullptr); });
        return;
    }
    const VZContentColumn& column = *serverConfig->vzcontent_Colum;
    // Always GET and never encoded, whatever the column says for images.
    vzBooksessionManger()->GET(
        VZ_Class_RequestUrl(address, false), {}, VZ_Class_RequestHeaders(column.vzreqHeader),
        [serverConfig, Complete](const QByteArray& body) {
            KSDispatch::globalAsync([body, serverConfig, Complete] {
                const QString text = VZNovelText::parseAnswer(body, *serverConfig->vzcontent_Colum);
                KSDispatch::mainAsync([text, Complete] { Complete(text, nullptr); });
            });
        },
        [Complete](const VZNetErrorPtr& error) {
            KSDispatch::mainAsync([error, Complete] { Complete(QStringLiteral(""), error); });
        });
}
