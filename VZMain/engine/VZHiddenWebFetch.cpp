/*
 * Loads a chapter page in a hidden web page and pulls image addresses out of it by running the
 * source's scripts in the loaded page. Each start bumps m_fetch, and every asynchronous step
 * carries the number it began with. A step returns at once when a newer fetch has started or
 * m_done is set, so late page answers do nothing. Control runs from the page's commit or finish
 * through the list script, then either parses HTML, takes a chapter address or takes the prefix.
 * After the prefix comes the image script and the joining of the parts, and then the hand-over.
 * The time limit or a failed load ends the fetch with an empty, not-found hand-over.
 */
#include "engine/VZHiddenWebFetch.h"

#include "app/KSDispatch.h"
#include "app/KSNotificationCenter.h"
#include "data/VZCommon.h"
#include "engine/VZContentFinish.h"
#include "engine/VZEngineLog.h"
#include "engine/VZEngineNotifications.h"
#include "engine/VZHTTPSession.h"
#include "engine/VZRuleEvaluator.h"
#include "engine/VZRuleSet.h"
#include "records/VZChapterModel.h"
#include "records/VZConfig.h"
#include "web/KSHiddenWebPage.h"

namespace {

// A script that returned nothing or null gives an invalid or null variant; both count as no
// answer.
bool isResult(const QVariant& v)
{
    return v.isValid() && !v.isNull();
}

}

VZHiddenWebFetch::VZHiddenWebFetch(QObject* parent)
    : QObject(parent)
    , m_page(new KSHiddenWebPage(this))
{
    // The limit covers the whole fetch; it is restarted on each start and stopped on any outcome.
    m_limit.setSingleShot(true);
    // Every answer of the page (load ends, script results) arrives through this object or its
    // page child, so a fetch that is gone is never called back.
    connect(&m_limit, &QTimer::timeout, this, [this] {
        qCInfo(lcVZEngine) << "hidden page fetch: nothing found in time";
        end(m_fetch);
    });
    // Extraction is tried on commit already and again on finish only while no address was found;
    // the hand-over guards keep the outcome single.
    connect(m_page, &KSHiddenWebPage::committed, this, [this] {
        qCInfo(lcVZEngine) << "______didCommitNavigation VZ_Class_GetWebView:";
        VZ_Class_GetWebView(m_fetch);
    });
    connect(m_page, &KSHiddenWebPage::finished, this, [this](bool ok) {
        if (!ok) {
            // A failed load also posts the read-error notification before the not-found hand-over.
            KSNotificationCenter::defaultCenter().post(VZNoti_ReadError);
            end(m_fetch);
            return;
        }
        qCInfo(lcVZEngine) << "______didFinishNavigation count:" << m_urls.size();
        if (m_urls.isEmpty()) {
            qCInfo(lcVZEngine) << "______didFinishNavigation VZ_Class_GetWebView:";
            VZ_Class_GetWebView(m_fetch);
        }
    });
}

VZHiddenWebFetch::~VZHiddenWebFetch() = default;

QStringList VZHiddenWebFetch::imagesOfHtml(const QString& html, const VZContentParser& parser)
{
    // One rule set for the page: the image rule is compiled once, and a page-wide one is
    // evaluated once, however many items the page lists.
    const auto document = VZRuleEvaluator::parseHtml(html);
    VZRuleSet rules;
    const VZRuleSet::RuleId image = rules.compile(parser.vzimg_Url);
    QStringList images;
    for (const VZHtmlNode& node : rules.listItems(parser.vzlist_Str1, document.get(), false)) {
        const QString value = VZContentFinish::removeEntityRemainder(rules.evaluate(image, node, html));
        // Relative values such as "/a.jpg" are dropped, not joined to any base.
        if (value.startsWith(QLatin1String("http")))
            images << VZContentFinish::applyReplacements(value, parser.imgUrlReplaceDic);
    }
    return images;
}

void VZHiddenWebFetch::setSource(
    const std::shared_ptr<VZConfig>& config, const std::shared_ptr<VZChapterModel>& chapter)
{
    m_config = config;
    m_chapter = chapter;
}

void VZHiddenWebFetch::VZ_Class_getWebData(const QString& url)
{
    Q_ASSERT(KSDispatch::isMainThread());
    // Callbacks still pending from the previous fetch now see a different number and return.
    ++m_fetch;
    m_done = false;
    m_urls.clear();
    m_suffixes.clear();
    // A prefix left from an earlier fetch would be joined to this chapter's parts.
    m_prefix.clear();
    // Without a source a default config fills in here, but VZ_Class_GetWebView returns on a null
    // m_config, so such a fetch ends only by its time limit or a failed load.
    const auto config = m_config ? m_config : std::make_shared<VZConfig>();
    m_page->setAllowList(config->vzcontent_Colum->vzparser->vzfifter_Arr);
    // The reader asks with the content column's headers, as its other chapter requests do; a
    // download asks with the source's.
    const VZStringMap& sent = m_chapterAddress ? config->vzcontent_Colum->vzreqHeader : config->vzreqHeader;
    const auto headers = VZHTTPSession::headersFromDictionary(VZCommon::VZ_Class_SetRequestHeader(sent, url));
    // Started before the load so the limit also counts the page's loading time.
    m_limit.start(m_timeLimitMs);
    m_page->load(QUrl::fromEncoded(url.toUtf8(), QUrl::TolerantMode), headers, m_loadTimeoutMs);
}

void VZHiddenWebFetch::runScript(
    quint64 fetch, const QString& script, std::function<void(const QVariant&)> next)
{
    m_page->runJavaScript(script, [this, fetch, next](const QVariant& result) {
        if (fetch != m_fetch || m_done)
            return;
        next(result);
    });
}

void VZHiddenWebFetch::VZ_Class_GetWebView(quint64 fetch)
{
    // Also reached twice per fetch (commit and finish); the later pass does nothing once the fetch
    // is done.
    if (fetch != m_fetch || m_done || !m_config)
        return;
    const VZContentParser& parser = *m_config->vzcontent_Colum->vzparser;
    runScript(fetch, parser.vzlist_Str, [this, fetch](const QVariant& result) {
        if (!isResult(result))
            return;
        const VZContentParser& parser = *m_config->vzcontent_Colum->vzparser;
        // Type 10: the list script's answer is HTML read by the rules, and no further script runs;
        // an empty result leaves the fetch waiting for the finish pass or the limit.
        if (parser.vzparserType == 10) {
            m_urls << imagesOfHtml(result.toString(), parser);
            handOverIfFound(fetch);
            return;
        }
        if (parser.vzparserType == 11 && m_chapterAddress) {
            takeChapterAddress(fetch, result);
            return;
        }
        // Every other case goes through the prefix, including type 11 when no reader rules are
        // set.
        takePrefix(fetch, m_config->vzcontent_Colum->vzprefix_Url);
    });
}

void VZHiddenWebFetch::takePrefix(quint64 fetch, const QString& prefix)
{
    // A null prefix means none configured; an empty but non-null one is not caught here and runs
    // as an empty script.
    if (prefix.isNull()) {
        VZ_Class_GetWebViewDataStr1(fetch);
        return;
    }
    if (prefix.startsWith(QLatin1String("http"))) {
        m_prefix = prefix;
        VZ_Class_GetWebViewDataStr1(fetch);
        return;
    }
    // The reader's prefix may be "script&&rule": only the script runs in the page.
    const QString script = m_chapterAddress ? prefix.section(QStringLiteral("&&"), 0, 0) : prefix;
    runScript(fetch, script, [this, fetch, prefix](const QVariant& answer) {
        QString value;
        if (m_chapterAddress)
            value = prefixOfAnswer(answer, prefix);
        else if (isResult(answer))
            value = answer.toString();
        // A null value keeps m_prefix, which the fetch start cleared.
        if (!value.isNull())
            m_prefix = value;
        VZ_Class_GetWebViewDataStr1(fetch);
    });
}

QString VZHiddenWebFetch::prefixOfAnswer(const QVariant& answer, const QString& prefix)
{
    if (!isResult(answer))
        return QString();
    QVariant value = answer;
    // For an array answer only the last element counts: ["a", "b"] gives "b".
    if (answer.typeId() == QMetaType::QVariantList || answer.typeId() == QMetaType::QStringList) {
        const QVariantList list = answer.toList();
        if (list.isEmpty() || !isResult(list.last()))
            return QString();
        value = list.last();
    }
    const QString text = value.toString();
    const QStringList pieces = prefix.split(QStringLiteral("&&"));
    // With three or more pieces only the second is used as the rule.
    if (pieces.size() < 2)
        return text;
    const auto document = VZRuleEvaluator::parseHtml(text);
    VZRuleSet rules;
    return rules.evaluate(pieces.at(1), document.get(), text);
}

void VZHiddenWebFetch::takeChapterAddress(quint64 fetch, const QVariant& address)
{
    // Commit and finish may both get here; the chapter is fetched once.
    const QString text = address.typeId() == QMetaType::QString ? address.toString() : QString();
    if (text.isEmpty() || fetch != m_fetch || m_done)
        return;
    m_done = true;
    m_limit.stop();
    m_chapterAddress(text);
}

void VZHiddenWebFetch::VZ_Class_GetWebViewDataStr1(quint64 fetch)
{
    // Suffixes kept from an earlier pass skip a second run of the image script.
    if (!m_suffixes.isEmpty()) {
        VZ_Class_GetWebViewDataStr2(fetch);
        return;
    }
    const VZContentParser& parser = *m_config->vzcontent_Colum->vzparser;
    runScript(fetch, parser.vzimg_Url, [this, fetch](const QVariant& result) {
        const VZContentParser& parser = *m_config->vzcontent_Colum->vzparser;
        if (result.typeId() == QMetaType::QVariantList || result.typeId() == QMetaType::QStringList) {
            // Only while nothing is found yet, so the second pass does not append the same
            // addresses twice.
            if (m_urls.isEmpty()) {
                for (const QVariant& element : result.toList()) {
                    if (element.typeId() == QMetaType::QString && !element.toString().isEmpty())
                        appendJoined(element.toString());
                }
                handOverIfFound(fetch);
            }
        } else if (result.typeId() == QMetaType::QString && !result.toString().isEmpty()) {
            const QString text = result.toString();
            // The answer "a.jpg,b.jpg" with the separator "," gives two suffixes; without a
            // separator the whole text is one suffix.
            m_suffixes
                = parser.vzseparate_Str.isEmpty() ? QStringList { text } : text.split(parser.vzseparate_Str);
        }
        // After a list answer this returns at once when addresses were found; otherwise it joins
        // any suffixes.
        VZ_Class_GetWebViewDataStr2(fetch);
    });
}

void VZHiddenWebFetch::VZ_Class_GetWebViewDataStr2(quint64 fetch)
{
    if (fetch != m_fetch || m_done || !m_urls.isEmpty())
        return;
    for (const QString& part : std::as_const(m_suffixes)) {
        if (!part.isEmpty())
            appendJoined(part);
    }
    handOverIfFound(fetch);
}

void VZHiddenWebFetch::appendJoined(const QString& part)
{
    // Parts are joined to the prefix by VZ_Class_UrlStr; any result not starting with "http" is
    // dropped.
    const QString joined = m_prefix.isEmpty() ? part : VZCommon::VZ_Class_UrlStr(part, m_prefix);
    if (joined.startsWith(QLatin1String("http")))
        m_urls << VZContentFinish::applyReplacements(
            joined, m_config->vzcontent_Colum->vzparser->imgUrlReplaceDic);
}

void VZHiddenWebFetch::handOverIfFound(quint64 fetch)
{
    // Commit and finish may both extract; only the first list found is handed over.
    if (fetch != m_fetch || m_done || m_urls.isEmpty())
        return;
    m_done = true;
    m_limit.stop();
    // Without a hand-over set, the addresses are dropped but the fetch still counts as done.
    if (m_handOver)
        m_handOver(m_urls, m_chapter, m_config, true);
}

void VZHiddenWebFetch::end(quint64 fetch)
{
    if (fetch != m_fetch || m_done)
        return;
    m_done = true;
    m_limit.stop();
    // Stopping the page ends any navigation still running.
    m_page->stop();
    if (m_handOver)
        m_handOver({}, m_chapter, m_config, false);
}
