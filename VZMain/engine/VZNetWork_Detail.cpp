// Detail page and chapter list: the choice of road and the HTML road (detail fields, chapters as
// one list or one list per route, chapters from JSON carried in the page, recommended titles).

#include "engine/VZNetWork.h"
#include "engine/VZNetWork_Private.h"

#include "app/KSDispatch.h"
#include "data/VZCommon.h"
#include "engine/VZHTMLText.h"
#include "engine/VZRuleEvaluator.h"
#include "engine/VZRuleSet.h"
#include "engine/VZTemplate.h"
#include "records/VZChapterModel.h"
#include "records/VZConfig.h"
#include "records/VZDetailModel.h"
#include "records/VZListModel.h"

#include <QJsonArray>

using namespace VZEngine;

namespace {

// Carries two addresses. The caller's url fills "#" in single-list chapter addresses. The
// requested address supplies the path segment for the JSON follow-up in
// VZ_Class_GetDetailChapterListUrl.
struct DetailRequest {
    QString detailUrl; // as the caller passed it
    QString requestAddress; // after percent-encoding and the "www." change
    std::shared_ptr<const VZConfig> config;
};

// The detail starts as a fresh model, so every parse path returns a non-null detail even when the
// page fails to parse.
struct DetailResult {
    VZChapterLists chapters;
    std::shared_ptr<VZDetailModel> detail = std::make_shared<VZDetailModel>();
};

// Builds one chapter from a list node, or returns null when the name fails isFilterChapterName or
// the url text is not usable. It also returns null when the column's vzdetailPreUrl is null, which
// drops every chapter. The url value fills "@" of vzdetailPreUrl, and the detail url fills "#"
// when one is given.
std::shared_ptr<VZChapterModel> htmlChapter(VZRuleSet& rules, const VZHtmlNode& node, const QString& page,
    const VZDetailChapterColum& column, const QString* detailUrlForHash)
{
    const VZDetailChaptersParser& parser = *column.vzparser;
    qCDebug(lcVZEngine).noquote() << "++++++____DetailChapter_element:" << node.toHtml();
    const QString name = rules.evaluate(parser.vzchapter_Name, node, page);
    const QString value = rules.evaluate(parser.vzchapter_Url, node, page);
    if (!VZCommon::isFilterChapterName(name) || !isUsableText(value) || column.vzdetailPreUrl.isNull())
        return nullptr;
    VZTemplate::Values values { { QStringLiteral("@"), value } };
    // Only single-list chapters supply a "#" value here; route chapters pass no detail url.
    if (detailUrlForHash)
        values.append({ QStringLiteral("#"), *detailUrlForHash });
    auto chapter = std::make_shared<VZChapterModel>();
    chapter->vzchapter_Name = name;
    chapter->vzchapter_Url = VZTemplate::fill(column.vzdetailPreUrl, values);
    return chapter;
}

// Builds one list model per node that the recommend list rule matches. With vzimgType 1 the cover
// comes from a key cut out of the title's detail url, and it stays unset when no key is found.
// Otherwise the image rule gives the cover. Each title carries the config's id, type and name.
VZListModelArr recommendedTitles(
    VZRuleSet& rules, VZHtmlDocument* document, const QString& page, const VZConfig& config)
{
    const VZDetailChapterColum& column = *config.vzdetailChapter_Colum;
    const VZParser& parser = *column.vzParserRecommend;
    VZListModelArr titles;
    for (const VZHtmlNode& node : rules.listItems(parser.vzlist_Str, document, false)) {
        qCDebug(lcVZEngine).noquote() << node.toHtml();
        auto title = std::make_shared<VZListModel>();
        title->vzcomic_Name = rules.evaluate(parser.vzname_Str, node, page);
        title->vzcomic_Intro = rules.evaluate(parser.vzintro_Str, node, page);
        title->vzcomic_Detail_Url = VZTemplate::fill(column.vzdetailPreUrl_Recommend, QStringLiteral("@"),
            rules.evaluate(parser.vzcomic_Url, node, page));
        if (parser.vzimgType == 1) {
            const QString key
                = VZNetWork::VZ_Class_CoverKeyFromDetailUrl(title->vzcomic_Detail_Url, parser.vzimg_UrlSep);
            if (!key.isNull())
                title->vzcomic_Img = VZTemplate::fill(column.vzimgPreUrl_Recommend, QStringLiteral("@"), key);
        } else {
            title->vzcomic_Img = VZTemplate::fill(column.vzimgPreUrl_Recommend, QStringLiteral("@"),
                rules.evaluate(parser.vzimg_Url, node, page));
        }
        title->vzclassId = config.vzconfigId;
        title->type = config.vzconfigType;
        title->vzconfigName = config.vzconfigName;
        titles.append(title);
    }
    return titles;
}

// Reads author, update time and intro from the whole document, then the chapters. A usable route
// rule switches to route mode: the chapter rule runs inside each route node, and routes with no
// chapters are dropped.
DetailResult parseHtmlDetail(const QByteArray& data, const DetailRequest& request)
{
    const VZConfig& config = *request.config;
    const VZDetailChapterColum& column = *config.vzdetailChapter_Colum;
    const VZDetailChaptersParser& parser = *column.vzparser;
    DetailResult result;
    const VZRuleEvaluator::HtmlPage prepared = VZRuleEvaluator::prepareHtml(data, parser);
    if (!prepared.document)
        return result;
    const QString& page = prepared.text;
    VZHtmlDocument* document = prepared.document.get();

    VZRuleSet rules;
    result.detail->vzcomic_Author = rules.evaluate(parser.vzauthor_Str, document, page);
    result.detail->vzcomic_Update = rules.evaluate(parser.vzupdate_Time, document, page);
    result.detail->vzcomic_Intro = rules.evaluate(parser.vzintro_Str, document, page);

    if (isUsableText(parser.vzxianlulist_Str)) {
        result.chapters.isRoutes = true;
        for (const VZHtmlNode& route : rules.listItems(parser.vzxianlulist_Str, document, false)) {
            VZChapterModelArr chapters;
            for (const VZHtmlNode& node : rules.select(parser.vzlist_Str, route)) {
                if (auto chapter = htmlChapter(rules, node, page, column, nullptr))
                    chapters.append(chapter);
            }
            if (!chapters.isEmpty())
                result.chapters.routes.append(chapters);
        }
        // Route mode returns here, so it never gathers recommended titles.
        return result;
    }
    for (const VZHtmlNode& node : rules.listItems(parser.vzlist_Str, document, false)) {
        if (auto chapter = htmlChapter(rules, node, page, column, &request.detailUrl))
            result.chapters.chapters.append(chapter);
    }
    result.detail->vzcomic_Recommend = recommendedTitles(rules, document, page, config);
    return result;
}

// Only the first key of the chapter path is used: under it sit the chapters of the walked object,
// or of every element of the walked array.
DetailResult parseEmbeddedJson(const QByteArray& data, const VZDetailChapterColum& column)
{
    const VZDetailChaptersParser& parser = *column.vzparser;
    const QJsonValue walked
        = VZRuleEvaluator::walkKeyPath(parseDetailJson(data, parser), column.vzdetailChapter_NodeArr);
    DetailResult result;
    // An empty chapter path gives no chapters at all.
    if (column.vzchapter_NodeArray.isEmpty())
        return result;
    const QString key = column.vzchapter_NodeArray.first();
    QJsonArray items;
    if (walked.isObject()) {
        items = jsonValue(walked, key).toArray();
    } else if (walked.isArray()) {
        // For an array, the chapters of every group are flattened into one list, in group order.
        for (const QJsonValue& group : walked.toArray()) {
            for (const QJsonValue& item : jsonValue(group, key).toArray())
                items.append(item);
        }
    }
    for (const QJsonValue& item : items) {
        auto chapter = std::make_shared<VZChapterModel>();
        chapter->vzchapter_Url = VZTemplate::fill(column.vzdetailPreUrl,
            { { QStringLiteral("@"),
                  VZRuleEvaluator::jsonDescription(jsonValue(item, parser.vzchapter_Url)) },
                { QStringLiteral("#"),
                    VZRuleEvaluator::jsonDescription(jsonValue(item, parser.vzchapter_Url1)) } });
        // Names are converted from HTML to plain text. Unlike on the HTML road they are not
        // filtered, so an empty name still yields a chapter.
        chapter->vzchapter_Name
            = VZHTMLText::stringByConvertingHTMLToPlainText(jsonText(jsonValue(item, parser.vzchapter_Name)));
        result.chapters.chapters.append(chapter);
    }
    return result;
}

// The id of a JSON detail answer fills "#" of the chapter-list template.
QString chapterListAddressFromJson(const QByteArray& data, const VZDetailChapterColum& column)
{
    const VZDetailChaptersParser& parser = *column.vzparser;
    const QJsonValue walked
        = VZRuleEvaluator::walkKeyPath(parseDetailJson(data, parser), column.vzdetailChapter_NodeArr);
    const QJsonValue idValue = jsonValue(walked, parser.vzdetailChapter_Url);
    const qint64 id = integerOf(idValue);
    return VZTemplate::fill(parser.vzdetailChapterReplace_Url, QStringLiteral("#"), QString::number(id));
}

}

QString VZNetWork::VZ_Class_LastPiece(const QString& address, const QString& separator)
{
    if (separator.isEmpty())
        return address;
    return address.section(separator, -1);
}

void VZNetWork::VZ_Class_JsonDetailRoad(
    const QString& address, const std::shared_ptr<VZConfig>& serverConfig, VZDetailCompleteBlock Complete)
{
    // A non-empty parameter dictionary means the JSON chapter list is POSTed; otherwise it is
    // fetched with GET.
    if (!serverConfig->vzdetailChapter_Colum->vzparam_Dic.isEmpty())
        VZ_Class_PostJsonDetailChapterListUrl(address, serverConfig, std::move(Complete));
    else
        VZ_Class_GetJsonDetailChapterListUrl(address, serverConfig, std::move(Complete));
}

// Answers with one title's chapter lists and detail. An empty url or a null config answers at
// once, synchronously. A column that neither answers HTML nor parses the page goes straight to the
// JSON road. Otherwise the page is fetched and, by the column's flags, read as JSON embedded in
// HTML, parsed as HTML, or read for an id that leads to the JSON road.
void VZNetWork::VZ_Class_GetDetailChapterListUrl(
    const QString& url, const std::shared_ptr<VZConfig>& serverConfig, VZDetailCompleteBlock Complete)
{
    if (url.isEmpty() || !serverConfig) {
        Complete({}, std::make_shared<VZDetailModel>(), nullptr);
        return;
    }
    const VZDetailChapterColum& column = *serverConfig->vzdetailChapter_Colum;
    const VZDetailChaptersParser& parser = *column.vzparser;
    if (!column.vzresponHtml_Yes && !parser.vzparse_Yes) {
        const QString address = VZTemplate::fill(parser.vzdetailChapterReplace_Url, QStringLiteral("#"),
            VZ_Class_LastPiece(url, parser.vzseparate_Str));
        VZ_Class_JsonDetailRoad(address, serverConfig, std::move(Complete));
        return;
    }

    DetailRequest request;
    request.detailUrl = url;
    request.requestAddress = column.urlOriginalIsYes ? url : VZ_Class_PercentEncodeQuery(url);
    if (column.vzWWWReplaceM)
        request.requestAddress.replace(QStringLiteral("www."), QStringLiteral("m."));
    request.config = serverConfig;

    std::shared_ptr<VZConfig> config = serverConfig;
    const auto handBack = [config, request, Complete](DetailResult result) {
        const VZDetailChapterColum& column = *config->vzdetailChapter_Colum;
        if (!config->vzdetailIsJson) {
            if (column.vzchapterSort_YES)
                result.chapters.reverse();
            deliver([result, Complete] { Complete(result.chapters, result.detail, nullptr); });
            return;
        }
        const QStringList parts = request.requestAddress.split(u'/');
        // An address with no '/' has no such segment, so the result is delivered as parsed.
        if (parts.size() < 2) {
            if (column.vzchapterSort_YES)
                result.chapters.reverse();
            deliver([result, Complete] { Complete(result.chapters, result.detail, nullptr); });
            return;
        }
        // The JSON chapters follow the page's; a failed JSON request leaves the page's alone.
        VZ_Class_DefaultNetWork()->VZ_Class_PostJsonDetailChapterListUrl(parts.at(parts.size() - 2), config,
            [result, sort = column.vzchapterSort_YES, Complete](const VZChapterLists& more,
                const std::shared_ptr<VZDetailModel>&, const VZNetErrorPtr&) mutable {
                // In route mode the JSON chapters become one more route when non-empty; in list
                // mode they follow the page's chapters.
                if (result.chapters.isRoutes) {
                    if (!more.chapters.isEmpty())
                        result.chapters.routes.append(more.chapters);
                } else {
                    result.chapters.chapters.append(more.chapters);
                }
                // The reverse runs after the merge, so it covers the JSON chapters too.
                if (sort)
                    result.chapters.reverse();
                Complete(result.chapters, result.detail, nullptr);
            });
    };

    // A failed page request answers with a null detail, unlike the empty-url case, which passes an
    // empty model.
    vzsessionManger()->GET(
        VZ_Class_RequestUrl(request.requestAddress, false), {},
        VZ_Class_RequestHeaders(serverConfig->vzreqHeader),
        [config, request, handBack, Complete](const QByteArray& body) {
            const VZDetailChapterColum& column = *config->vzdetailChapter_Colum;
            // vzHtmlToJson counts only when the answer is HTML. The order of these checks makes
            // embedded JSON win over the HTML rules.
            if (column.vzresponHtml_Yes && column.vzHtmlToJson) {
                handBack(parseEmbeddedJson(body, column));
            } else if (column.vzresponHtml_Yes) {
                handBack(parseHtmlDetail(body, request));
            } else {
                // A JSON page skips handBack: its Complete goes to the JSON road unchanged, with
                // no reverse and no merge.
                VZ_Class_DefaultNetWork()->VZ_Class_JsonDetailRoad(
                    chapterListAddressFromJson(body, column), config, Complete);
            }
        },
        [Complete](
            const VZNetErrorPtr& error) { deliver([Complete, error] { Complete({}, nullptr, error); }); });
}
