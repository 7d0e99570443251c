// Category lists: GET and POST requests of one page and the parse of HTML and JSON list pages.

#include "engine/VZNetWork.h"
#include "engine/VZNetWork_Private.h"

#include "app/KSDispatch.h"
#include "data/VZCommon.h"
#include "engine/VZHTMLText.h"
#include "engine/VZRuleEvaluator.h"
#include "engine/VZRuleSet.h"
#include "engine/VZTemplate.h"
#include "records/VZConfig.h"
#include "records/VZListModel.h"

#include <QJsonArray>

using namespace VZEngine;

namespace {

// Author text used when a JSON list item's author is null.
const QString kUnknown = QStringLiteral("未知");
// Intro text used when a POST JSON list item's intro is null.
const QString kNoIntro = QStringLiteral("暂无简介");

// Reads the value as text and strips HTML from it.
QString plain(const QJsonValue& value)
{
    return VZHTMLText::stringByConvertingHTMLToPlainText(jsonText(value));
}

// Returns no titles when the page could not be made into a document. Rules are compiled once, and
// each list item is evaluated against both its own node and the whole page text.
VZListModelArr parseHtmlList(const QByteArray& data, const VZConfig& config, bool isPost)
{
    const VZColumn& column = *config.vzclass_Column;
    const VZParser& parser = *column.vzparser;
    const VZRuleEvaluator::HtmlPage prepared = VZRuleEvaluator::prepareHtml(data, parser);
    if (!prepared.document)
        return {};
    const QString& page = prepared.text;
    VZHtmlDocument* document = prepared.document.get();

    VZRuleSet rules;
    const VZRuleSet::RuleId name = rules.compile(parser.vzname_Str);
    const VZRuleSet::RuleId intro = rules.compile(parser.vzintro_Str);
    const VZRuleSet::RuleId detail = rules.compile(parser.vzcomic_Url);
    const VZRuleSet::RuleId cover = rules.compile(parser.vzimg_Url);
    // Only GET lists with image type 1 take the cover from the detail URL; POST lists always use
    // the cover rule.
    const bool coverFromDetail = !isPost && parser.vzimgType == 1;

    VZListModelArr titles;
    for (const VZHtmlNode& item : rules.listItems(parser.vzlist_Str, document, true)) {
        auto title = newTitle(config);
        title->vzcomic_Name = rules.evaluate(name, item, page);
        title->vzcomic_Intro = rules.evaluate(intro, item, page);
        title->vzcomic_Detail_Url = fillAt(column.vzdetailPreUrl, rules.evaluate(detail, item, page));
        if (coverFromDetail) {
            const QString key
                = VZNetWork::VZ_Class_CoverKeyFromDetailUrl(title->vzcomic_Detail_Url, parser.vzimg_UrlSep);
            // A null key leaves the cover unset rather than filling the prefix with nothing.
            if (!key.isNull())
                title->vzcomic_Img = fillAt(column.vzimgPreUrl, key);
        } else {
            title->vzcomic_Img = fillAt(column.vzimgPreUrl, rules.evaluate(cover, item, page));
        }
        qCDebug(lcVZEngine) << "list item:" << title->vzcomic_Name << title->vzcomic_Detail_Url;
        titles.append(title);
    }
    return titles;
}

// Update text of a GET list item; null when the rule is blank.
QString getUpdate(const QJsonValue& record, const QString& key)
{
    return isBlank(key) ? QString() : VZEngine::getUpdateOf(jsonValue(record, key));
}

VZListModelArr parseJsonList(const QByteArray& data, const VZConfig& config, bool isPost)
{
    const VZColumn& column = *config.vzclass_Column;
    const VZParser& parser = *column.vzparser;
    // Any marker that is not null turns cutting on, even an empty one.
    const bool cut = !parser.vzdataCut_Begin.isNull() || !parser.vzdataCut_End.isNull();
    const QJsonValue root = parseAnswerJson(data, cut, parser.vzdataCut_Begin, parser.vzdataCut_End);
    const QJsonValue list = VZRuleEvaluator::walkKeyPath(root, column.vzresponNodeArray);
    // A path that does not end on an array gives no titles.
    if (!list.isArray())
        return {};

    VZListModelArr titles;
    for (const QJsonValue& item : list.toArray()) {
        // The record holding the fields is picked inside each item by the child path.
        const QJsonValue record = VZRuleEvaluator::itemRecord(item, column.vzresponNodeChildArray);
        const auto field = [&](const QString& key) { return jsonValue(record, key); };
        const auto described
            = [&](const QString& key) { return VZRuleEvaluator::jsonDescription(field(key)); };
        auto title = newTitle(config);
        title->vzcomic_Name = plain(field(parser.vzname_Str));
        title->vzcomic_Author = plain(field(parser.vzauthor_Str));
        // Only a null author is replaced; an empty string is kept as it is.
        if (title->vzcomic_Author.isNull())
            title->vzcomic_Author = kUnknown;
        title->vzcomic_Intro = plain(field(parser.vzintro_Str));
        title->vzcomic_Img = fillAt(column.vzimgPreUrl, described(parser.vzimg_Url));
        title->vzcomic_Detail_Url = fillAt(column.vzdetailPreUrl, described(parser.vzcomic_Url));
        // POST items keep the state without HTML stripping and use postUpdateOf for the update.
        // They fall back to the intro text for a null intro and take the wide image as raw text.
        if (isPost) {
            title->vzcomic_State = jsonText(field(parser.vzstate_Str));
            title->vzcomic_Update = postUpdateOf(field(parser.vzupdate_Time));
            if (title->vzcomic_Intro.isNull())
                title->vzcomic_Intro = kNoIntro;
            title->vzcomicWImg = jsonText(field(parser.vzcomicWImg));
            // With a separator, only the text before its first occurrence is kept and ".jpg" is
            // added: "cover-big" with "-" gives "cover.jpg".
            if (!parser.vzcomicWImgSeparatedStr.isEmpty() && !title->vzcomicWImg.isNull())
                title->vzcomicWImg = title->vzcomicWImg.section(parser.vzcomicWImgSeparatedStr, 0, 0)
                    + QStringLiteral(".jpg");
        } else {
            // GET items strip HTML from the state and leave the update null when its key is blank.
            // Their wide image goes behind the image prefix.
            title->vzcomic_State = plain(field(parser.vzstate_Str));
            title->vzcomic_Update = getUpdate(record, parser.vzupdate_Time);
            title->vzcomicWImg = fillAt(column.vzimgPreUrl, described(parser.vzcomicWImg));
        }
        titles.append(title);
    }
    return titles;
}

}

QString VZNetWork::VZ_Class_CoverKeyFromDetailUrl(const QString& detailUrl, const QString& separator)
{
    QString address = detailUrl;
    // One trailing slash is removed so that the last segment is the final path part.
    if (address.endsWith(u'/'))
        address.chop(1);
    const QStringList parts = address.split(u'/');
    // A null address, or one that splits into a single part, gives a null key.
    if (address.isNull() || parts.size() < 2)
        return QString();
    // Without a usable separator, the last two segments form the key: ".../comic/123/" gives
    // "comic/123/123".
    if (!isUsableText(separator))
        return QStringLiteral("%1/%2/%2").arg(parts.at(parts.size() - 2), parts.last());
    // With one, the last segment is split: "12_34" with "_" gives "12/34/34". A segment without
    // the separator gives a null key.
    const QStringList pieces = parts.last().split(separator);
    if (pieces.size() < 2)
        return QString();
    return QStringLiteral("%1/%2/%2").arg(pieces.at(0), pieces.at(1));
}

VZListModelArr VZNetWork::VZ_Class_ParseListData(
    const QByteArray& data, const VZConfig& serverConfig, bool isPost)
{
    // vzresponHtml_Yes picks the HTML parse; otherwise the answer is read as JSON.
    if (serverConfig.vzclass_Column->vzresponHtml_Yes)
        return parseHtmlList(data, serverConfig, isPost);
    return parseJsonList(data, serverConfig, isPost);
}

QString VZNetWork::VZ_Class_ListAddress(const QString& url, qint64 vzpageNum, bool* paged)
{
    // '@' is only filled when the url holds one, and paged reports that. '$' always gets the date
    // from VZ_Class_ConfigTimeyyMMdd. With "list/@.html" and page 3, '@' is filled with "3".
    const bool hasPage = !url.isEmpty() && url.contains(u'@');
    if (paged)
        *paged = hasPage;
    VZTemplate::Values values { { QStringLiteral("$"), VZCommon::VZ_Class_ConfigTimeyyMMdd() } };
    if (hasPage)
        values.append({ QStringLiteral("@"), QString::number(vzpageNum) });
    return VZTemplate::fill(url, values);
}

VZRequestParameters VZNetWork::VZ_Class_ListParameters(
    const QMap<QString, QString>& vzparam_Dic, qint64 vzpageNum, const VZClassItem* classItem)
{
    VZRequestParameters parameters;
    for (auto it = vzparam_Dic.constBegin(); it != vzparam_Dic.constEnd(); ++it) {
        // Any "page" template is skipped, since the page number is inserted last from vzpageNum.
        if (it.key() == u"page")
            continue;
        QString value = it.value();
        // "###", "$$$" and "!!!" take the class item's jingStr, qianStr and tanStr. With no class
        // item, or a null value, the parameter is left out rather than sent empty.
        if (value == u"###" || value == u"$$$" || value == u"!!!") {
            const QString replacement = !classItem ? QString()
                : value == u"###"                  ? classItem->jingStr
                : value == u"$$$"                  ? classItem->qianStr
                                                   : classItem->tanStr;
            if (replacement.isNull())
                continue;
            value = replacement;
        } else if (value == u"&$") {
            value = VZCommon::VZ_Class_GetTimeInt();
        }
        parameters.insert(it.key(), value);
    }
    parameters.insert(QStringLiteral("page"), vzpageNum);
    return parameters;
}

void VZNetWork::VZ_Class_GetListUrl(const QString& url, qint64 vzpageNum,
    const std::shared_ptr<VZConfig>& serverConfig, VZListCompleteBlock Complete)
{
    bool paged = false;
    const QString address = VZ_Class_ListAddress(url, vzpageNum, &paged);
    // An empty address or a null config completes with no titles, false and no error.
    if (address.isEmpty() || !serverConfig) {
        deliver([Complete] { Complete({}, false, nullptr); });
        return;
    }
    // The encode flag is the inverse of urlOriginalIsYes.
    const QUrl requestUrl = VZ_Class_RequestUrl(address, !serverConfig->vzclass_Column->urlOriginalIsYes);
    std::shared_ptr<const VZConfig> config = serverConfig;
    vzsessionManger()->GET(
        requestUrl, {}, VZ_Class_RequestHeaders(serverConfig->vzreqHeader),
        [config, paged, Complete](const QByteArray& body) {
            // Parsing runs on a global queue, and only the titles go back through deliver. A
            // failure calls Complete directly, without deliver.
            KSDispatch::globalAsync([config, paged, Complete, body] {
                VZListModelArr titles = VZ_Class_ParseListData(body, *config, false);
                deliver([titles = std::move(titles), paged, Complete] { Complete(titles, paged, nullptr); });
            });
        },
        [Complete](const VZNetErrorPtr& error) { Complete({}, false, error); });
}

void VZNetWork::VZ_Class_PostListUrl(const QString& url, qint64 vzpageNum,
    const std::shared_ptr<VZClassItem>& classItem, const std::shared_ptr<VZConfig>& serverConfig,
    VZListCompleteBlock Complete)
{
    // An empty url or a null config completes with no titles, false and no error.
    if (url.isEmpty() || !serverConfig) {
        deliver([Complete] { Complete({}, false, nullptr); });
        return;
    }
    const VZColumn& column = *serverConfig->vzclass_Column;
    const VZRequestParameters parameters
        = VZ_Class_ListParameters(column.vzparam_Dic, vzpageNum, classItem.get());
    const QUrl requestUrl = VZ_Class_RequestUrl(url, !column.urlOriginalIsYes);
    std::shared_ptr<const VZConfig> config = serverConfig;
    vzsessionManger()->POST(
        requestUrl, parameters, VZ_Class_RequestHeaders(serverConfig->vzreqHeader),
        [config, Complete](const QByteArray& body) {
            KSDispatch::globalAsync([config, Complete, body] {
                VZListModelArr titles = VZ_Class_ParseListData(body, *config, true);
                // POST list results always report false for paged.
                deliver([titles = std::move(titles), Complete] { Complete(titles, false, nullptr); });
            });
        },
        [Complete](const VZNetErrorPtr& error) { Complete({}, false, error); });
}
