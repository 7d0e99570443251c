// Search across sources: one request per source of a scope, each source reporting by itself.

#include "engine/VZNetWork.h"
#include "engine/VZNetWork_Private.h"

#include "app/KSDispatch.h"
#include "app/KSThreadPriority.h"
#include "data/VZCommon.h"
#include "engine/VZChineseConverter.h"
#include "engine/VZHTMLText.h"
#include "engine/VZRuleEvaluator.h"
#include "engine/VZRuleSet.h"
#include "engine/VZTemplate.h"
#include "records/VZConfig.h"
#include "records/VZListModel.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QThreadPool>

#include <unicode/ucnv.h>

#include <atomic>

using VZEngine::fillAt;
using VZEngine::jsonText;
using VZEngine::newTitle;

namespace {

// Shown for a GET JSON title's state, author and intro when the field yields a null text.
const QString kUnknown = QStringLiteral("未知");
// Shown for a POST JSON title's intro when the intro field yields a null text.
const QString kNoIntro = QStringLiteral("暂无简介");

// Every all-sources, change-of-source and one-page search takes a new generation; an answer of
// an older generation is dropped instead of landing in the newer search's results.
std::atomic<quint64> searchGeneration { 0 };

// Characters legal in an address stay; every other character becomes %XX of its GB18030 bytes.
QString gb18030Escaped(const QString& text)
{
    // Besides ASCII letters and digits, these ASCII marks pass through as they are; '%' is among
    // them, so %XX sequences already in the keyword survive unchanged.
    static const QByteArray legal = "-_.!~*'();/?:@&=+$,#%";
    UErrorCode status = U_ZERO_ERROR;
    // The converter is opened for each call and closed before returning; if it cannot be opened,
    // the keyword is escaped as UTF-8 instead.
    UConverter* converter = ucnv_open("gb18030", &status);
    if (U_FAILURE(status))
        return QString::fromLatin1(VZNetWork::VZ_Class_PercentEncodeQuery(text).toLatin1());
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // isLetterOrNumber is also true for CJK characters, so the ASCII bound is what sends them
        // to escaping. A space fails both tests and becomes "%20", and '中' becomes "%D6%D0".
        if (c.unicode() < 0x80 && (c.isLetterOrNumber() || legal.contains(char(c.unicode())))) {
            out += c;
            continue;
        }
        // A high surrogate with a following unit is converted together with it, two UTF-16 units
        // at once, so the pair yields its four-byte GB18030 sequence rather than two failed
        // halves.
        const qsizetype length = c.isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        // A GB18030 character takes at most four bytes, so 16 is ample for one character or one
        // surrogate pair.
        char bytes[16];
        status = U_ZERO_ERROR;
        const int32_t n = ucnv_fromUChars(converter, bytes, sizeof bytes,
            reinterpret_cast<const UChar*>(text.constData() + i), int32_t(length), &status);
        // Together with the loop's ++i, this skips the low surrogate that was just converted.
        i += length - 1;
        // Bytes are appended only when the conversion succeeded, each as two uppercase hex digits
        // (byte 0x0a gives "%0A"). A failed character adds nothing.
        for (int32_t k = 0; U_SUCCESS(status) && k < n; ++k)
            out += QLatin1Char('%')
                + QStringLiteral("%1").arg(uchar(bytes[k]), 2, 16, QLatin1Char('0')).toUpper();
    }
    ucnv_close(converter);
    return out;
}

// The UTF-8 flag wins over the others. The raw keyword is used only when the caller allows it (the
// address does, parameters do not) and the column asks for the original text. Otherwise the
// keyword is GB18030-escaped.
QString keywordForm(const QString& text, const VZColumn& column, bool allowRaw)
{
    if (column.searchWordUtf8IsYes)
        return VZNetWork::VZ_Class_PercentEncodeQuery(text);
    if (allowRaw && column.urlOriginalIsYes)
        return text;
    return gb18030Escaped(text);
}

// A JSON field as text, with its HTML turned into plain text.
QString plain(const QJsonValue& value)
{
    return VZHTMLText::stringByConvertingHTMLToPlainText(jsonText(value));
}

// Only a null text is replaced; an empty text from the source stays empty.
QString orIfNull(const QString& text, const QString& fallback)
{
    return text.isNull() ? fallback : text;
}

// A title needs a usable detail value whatever the mode. A one-page search keeps every such title.
// A replace-source search needs the filtered simplified name to equal the keyword, while other
// searches need the name only to contain it: with the keyword "海贼", the name "海贼王" passes an
// ordinary search but not a replace-source one.
bool kept(const VZListModel& title, const QString& detailValue, const QString& text, bool isReplaceSource,
    bool isOnlySearch)
{
    if (!VZEngine::isUsableText(detailValue))
        return false;
    if (isOnlySearch)
        return true;
    // Compared in simplified characters; the title keeps its own name.
    const QString name = VZChineseConverter::toSimplified(title.vzcomic_Name);
    if (isReplaceSource)
        return VZCommon::filterStr(name) == text;
    return name.contains(text);
}

VZListModelArr parseHtml(const QByteArray& data, const VZConfig& server, const QString& text,
    bool isReplaceSource, bool isOnlySearch, bool isPost)
{
    const VZColumn& column = *server.vzsearch_Column;
    const VZParser& parser = *column.vzparser;
    // prepareHtml yields both the page text and its parsed document; when the page does not parse,
    // the search yields no titles.
    const VZRuleEvaluator::HtmlPage prepared = VZRuleEvaluator::prepareHtml(data, parser);
    const QString& page = prepared.text;
    const auto& document = prepared.document;
    if (!document)
        return {};
    // One rule set serves every item of the page.
    VZRuleSet rules;
    VZListModelArr titles;
    // Each node the list rule finds becomes one title; the last argument is true only for GET
    // answers.
    for (const VZHtmlNode& item : rules.listItems(parser.vzlist_Str, document.get(), !isPost)) {
        auto title = newTitle(server);
        title->vzcomic_Name = rules.evaluate(parser.vzname_Str, item, page);
        // The author rule fills the update field on this road.
        title->vzcomic_Update = rules.evaluate(parser.vzauthor_Str, item, page);
        title->vzcomic_Intro = rules.evaluate(parser.vzintro_Str, item, page);
        const QString detailValue = rules.evaluate(parser.vzcomic_Url, item, page);
        title->vzcomic_Detail_Url = fillAt(column.vzdetailPreUrl, detailValue);
        // On GET answers with cutting on, the detail address is cut right after the separator's
        // last occurrence: with "/" as separator, "/book/12/3.html" becomes "/book/12/".
        if (!isPost && parser.vzDetailUrl_Cut && !parser.vzDetailUrlSep.isEmpty()) {
            const qsizetype at = title->vzcomic_Detail_Url.lastIndexOf(parser.vzDetailUrlSep);
            if (at >= 0)
                title->vzcomic_Detail_Url.truncate(at + 1);
        }
        // With image type 1 on GET answers, the cover comes from a key derived from the detail
        // address. A null key leaves the image as newTitle set it.
        if (!isPost && parser.vzimgType == 1) {
            const QString key
                = VZNetWork::VZ_Class_CoverKeyFromDetailUrl(title->vzcomic_Detail_Url, QString());
            if (!key.isNull())
                title->vzcomic_Img = fillAt(column.vzimgPreUrl, key);
        } else {
            title->vzcomic_Img = fillAt(column.vzimgPreUrl, rules.evaluate(parser.vzimg_Url, item, page));
        }
        if (kept(*title, detailValue, text, isReplaceSource, isOnlySearch))
            titles.append(title);
    }
    return titles;
}

// A blank key gives a null update without looking at the item; any other key goes through
// getUpdateOf, which yields "未知" for a missing value.
QString getUpdate(const QJsonObject& item, const QString& key)
{
    return key.trimmed().isEmpty() ? QString() : VZEngine::getUpdateOf(item.value(key));
}

VZListModelArr parseJson(const QByteArray& data, const VZConfig& server, const QString& text,
    bool isReplaceSource, bool isOnlySearch, bool isPost)
{
    const VZColumn& column = *server.vzsearch_Column;
    const VZParser& parser = *column.vzparser;
    const QJsonValue root = VZRuleEvaluator::prepareJson(data, parser);
    // The response node path leads to the list of results; when it leads to anything other than an
    // array, the search yields no titles.
    const QJsonValue list = VZRuleEvaluator::walkKeyPath(root, column.vzresponNodeArray);
    if (!list.isArray())
        return {};
    VZListModelArr titles;
    for (const QJsonValue& element : list.toArray()) {
        // An element that is not an object becomes an empty object, so every field of its title
        // reads as missing.
        const QJsonObject item = element.toObject();
        const auto described
            = [&](const QString& key) { return VZRuleEvaluator::jsonDescription(item.value(key)); };
        auto title = newTitle(server);
        title->vzcomic_Name = plain(item.value(parser.vzname_Str));
        title->vzcomic_Author = plain(item.value(parser.vzauthor_Str));
        // A missing detail key gives the empty text, which kept() rejects, so such an element
        // never becomes a title.
        const QString detailValue
            = item.contains(parser.vzcomic_Url) ? described(parser.vzcomic_Url) : QStringLiteral("");
        title->vzcomic_Detail_Url = fillAt(column.vzdetailPreUrl, detailValue);
        if (isPost) {
            // POST answers fill the image into the parser's replacement template, not into the
            // column's image prefix.
            title->vzcomic_Img = fillAt(parser.vzreplaceImg_Url, described(parser.vzimg_Url));
            QString& detail = title->vzcomic_Detail_Url;
            // Every '#' in the detail address is replaced by the UrlJ field. Only after that does
            // a '$' take the UrlQ field of the item's record at the column's node path.
            if (detail.contains(QLatin1Char('#'))) {
                detail.replace(QLatin1Char('#'), described(parser.vzcomic_UrlJ));
                if (detail.contains(QLatin1Char('$'))) {
                    const QJsonValue record
                        = VZRuleEvaluator::itemRecord(element, column.vzresponNodeComicUrlQArray);
                    detail.replace(QLatin1Char('$'),
                        VZRuleEvaluator::jsonDescription(record.toObject().value(parser.vzcomic_UrlQ)));
                }
            }
            // The state is taken as raw text, without HTML conversion or a fallback.
            title->vzcomic_State = jsonText(item.value(parser.vzstate_Str));
            // With a blank update rule, the update stays as newTitle set it.
            if (!VZEngine::isBlank(parser.vzupdate_Time))
                title->vzcomic_Update = VZEngine::postUpdateOf(item.value(parser.vzupdate_Time));
            title->vzcomic_Intro = orIfNull(plain(item.value(parser.vzintro_Str)), kNoIntro);
        } else {
            title->vzcomic_Img = fillAt(column.vzimgPreUrl, described(parser.vzimg_Url));
            title->vzcomic_State = orIfNull(plain(item.value(parser.vzstate_Str)), kUnknown);
            title->vzcomic_Author = orIfNull(title->vzcomic_Author, kUnknown);
            title->vzcomic_Update = getUpdate(item, parser.vzupdate_Time);
            title->vzcomic_Intro = orIfNull(plain(item.value(parser.vzintro_Str)), kUnknown);
        }
        if (kept(*title, detailValue, text, isReplaceSource, isOnlySearch))
            titles.append(title);
    }
    return titles;
}

// One search request: issued on the GUI thread (the session hops there), parsed off it, reported
// on it unless a newer search has started meanwhile.
void issueSearch(VZNetWork* engine, const QString& text, const std::shared_ptr<VZConfig>& server,
    bool isReplaceSource, qint64 pageNum, bool isOnlySearch, bool isPost,
    const QMap<QString, QString>& params, quint64 generation)
{
    const VZColumn& column = *server->vzsearch_Column;
    const QString address = VZNetWork::VZ_Class_SearchAddress(text, column, pageNum);
    VZRequestHeaders headers = VZNetWork::VZ_Class_SearchHeaders(*server, address);
    // The caller's extra entries are sent as headers, and only on GET.
    if (!isPost)
        headers += VZNetWork::VZ_Class_RequestHeaders(params);
    const VZRequestParameters parameters = VZNetWork::VZ_Class_SearchParameters(text, column);
    // The engine may be gone by the time the answer arrives; the weak pointer then makes the
    // report a no-op.
    QPointer<VZNetWork> self = engine;
    // The generation is compared when the answer is delivered, so a search started after this
    // request was issued discards its answer.
    const auto report = [self, generation](const VZListModelArr& titles, const VZNetErrorPtr& error) {
        if (!self || generation != searchGeneration.load())
            return;
        if (VZNetWorkDelegate* delegate = self->delegate())
            delegate->searchAnswered(titles, error);
    };
    QThreadPool* pool = engine->searchParsePool();
    // Everything is captured by value because parsing runs on the pool after issueSearch has
    // returned; the shared server keeps the configuration alive through the parse.
    auto success
        = [pool, server, text, isReplaceSource, isOnlySearch, isPost, report](const QByteArray& body) {
              // The pool belongs to the engine, which outlives the session that calls this.
              pool->start([body, server, text, isReplaceSource, isOnlySearch, isPost, report] {
                  // Parsing yields to the GUI thread: a burst of answers must not delay its frames.
                  KSDispatch::lowerCurrentThreadPriority();
                  const VZListModelArr titles = VZNetWork::VZ_Class_ParseSearchData(
                      body, *server, text, isReplaceSource, isOnlySearch, isPost);
                  // The report runs on the main thread, where the generation check sees the latest
                  // search.
                  KSDispatch::mainAsync([titles, report] { report(titles, nullptr); });
              });
          };
    // A failure reports an empty list together with the error, under the same generation check.
    auto failure = [report](const VZNetErrorPtr& error) { report({}, error); };
    // The address is taken as written, without escaping again, because keywordForm has already
    // escaped the keyword.
    const QUrl url = VZNetWork::VZ_Class_RequestUrl(address, false);
    if (isPost)
        engine->vzsessionManger()->POST(url, parameters, headers, std::move(success), std::move(failure));
    else
        engine->vzsessionManger()->GET(url, parameters, headers, std::move(success), std::move(failure));
}

// A search needs a keyword (an empty one is searched) and, per source, a search address.
bool searchable(
    VZNetWork* engine, const QString& text, const std::shared_ptr<VZConfig>& server, bool keywordOnly = false)
{
    // Only a null keyword is refused, and the refusal is announced through the searchRefused
    // signal; an empty keyword is searched.
    if (text.isNull()) {
        emit engine->searchRefused(QStringLiteral("搜索内容不能为空！"));
        return false;
    }
    // keywordOnly skips the source check for callers that check each source later.
    return keywordOnly || (server && VZNetWork::canSearch(*server));
}

}

bool VZNetWork::canSearch(const VZConfig& server)
{
    return server.vzsearch_Column && !server.vzsearch_Column->vzsearch_Url.isEmpty();
}

// Example: with the search address "s?q=@&p=#", keyword "ab" and page 2, the result is
// "s?q=ab&p=2".
QString VZNetWork::VZ_Class_SearchAddress(const QString& text, const VZColumn& column, qint64 pageNum)
{
    // One pass, so a "#" the keyword brings along is never taken for the page number.
    return VZTemplate::fill(column.vzsearch_Url,
        { { QStringLiteral("@"), keywordForm(text, column, true) },
            { QStringLiteral("#"), QString::number(pageNum) } });
}

VZRequestParameters VZNetWork::VZ_Class_SearchParameters(const QString& text, const VZColumn& column)
{
    VZRequestParameters parameters;
    // A column marked vzresponGet_Yes sends no parameters at all.
    if (column.vzresponGet_Yes)
        return parameters;
    for (auto it = column.vzparam_Dic.constBegin(); it != column.vzparam_Dic.constEnd(); ++it) {
        const QString& value = it.value();
        if (value.contains(QLatin1Char('@'))) {
            // Values containing '@' get the keyword: as typed when the original flag is set,
            // otherwise in keywordForm's form without the raw choice.
            const QString keyword = column.searchWordOriginalIsYes ? text : keywordForm(text, column, false);
            parameters.insert(it.key(), fillAt(value, keyword));
        } else if (value == u"&$") {
            parameters.insert(it.key(), VZCommon::VZ_Class_GetTimeInt());
        } else {
            // Fixed values are UTF-8 percent-escaped unless the column asks for original text.
            parameters.insert(
                it.key(), column.searchWordOriginalIsYes ? value : VZ_Class_PercentEncodeQuery(value));
        }
    }
    return parameters;
}

VZRequestHeaders VZNetWork::VZ_Class_SearchHeaders(const VZConfig& server, const QString& address)
{
    QMap<QString, QString> dictionary = server.vzreqHeader;
    // Only the entry spelled exactly "referer" carries the address; "Referer" keeps its value.
    if (dictionary.contains(QStringLiteral("referer")))
        dictionary.insert(QStringLiteral("referer"), address);
    return VZ_Class_RequestHeaders(dictionary);
}

VZListModelArr VZNetWork::VZ_Class_ParseSearchData(const QByteArray& data, const VZConfig& server,
    const QString& text, bool isReplaceSource, bool isOnlySearch, bool isPost)
{
    // The column's HTML flag picks the parser; every other answer is read as JSON.
    if (server.vzsearch_Column->vzresponHtml_Yes)
        return parseHtml(data, server, text, isReplaceSource, isOnlySearch, isPost);
    return parseJson(data, server, text, isReplaceSource, isOnlySearch, isPost);
}

void VZNetWork::VZ_Class_GetAllServerSearchText(const QString& text, qint64 searchType)
{
    if (!searchable(this, text, nullptr, true))
        return;
    // Dropping the queued operations and taking a new generation together stop the earlier search:
    // queued requests are never issued, and answers already in flight are discarded on arrival.
    searchQueue()->cancelAllOperations();
    ++searchGeneration;
    const QList<std::shared_ptr<VZConfig>> servers = VZCommon::VZ_Class_GetSeverConfigArr();
    // With no sources, one empty answer is delivered at once, directly when already on the main
    // thread; otherwise the generation check drops it if yet another search has begun by then.
    if (servers.isEmpty()) {
        // One empty array at once: the earlier search's pending operations are gone already.
        QPointer<VZNetWork> self = this;
        const quint64 generation = searchGeneration.load();
        auto answer = [self, generation] {
            if (!self || generation != searchGeneration.load())
                return;
            if (VZNetWorkDelegate* delegate = self->delegate())
                delegate->searchAnswered({}, nullptr);
        };
        if (KSDispatch::isMainThread())
            answer();
        else
            KSDispatch::mainAsync(answer);
        return;
    }
    for (const auto& server : servers) {
        // Scopes 1 to 3 take one kind each; any other value takes every source.
        const bool inScope
            = searchType < 1 || searchType > 3 || VZCommon::isConfigInSearchScope(*server, searchType);
        if (inScope)
            VZ_Class_GetOneSeverSearchText(text, server, false, server->vzsearch_Column->vzpageNum);
    }
}

void VZNetWork::VZ_Class_GetReplaceSourceAllServerSearchText(const QString& text, bool isComic)
{
    if (!searchable(this, text, nullptr, true))
        return;
    searchQueue()->cancelAllOperations();
    ++searchGeneration;
    // Comic replacement searches sources of configuration type 0 and every other replacement
    // searches type 2; other types are skipped.
    const qint64 kind = isComic ? 0 : 2;
    for (const auto& server : VZCommon::VZ_Class_GetSeverConfigArr()) {
        if (server->vzconfigType == kind)
            VZ_Class_GetOneSeverSearchText(text, server, true, server->vzsearch_Column->vzpageNum);
    }
}

void VZNetWork::VZ_Class_GetOneSeverSearchText(
    const QString& text, const std::shared_ptr<VZConfig>& server, bool isReplaceSource, qint64 pageNum)
{
    if (!searchable(this, text, server))
        return;
    QPointer<VZNetWork> self = this;
    // The current generation is captured without being raised, so every source of one all-sources
    // search shares it.
    const quint64 generation = searchGeneration.load();
    // The operation only issues its request, so the width of 3 paces the issuing, not the answers.
    searchQueue()->addOperation([self, text, server, isReplaceSource, pageNum, generation] {
        KSDispatch::mainAsync([self, text, server, isReplaceSource, pageNum, generation] {
            // An operation that began before a newer search cancelled the queue issues nothing.
            if (self && generation == searchGeneration.load())
                issueSearch(self, text, server, isReplaceSource, pageNum, false,
                    server->vzsearch_Column->vzresponPost_Yes, {}, generation);
        });
    });
}

// Bypasses the queue and raises the generation itself, so it supersedes any running search. Its
// answer keeps every title with a usable detail value, whatever the name.
void VZNetWork::VZ_Class_GetOneSeverSearchTextNoAddQueue(
    const QString& text, const std::shared_ptr<VZConfig>& server, bool isReplaceSource, qint64 pageNum)
{
    if (!searchable(this, text, server))
        return;
    const quint64 generation = ++searchGeneration;
    issueSearch(this, text, server, isReplaceSource, pageNum, true, server->vzsearch_Column->vzresponPost_Yes,
        {}, generation);
}

// No refusal check, no queue and no new generation: the request joins the current search and
// always uses GET, with params sent as headers. A null server does nothing.
void VZNetWork::VZ_Class_GetSearchText(const QString& text, const std::shared_ptr<VZConfig>& server,
    bool isReplaceSource, qint64 pageNum, bool isOnlySearch, const QMap<QString, QString>& params)
{
    if (server)
        issueSearch(this, text, server, isReplaceSource, pageNum, isOnlySearch, false, params,
            searchGeneration.load());
}

// Like VZ_Class_GetSearchText, but always POST and without extra headers.
void VZNetWork::VZ_Class_PostSearchText(const QString& text, const std::shared_ptr<VZConfig>& server,
    bool isReplaceSource, qint64 pageNum, bool isOnlySearch)
{
    if (server)
        issueSearch(
            this, text, server, isReplaceSource, pageNum, isOnlySearch, true, {}, searchGeneration.load());
}
