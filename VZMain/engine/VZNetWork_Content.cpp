/*
 * Loads a chapter's image addresses in one of three ways chosen by requestChapterContent. The
 * first two are a GET or a POST of the content page, whose body parseAnswer reads on a background
 * queue. The third makes no request and generates the addresses from the chapter's start and end
 * numbers. Each way answers Complete on the main queue with a list and a null error, or with an
 * empty list and the error.
 */
#include "engine/VZNetWork.h"

#include "app/KSDispatch.h"
#include "data/VZCommon.h"
#include "engine/VZContentFinish.h"
#include "engine/VZContentRecipes.h"
#include "records/VZChapterModel.h"
#include "records/VZConfig.h"

namespace {

// The content column's page request, shared by GET and POST.
void requestContent(VZHTTPSession* session, const QByteArray& verb, const QUrl& url,
    const VZRequestParameters& parameters, const std::shared_ptr<VZConfig>& serverConfig, bool isPost,
    VZContentCompleteBlock Complete)
{
    // Headers come from the content column's own header table, not the config-wide one that the
    // detail requests use.
    const VZRequestHeaders headers
        = VZNetWork::VZ_Class_RequestHeaders(serverConfig->vzcontent_Colum->vzreqHeader);
    auto success = [serverConfig, isPost, Complete](const QByteArray& body) {
        // Parsing runs on a background queue. The body, config and Complete are copied into the
        // task so that they outlive the request.
        KSDispatch::globalAsync([body, serverConfig, isPost, Complete] {
            const QStringList images
                = VZContentRecipes::parseAnswer(body, *serverConfig->vzcontent_Colum, isPost);
            KSDispatch::mainAsync([images, Complete] { Complete(images, nullptr); });
        });
    };
    auto failure = [Complete](const VZNetErrorPtr& error) {
        KSDispatch::mainAsync([error, Complete] { Complete({}, error); });
    };
    // Only the exact verb POST sends a POST; any other value falls through to GET.
    if (verb == "POST")
        session->POST(url, parameters, headers, std::move(success), std::move(failure));
    else
        session->GET(url, parameters, headers, std::move(success), std::move(failure));
}

// Returns true after scheduling an empty answer with a null error when either model is null or the
// chapter url is empty. The caller must then stop, because its later lines dereference both
// models.
bool answeredEmpty(const std::shared_ptr<VZChapterModel>& chapterModel,
    const std::shared_ptr<VZConfig>& serverConfig, const VZContentCompleteBlock& Complete)
{
    if (chapterModel && serverConfig && !chapterModel->vzchapter_Url.isEmpty())
        return false;
    KSDispatch::mainAsync([Complete] { Complete({}, nullptr); });
    return true;
}

}

void VZNetWork::VZ_Class_GetContentChapterModel(const std::shared_ptr<VZChapterModel>& chapterModel,
    const std::shared_ptr<VZConfig>& serverConfig, VZContentCompleteBlock Complete)
{
    if (answeredEmpty(chapterModel, serverConfig, Complete))
        return;
    const VZContentColumn& column = *serverConfig->vzcontent_Colum;
    const QString address = VZCommon::VZ_Class_UrlStr(chapterModel->vzchapter_Url, column.vzprefix_Url);
    // On this column the flag asks for encoding; elsewhere it means "as written".
    requestContent(vzsessionManger(), "GET", VZ_Class_RequestUrl(address, column.urlOriginalIsYes), {},
        serverConfig, false, std::move(Complete));
}

QString VZNetWork::VZ_Class_ContentPostAddress(
    const VZChapterModel& chapterModel, const VZConfig& serverConfig, VZRequestParameters* parameters)
{
    const VZContentColumn& column = *serverConfig.vzcontent_Colum;
    QString address = VZCommon::VZ_Class_UrlStr(chapterModel.vzchapter_Url, column.vzprefix_Url);
    const QString& separator = column.vzparser->vzseparate_Str;
    QString chapterPart;
    if (!separator.isEmpty() && address.contains(separator)) {
        const QStringList pieces = address.split(separator);
        address = pieces.at(0);
        if (pieces.size() >= 2)
            chapterPart = pieces.at(1);
    }
    if (parameters) {
        // Entries already in the caller's map are discarded first. A null pointer computes only
        // the address.
        parameters->clear();
        for (auto it = column.vzparam_Dic.constBegin(); it != column.vzparam_Dic.constEnd(); ++it) {
            if (it.value() == u"###") {
                if (!chapterPart.isNull())
                    parameters->insert(it.key(), chapterPart);
            } else if (it.value() == u"$$$") {
                if (!chapterModel.vzchapter_Id.isNull())
                    parameters->insert(it.key(), chapterModel.vzchapter_Id);
            } else if (it.value() == u"&$") {
                parameters->insert(it.key(), VZCommon::VZ_Class_GetTimeInt());
            } else {
                parameters->insert(it.key(), it.value());
            }
        }
    }
    return address;
}

void VZNetWork::VZ_Class_PostContentChapterModel(const std::shared_ptr<VZChapterModel>& chapterModel,
    const std::shared_ptr<VZConfig>& serverConfig, VZContentCompleteBlock Complete)
{
    if (answeredEmpty(chapterModel, serverConfig, Complete))
        return;
    VZRequestParameters parameters;
    const QString address = VZ_Class_ContentPostAddress(*chapterModel, *serverConfig, &parameters);
    requestContent(vzsessionManger(), "POST",
        VZ_Class_RequestUrl(address, serverConfig->vzcontent_Colum->urlOriginalIsYes), parameters,
        serverConfig, true, std::move(Complete));
}

// Generates one address per number from vzstart_Num through vzend_Num without any request. The
// loop stops after kMaxGeneratedImages addresses, or once the running character total passes
// kMaxListCharacters; the address that crossed that limit is left out.
QStringList VZNetWork::VZ_Class_NoRequestImageList(
    const VZChapterModel& chapterModel, const VZConfig& serverConfig)
{
    const VZContentColumn& column = *serverConfig.vzcontent_Colum;
    const VZContentParser& parser = *column.vzparser;
    QStringList images;
    const qint64 first = chapterModel.vzstart_Num;
    const qint64 last = chapterModel.vzend_Num;
    if (first > last)
        return images;
    // A prefix of exactly "@.webp" switches to vzconfigUrl plus the number plus ".webp", ignoring
    // base, rule and suffix. The replacements and the cut still apply.
    const bool webpForm = column.vzprefix_Url == u"@.webp";
    const QString base = !chapterModel.vzchapter_Domain.isNull() ? column.vzprefix_Url1 : column.vzprefix_Url;
    qint64 characters = 0;
    for (qint64 n = first, made = 0; made < VZContentRecipes::kMaxGeneratedImages; ++n, ++made) {
        QString address;
        if (webpForm) {
            address = chapterModel.vzconfigUrl + QString::number(n) + QStringLiteral(".webp");
        } else {
            address = base;
            // Every "$$" in the rule takes the number: rule "p$$.jpg" with n 2 appends "p2.jpg" to
            // the base. The copy leaves the model's rule unchanged.
            if (!chapterModel.vzrule.isEmpty())
                address += QString(chapterModel.vzrule).replace(QStringLiteral("$$"), QString::number(n));
            address = VZContentFinish::applySuffix(address, column.vzsuffix_Url);
        }
        address
            = VZContentFinish::applyCut(VZContentFinish::applyReplacements(address, parser.imgUrlReplaceDic),
                parser.vzimgCutStr, parser.vzimgCutIndex);
        characters += address.size();
        if (characters > VZContentRecipes::kMaxListCharacters)
            break;
        images << address;
        // This check comes after appending, so an equal start and end still give one address.
        if (n >= last)
            break;
    }
    return images;
}

void VZNetWork::VZ_Class_GetContentNoRequestChapterModel(const std::shared_ptr<VZChapterModel>& chapterModel,
    const std::shared_ptr<VZConfig>& serverConfig, VZContentCompleteBlock Complete)
{
    // The whole generation runs on a background queue. A null model or config gives an empty list
    // with no error.
    KSDispatch::globalAsync([chapterModel, serverConfig, Complete] {
        const QStringList images = chapterModel && serverConfig
            ? VZ_Class_NoRequestImageList(*chapterModel, *serverConfig)
            : QStringList();
        KSDispatch::mainAsync([images, Complete] { Complete(images, nullptr); });
    });
}

// Returns true when one of the three loaders took Complete, which then answers on the main queue.
// For the other three modes it returns false and Complete is never called.
bool VZNetWork::requestChapterContent(VZContentMode mode, const std::shared_ptr<VZChapterModel>& chapterModel,
    const std::shared_ptr<VZConfig>& serverConfig, VZContentCompleteBlock Complete)
{
    switch (mode) {
    case VZContentMode::NoRequest:
        VZ_Class_GetContentNoRequestChapterModel(chapterModel, serverConfig, std::move(Complete));
        return true;
    case VZContentMode::PostRequest:
        VZ_Class_PostContentChapterModel(chapterModel, serverConfig, std::move(Complete));
        return true;
    case VZContentMode::GetRequest:
        VZ_Class_GetContentChapterModel(chapterModel, serverConfig, std::move(Complete));
        return true;
    case VZContentMode::PageText:
    case VZContentMode::OneImagePerPage:
    case VZContentMode::WebPage:
        break;
    }
    return false;
}
