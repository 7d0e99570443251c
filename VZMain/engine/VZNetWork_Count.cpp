// Chapter counts for update checks: only the chapters are counted, no record is built.

#include "engine/VZNetWork.h"
#include "engine/VZNetWork_Private.h"

#include "data/VZCommon.h"
#include "engine/VZRuleEvaluator.h"
#include "engine/VZRuleSet.h"
#include "engine/VZTemplate.h"
#include "records/VZConfig.h"
#include "records/VZDetailModel.h"

#include <QJsonArray>

using namespace VZEngine;

namespace {

// Counts the nodes that the list rule matches, or 0 when the page yields no document. No name or
// url filter is applied, unlike the chapter list that the detail road builds from the same rule.
qint64 countHtmlChapters(const QByteArray& data, const VZDetailChaptersParser& parser)
{
    const VZRuleEvaluator::HtmlPage prepared = VZRuleEvaluator::prepareHtml(data, parser);
    if (!prepared.document)
        return 0;
    VZRuleSet rules;
    return qint64(rules.listItems(parser.vzlist_Str, prepared.document.get(), false).size());
}

}

// There are three outcomes. A null config, or a url ending in .m3u8 or .mp4, answers 0 at once. A
// column that neither answers HTML nor parses the page skips the page and counts the JSON chapter
// list directly. Otherwise the page is fetched, and either its HTML list items are counted or its
// JSON id leads to a second request.
void VZNetWork::VZ_Class_GetDetailChapterCountUrl(
    const QString& url, const std::shared_ptr<VZConfig>& serverConfig, VZChapterCountCompleteBlock Complete)
{
    if (!serverConfig || url.endsWith(u".m3u8") || url.endsWith(u".mp4")) {
        // This answer is made synchronously, before the method returns, unlike the JSON count,
        // which hands its answers to deliver.
        Complete(0, std::make_shared<VZDetailModel>(), nullptr);
        return;
    }
    const VZDetailChapterColum& column = *serverConfig->vzdetailChapter_Colum;
    const VZDetailChaptersParser& parser = *column.vzparser;
    if (!column.vzresponHtml_Yes && !parser.vzparse_Yes) {
        VZ_Class_GetJsonDetailChapterCountUrl(
            VZTemplate::fill(parser.vzdetailChapterReplace_Url, QStringLiteral("#"),
                VZ_Class_LastPiece(url, parser.vzseparate_Str)),
            serverConfig, std::move(Complete));
        return;
    }
    std::shared_ptr<VZConfig> config = serverConfig;
    // A failed page request answers 0 with a null detail model, while the JSON count answers its
    // failures with an empty one.
    vzsessionManger()->GET(
        VZ_Class_RequestUrl(url, false), {}, VZ_Class_RequestHeaders(serverConfig->vzreqHeader),
        [config, Complete](const QByteArray& body) {
            const VZDetailChapterColum& column = *config->vzdetailChapter_Colum;
            const VZDetailChaptersParser& parser = *column.vzparser;
            if (column.vzresponHtml_Yes) {
                Complete(countHtmlChapters(body, parser), std::make_shared<VZDetailModel>(), nullptr);
                return;
            }
            const QJsonValue walked
                = VZRuleEvaluator::walkKeyPath(parseDetailJson(body, parser), column.vzdetailChapter_NodeArr);
            const QJsonValue idValue = jsonValue(walked, parser.vzdetailChapter_Url);
            const qint64 id = integerOf(idValue);
            // The handler holds no pointer to this object, so the second request goes through the
            // default instance.
            VZ_Class_DefaultNetWork()->VZ_Class_GetJsonDetailChapterCountUrl(
                VZTemplate::fill(parser.vzdetailChapterReplace_Url, QStringLiteral("#"), QString::number(id)),
                config, Complete);
        },
        [Complete](const VZNetErrorPtr& error) { Complete(0, nullptr, error); });
}

void VZNetWork::VZ_Class_GetJsonDetailChapterCountUrl(
    const QString& url, const std::shared_ptr<VZConfig>& serverConfig, VZChapterCountCompleteBlock Complete)
{
    if (url.isEmpty() || !serverConfig) {
        deliver([Complete] { Complete(0, std::make_shared<VZDetailModel>(), nullptr); });
        return;
    }
    std::shared_ptr<const VZConfig> config = serverConfig;
    vzsessionManger()->GET(
        VZ_Class_RequestUrl(url, false), {}, VZ_Class_RequestHeaders(serverConfig->vzreqHeader),
        [config, Complete](const QByteArray& body) {
            const VZDetailChapterColum& column = *config->vzdetailChapter_Colum;
            const QJsonValue chapters = VZRuleEvaluator::walkKeyPath(
                VZRuleEvaluator::walkKeyPath(
                    parseDetailJson(body, *column.vzparser), column.vzchapter_NodeArray),
                column.vzinNode_Arr);
            // Chapters are found by walking vzchapter_NodeArray and then vzinNode_Arr. Anything
            // but an array at the end counts as 0.
            const qint64 count = chapters.isArray() ? chapters.toArray().size() : 0;
            deliver([count, Complete] { Complete(count, std::make_shared<VZDetailModel>(), nullptr); });
        },
        [Complete](const VZNetErrorPtr& error) {
            deliver([Complete, error] { Complete(0, std::make_shared<VZDetailModel>(), error); });
        });
}
