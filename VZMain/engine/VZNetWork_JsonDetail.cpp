// JSON detail and chapter list, by GET and by POST.

#include "engine/VZNetWork.h"
#include "engine/VZNetWork_Private.h"

#include "data/VZCommon.h"
#include "engine/VZHTMLText.h"
#include "engine/VZRuleEvaluator.h"
#include "engine/VZTemplate.h"
#include "records/VZChapterModel.h"
#include "records/VZConfig.h"
#include "records/VZDetailModel.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace VZEngine;

namespace {

// Reads the value as text, then strips HTML so that only the plain text is kept.
QString plain(const QJsonValue& value)
{
    return VZHTMLText::stringByConvertingHTMLToPlainText(jsonText(value));
}

// The detail column's own headers when it has any, else the source's.
VZRequestHeaders detailHeaders(const VZConfig& config)
{
    const VZStringMap& own = config.vzdetailChapter_Colum->vzreqHeader;
    return VZNetWork::VZ_Class_RequestHeaders(own.isEmpty() ? config.vzreqHeader : own);
}

// The values chapters built without a request need, read under the keys the content rules name.
void readNumbering(VZChapterModel& chapter, const QJsonValue& item, const VZContentParser& keys, bool all)
{
    // Domain and id are always read. The other four values are read only when all is true, and the
    // POST path for chapter parse mode 1 passes false.
    chapter.vzchapter_Domain = jsonText(jsonValue(item, keys.vzchapter_Domain));
    chapter.vzchapter_Id = jsonText(jsonValue(item, keys.vzchapter_Id));
    if (!all)
        return;
    chapter.vzconfigUrl = jsonText(jsonValue(item, keys.vzconfigUrl));
    chapter.vzrule = jsonText(jsonValue(item, keys.vzrule));
    chapter.vzstart_Num = integerOf(jsonValue(item, keys.vzstart_Num));
    chapter.vzend_Num = integerOf(jsonValue(item, keys.vzend_Num));
}

// Gives the value as text in the form VZRuleEvaluator::jsonDescription makes, which is what fills
// the URL templates below.
QString describe(const QJsonValue& object, const QString& key)
{
    return VZRuleEvaluator::jsonDescription(jsonValue(object, key));
}

// Fills both outputs from one GET answer; chapters are appended to whatever the list already
// holds.
void parseGetAnswer(
    const QByteArray& data, const VZConfig& config, VZChapterLists& chapters, VZDetailModel& detail)
{
    const VZDetailChapterColum& column = *config.vzdetailChapter_Colum;
    const VZDetailChaptersParser& parser = *column.vzparser;
    // Cutting is on when either marker holds more than blank text; the answer is then trimmed
    // between the markers before parsing.
    const bool cut = !isBlank(parser.vzdataCut_Begin) || !isBlank(parser.vzdataCut_End);
    const QJsonValue root = parseAnswerJson(data, cut, parser.vzdataCut_Begin, parser.vzdataCut_End);

    // When the path ends on an array, its first element is the detail node; an empty array gives a
    // null value.
    QJsonValue detailNode = VZRuleEvaluator::walkKeyPath(root, column.vzdetail_NodeArray);
    if (detailNode.isArray())
        detailNode = detailNode.toArray().isEmpty() ? QJsonValue() : detailNode.toArray().first();
    if (detailNode.isObject()) {
        detail.vzcomic_Author = plain(jsonValue(detailNode, parser.vzauthor_Str));
        detail.vzcomic_State = plain(jsonValue(detailNode, parser.vzstate_Str));
        detail.vzcomic_Update = plain(jsonValue(detailNode, parser.vzupdate_Time));
        detail.vzcomic_Intro = plain(jsonValue(detailNode, parser.vzintro_Str));
    } else {
        // Anything but an object becomes undefined and leaves the detail fields untouched, so a
        // '#' lookup against it below finds nothing.
        detailNode = QJsonValue(QJsonValue::Undefined);
    }

    // The chapter path goes through objects only; every element of an array it reaches is a group.
    QJsonValue listed = root;
    // Each key is looked up in turn with jsonValue, not through walkKeyPath as the other paths
    // are.
    for (const QString& key : column.vzchapter_NodeArray)
        listed = jsonValue(listed, key);
    QJsonArray items;
    if (listed.isArray()) {
        // Each group's inner array is appended in group order, so groups of two and one items give
        // three items. A group whose inner path is not an array adds nothing.
        for (const QJsonValue& group : listed.toArray()) {
            const QJsonValue inner = VZRuleEvaluator::walkKeyPath(group, column.vzinNode_Arr);
            for (const QJsonValue& item : inner.toArray())
                items.append(item);
        }
    } else {
        // A single value gives items only when its inner path ends on an array.
        items = VZRuleEvaluator::walkKeyPath(listed, column.vzinNode_Arr).toArray();
    }

    const VZContentParser& keys = *config.vzcontent_Colum->vzparser;
    for (const QJsonValue& item : items) {
        auto chapter = std::make_shared<VZChapterModel>();
        QString name = plain(jsonValue(item, parser.vzchapter_Name));
        // All spaces, tabs and newlines are removed, not just those at the ends: "Chapter 1"
        // becomes "Chapter1".
        name.remove(u' ').remove(u'\t').remove(u'\n');
        chapter->vzchapter_Name = name;
        // With a usable update value, the URL template takes '@' from the item and '#' from the
        // detail node. Otherwise only '@' is filled, from the chapter URL key.
        if (isUsableText(jsonValue(item, parser.vzupdatea))) {
            chapter->vzchapter_Url = VZTemplate::fill(column.vzdetailPreUrl,
                { { QStringLiteral("@"), describe(item, parser.vzupdatea) },
                    { QStringLiteral("#"), describe(detailNode, parser.vzupdateJ) } });
        } else {
            chapter->vzchapter_Url = VZTemplate::fill(
                column.vzdetailPreUrl, QStringLiteral("@"), describe(item, parser.vzchapter_Url));
        }
        readNumbering(*chapter, item, keys, true);
        chapters.chapters.append(chapter);
    }
    // The order is reversed through VZChapterLists::reverse once every item is in.
    if (column.vzchapterSort_YES)
        chapters.reverse();
}

VZChapterLists parsePostAnswer(const QByteArray& data, const VZConfig& config, const QString& firstArgument)
{
    const VZDetailChapterColum& column = *config.vzdetailChapter_Colum;
    const VZDetailChaptersParser& parser = *column.vzparser;
    QJsonValue listed
        = VZRuleEvaluator::walkKeyPath(parseDetailJson(data, parser), column.vzchapter_NodeArray);
    // An index from 1 up to one less than the array size picks that element; 0 or an index past
    // the end keeps the whole array. With three elements, index 2 picks the third; with two
    // elements, the array is kept.
    if (listed.isArray() && parser.vzchapter_UrlIndex >= 1
        && parser.vzchapter_UrlIndex < listed.toArray().size())
        listed = listed.toArray().at(parser.vzchapter_UrlIndex);
    const QJsonValue items = VZRuleEvaluator::walkKeyPath(listed, column.vzinNode_Arr);

    const VZContentParser& keys = *config.vzcontent_Colum->vzparser;
    VZChapterLists chapters;
    for (const QJsonValue& item : items.toArray()) {
        auto chapter = std::make_shared<VZChapterModel>();
        // Both placeholders come from the item itself here, unlike the GET answer, where '#' comes
        // from the detail node.
        const auto byKeys = [&] {
            return VZTemplate::fill(column.vzdetailPreUrl,
                { { QStringLiteral("@"), describe(item, parser.vzupdatea) },
                    { QStringLiteral("#"), describe(item, parser.vzupdateJ) } });
        };
        if (config.vzdetailIsJson) {
            chapter->vzchapter_Name = plain(jsonValue(item, parser.vzchapter_Name1));
            // Mode 1 builds the URL from the two keys and reads only domain and id. Any other mode
            // nests the first argument and the item's value into a path, so "123" and "45" fill
            // '@' with "/123/45.html".
            if (column.vzchapterParse == 1) {
                chapter->vzchapter_Url = byKeys();
                readNumbering(*chapter, item, keys, false);
            } else {
                chapter->vzchapter_Url = VZTemplate::fill(column.vzdetailPreUrl, QStringLiteral("@"),
                    QStringLiteral("/%1/%2.html").arg(firstArgument, describe(item, parser.vzchapter_Url1)));
            }
        } else {
            // A detail column that is not JSON takes names from the plain name key and reads every
            // numbering value.
            chapter->vzchapter_Name = plain(jsonValue(item, parser.vzchapter_Name));
            chapter->vzchapter_Url = byKeys();
            readNumbering(*chapter, item, keys, true);
        }
        chapters.chapters.append(chapter);
    }
    // No vzchapterSort_YES reversal is applied on this path.
    return chapters;
}

}

void VZNetWork::VZ_Class_GetJsonDetailChapterListUrl(
    const QString& url, const std::shared_ptr<VZConfig>& serverConfig, VZDetailCompleteBlock Complete)
{
    // A null config still completes, with empty lists, an empty detail model that is not null, and
    // no error.
    if (!serverConfig) {
        deliver([Complete] { Complete({}, std::make_shared<VZDetailModel>(), nullptr); });
        return;
    }
    // The const copy captured by the success callback keeps the config alive until the answer is
    // parsed.
    std::shared_ptr<const VZConfig> config = serverConfig;
    vzsessionManger()->GET(
        VZ_Class_RequestUrl(url.isNull() ? QString() : url, false), {}, detailHeaders(*config),
        [config, Complete](const QByteArray& body) {
            VZChapterLists chapters;
            auto detail = std::make_shared<VZDetailModel>();
            // Parsing runs inside the success callback; only the result is passed through deliver.
            parseGetAnswer(body, *config, chapters, *detail);
            deliver([chapters, detail, Complete] { Complete(chapters, detail, nullptr); });
        },
        [Complete](
            const VZNetErrorPtr& error) { deliver([Complete, error] { Complete({}, nullptr, error); }); });
}

void VZNetWork::VZ_Class_PostJsonDetailChapterListUrl(
    const QString& url, const std::shared_ptr<VZConfig>& serverConfig, VZDetailCompleteBlock Complete)
{
    // Unlike the GET call, a null config here gives a null detail model.
    if (!serverConfig) {
        deliver([Complete] { Complete({}, nullptr, nullptr); });
        return;
    }
    std::shared_ptr<const VZConfig> config = serverConfig;
    // For a JSON detail, the request goes to the class column's vzdetailPreUrl1. In that case url
    // is only sent as a parameter and used in chapter paths.
    const QString address = config->vzdetailIsJson ? config->vzclass_Column->vzdetailPreUrl1 : url;
    VZRequestParameters parameters;
    const VZStringMap& templates = config->vzdetailChapter_Colum->vzparam_Dic;
    for (auto it = templates.constBegin(); it != templates.constEnd(); ++it) {
        // "###" is replaced by url and "&$" by VZCommon::VZ_Class_GetTimeInt; any other value is
        // sent as written.
        if (it.value() == u"###")
            parameters.insert(it.key(), url);
        else if (it.value() == u"&$")
            parameters.insert(it.key(), VZCommon::VZ_Class_GetTimeInt());
        else
            parameters.insert(it.key(), it.value());
    }
    vzsessionManger()->POST(
        VZ_Class_RequestUrl(address, false), parameters, detailHeaders(*config),
        [config, url, Complete](const QByteArray& body) {
            const VZChapterLists chapters = parsePostAnswer(body, *config, url);
            // The POST answer never yields a detail model, so Complete always gets null for it.
            deliver([chapters, Complete] { Complete(chapters, nullptr, nullptr); });
        },
        [Complete](
            const VZNetErrorPtr& error) { deliver([Complete, error] { Complete({}, nullptr, error); }); });
}
