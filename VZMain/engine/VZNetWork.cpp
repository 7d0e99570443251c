/*
 * Runs the engine's lifetime and its lazily made resources. A process-wide KSShared slot hands out
 * the default engine. Each HTTP session, and the search queue together with its parsing pool, is
 * made once under std::call_once, and stop() tears the queue, pool, jobs and hidden page down on
 * the main thread. Delegates are kept weakly through their QObject side. The VZEngine helpers used
 * by the operation files fill templates, make title records, read JSON text, convert integers and
 * times, and deliver work to the main thread.
 */
#include "engine/VZNetWork.h"
#include "engine/VZNetWork_Private.h"

#include "app/KSDispatch.h"
#include "app/KSShared.h"
#include "data/VZCommon.h"
#include "engine/VZHiddenWebFetch.h"
#include "engine/VZRequestAddress.h"
#include "engine/VZRuleEvaluator.h"
#include "engine/VZTemplate.h"
#include "records/VZConfig.h"
#include "records/VZDetailChaptersParser.h"
#include "records/VZListModel.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <limits>

// In route mode only the order of the routes flips; the chapters inside each route keep their
// order.
void VZChapterLists::reverse()
{
    if (isRoutes)
        std::reverse(routes.begin(), routes.end());
    else
        std::reverse(chapters.begin(), chapters.end());
}

namespace {

// A function-local static, so it is built on the first call and its initialisation is thread-safe
// under C++11.
KSShared<VZNetWork>& sharedEngine()
{
    static KSShared<VZNetWork> shared;
    return shared;
}

}

VZNetWork::VZNetWork() = default;

VZNetWork::~VZNetWork()
{
    sharedEngine().release(this);
    stop();
}

VZNetWork* VZNetWork::VZ_Class_DefaultNetWork()
{
    return sharedEngine().get([] {
        auto* made = new VZNetWork;
        // Made wherever it is first asked for, it still lives on the GUI thread.
        if (QCoreApplication* app = QCoreApplication::instance(); app && made->thread() != app->thread())
            made->moveToThread(app->thread());
        return made;
    });
}

std::unique_ptr<VZNetWork> VZNetWork::makeDefault()
{
    return sharedEngine().own(std::unique_ptr<VZNetWork>(new VZNetWork));
}

void VZNetWork::stop()
{
    Q_ASSERT(KSDispatch::isMainThread());
    // Pending operations are cancelled before the wait, so the wait covers only those already
    // running. clear() then drops pool runnables not yet started, and waitForDone joins the
    // running ones.
    if (m_searchQueue) {
        m_searchQueue->cancelAllOperations();
        m_searchQueue->waitUntilAllOperationsAreFinished();
    }
    if (m_parsePool) {
        m_parsePool->clear();
        m_parsePool->waitForDone();
    }
    m_jobs.clear();
    // m_web is a QPointer, so data() is null once the hidden page is already gone, and the delete
    // then does nothing.
    delete m_web.data();
}

KSOperationQueue* VZNetWork::searchQueue()
{
    std::call_once(m_searchOnce, [this] {
        // One call_once makes both the queue and the pool, which is why searchParsePool calls
        // searchQueue first. With an idealThreadCount of 8 the pool gets 4 threads; with 1, max(1,
        // 0) keeps it at 1.
        m_searchQueue = std::make_unique<KSOperationQueue>(3);
        m_parsePool = std::make_unique<QThreadPool>();
        m_parsePool->setMaxThreadCount(std::max(1, QThread::idealThreadCount() / 2));
    });
    return m_searchQueue.get();
}

QThreadPool* VZNetWork::searchParsePool()
{
    searchQueue();
    return m_parsePool.get();
}

QStringList VZNetWork::pageSessionContentTypes()
{
    return { QStringLiteral("application/json"), QStringLiteral("text/json"),
        QStringLiteral("text/javascript"), QStringLiteral("text/html"), QStringLiteral("text/plain") };
}

VZHTTPSession* VZNetWork::vzsessionManger()
{
    // Only the page session restricts content types; the text and file sessions pass an empty
    // list.
    std::call_once(
        m_pageOnce, [this] { m_page = std::make_unique<VZHTTPSession>(pageSessionContentTypes()); });
    return m_page.get();
}

VZHTTPSession* VZNetWork::vzBooksessionManger()
{
    std::call_once(m_textOnce, [this] { m_text = std::make_unique<VZHTTPSession>(QStringList()); });
    return m_text.get();
}

VZHTTPSession* VZNetWork::fileSession()
{
    std::call_once(m_filesOnce, [this] { m_files = std::make_unique<VZHTTPSession>(QStringList()); });
    return m_files.get();
}

void VZNetWork::setDelegate(VZNetWorkDelegate* delegate)
{
    // Held weakly through the QObject the delegate also is; a non-QObject cannot be watched.
    QObject* object = dynamic_cast<QObject*>(delegate);
    m_delegateObject = object;
    m_delegate = object ? delegate : nullptr;
}

VZNetWorkDelegate* VZNetWork::delegate() const
{
    // The QPointer is checked rather than m_delegate, a raw pointer that would dangle once the
    // object is gone.
    return m_delegateObject ? m_delegate : nullptr;
}

void VZNetWork::setDownFinishedDelegate(VZNetworkDownFinishedDelegate* delegate)
{
    QObject* object = dynamic_cast<QObject*>(delegate);
    m_downFinishedObject = object;
    m_downFinished = object ? delegate : nullptr;
}

VZNetworkDownFinishedDelegate* VZNetWork::downFinishedDelegate() const
{
    return m_downFinishedObject ? m_downFinished : nullptr;
}

// The static rule and request helpers below forward unchanged to VZRuleEvaluator, VZHTTPSession
// and VZRequestAddress.
QString VZNetWork::xpathStr(const QString& xpathStr, VZHtmlDocument* document, const QString& dataStr)
{
    return VZRuleEvaluator::xpathStr(xpathStr, document, dataStr);
}

QString VZNetWork::xpathStr(const QString& xpathStr, const VZHtmlNode& element, const QString& dataStr)
{
    return VZRuleEvaluator::xpathStr(xpathStr, element, dataStr);
}

VZRequestHeaders VZNetWork::VZ_Class_RequestHeaders(const QMap<QString, QString>& vzreqHeader)
{
    return VZHTTPSession::headersFromDictionary(vzreqHeader);
}

QString VZNetWork::VZ_Class_PercentEncodeQuery(const QString& address)
{
    return VZRequestAddress::percentEncodeQuery(address);
}

QUrl VZNetWork::VZ_Class_RequestUrl(const QString& address, bool percentEncode)
{
    return VZRequestAddress::requestUrl(address, percentEncode);
}

// ---- helpers shared by the operation files ----------------------------------------------------

Q_LOGGING_CATEGORY(lcVZEngine, "kestrelle.engine", QtInfoMsg)

namespace VZEngine {

QString fillAt(const QString& tmpl, const QString& value)
{
    return VZTemplate::fill(tmpl, QStringLiteral("@"), value);
}

std::shared_ptr<VZListModel> newTitle(const VZConfig& config)
{
    auto title = std::make_shared<VZListModel>();
    title->vzclassId = config.vzconfigId;
    title->type = config.vzconfigType;
    title->vzconfigName = config.vzconfigName;
    return title;
}

// The literal texts "null" and "(null)" count as missing, like an empty string. Whitespace-only
// text still passes; isBlank is the test for that.
bool isUsableText(const QString& text)
{
    return !text.isEmpty() && text != u"null" && text != u"(null)";
}

bool isUsableText(const QJsonValue& value)
{
    return value.isString() && isUsableText(value.toString());
}

bool isBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

QString jsonText(const QJsonValue& value)
{
    // Strings come back as written and numbers through jsonDescription; booleans, arrays, objects
    // and null give a null QString.
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return VZRuleEvaluator::jsonDescription(value);
    return QString();
}

QJsonValue jsonValue(const QJsonValue& object, const QString& key)
{
    // Only a null key gives Undefined; an empty but non-null key is still looked up.
    if (!object.isObject() || key.isNull())
        return QJsonValue(QJsonValue::Undefined);
    return object.toObject().value(key);
}

QJsonValue parseAnswerJson(const QByteArray& data, bool cut, const QString& begin, const QString& end)
{
    if (!cut)
        return VZRuleEvaluator::parseJson(data);
    return VZRuleEvaluator::parseJsonFragment(VZCommon::VZ_Class_CutVZ_Class_ResponseData(data, begin, end));
}

QJsonValue parseDetailJson(const QByteArray& data, const VZDetailChaptersParser& parser)
{
    // A cut is made when either marker is non-null, so an empty but non-null marker still counts.
    const bool cut = !parser.vzdataCut_Begin.isNull() || !parser.vzdataCut_End.isNull();
    return parseAnswerJson(data, cut, parser.vzdataCut_Begin, parser.vzdataCut_End);
}

qint64 integerOf(const QJsonValue& value)
{
    if (value.isDouble()) {
        // A fraction is cut off (1700000000.5 is 1700000000 seconds); out of range saturates.
        const double number = value.toDouble();
        if (std::isnan(number))
            return 0;
        // 9.2e18 sits just under 2^63 (about 9.22e18), so qint64(number) below stays in range.
        // toInteger returns a whole number as it is and otherwise the truncated default.
        if (number >= 9.2e18)
            return std::numeric_limits<qint64>::max();
        if (number <= -9.2e18)
            return std::numeric_limits<qint64>::min();
        return value.toInteger(qint64(number));
    }
    // Anything other than a number goes through its text: strings are parsed by integerValue, and
    // other kinds give null text.
    return VZRuleEvaluator::integerValue(jsonText(value));
}

// "1700000000" (spaces trimmed) is formatted as seconds. " 3 days" is not all digits and comes
// back untrimmed as written, while "null" gives an empty string. Booleans and other kinds keep
// seconds at 0 and give an empty string.
QString postUpdateOf(const QJsonValue& value)
{
    qint64 seconds = 0;
    if (value.isDouble()) {
        seconds = integerOf(value);
    } else if (value.isString()) {
        const QString text = value.toString().trimmed();
        const bool digits = !text.isEmpty()
            && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        if (!digits)
            return isUsableText(value) ? value.toString() : QString();
        seconds = VZRuleEvaluator::integerValue(text);
    }
    // Zero, a negative time or one past what a date holds is no time at all.
    const QString formatted = seconds > 0 ? VZCommon::VZ_Class_ConfigTimeyyMMddHHmm(seconds) : QString();
    return formatted.isEmpty() ? QString() : formatted;
}

// Unlike postUpdateOf, any string comes back as written, even an empty one or "null". Only numbers
// are formatted, and anything else gives the fixed fallback text.
QString getUpdateOf(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    const qint64 seconds = value.isDouble() ? integerOf(value) : 0;
    const QString formatted = seconds > 0 ? VZCommon::VZ_Class_ConfigTimeyyMMddHHmm(seconds) : QString();
    return formatted.isEmpty() ? QStringLiteral("未知") : formatted;
}

void deliver(std::function<void()> work)
{
    // Posts the work to the main thread and returns at once, without waiting for it to run.
    KSDispatch::mainAsync(std::move(work));
}

}
