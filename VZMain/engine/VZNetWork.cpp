#include "engine/VZNetWork.h"
#include "engine/VZNetWork_Private.h"

#include "app/KSDispatch.h"
#include "engine/VZRuleEvaluator.h"
#include "engine/VZTemplate.h"
#include "foundation/data/VZCommon.h"
#include "foundation/records/VZConfig.h"
#include "foundation/records/VZDetailChaptersParser.h"
#include "foundation/records/VZListModel.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QThread>

#include <algorithm>

void VZChapterLists::reverse()
{
    if (isRoutes)
        std::reverse(routes.begin(), routes.end());
    else
        std::reverse(chapters.begin(), chapters.end());
}

VZNetWork::VZNetWork() = default;

VZNetWork* VZNetWork::VZ_Class_DefaultNetWork()
{
    static VZNetWork* const engine = [] {
        auto* made = new VZNetWork;
        // Made wherever it is first asked for, it still lives on the GUI thread.
        if (QCoreApplication* app = QCoreApplication::instance(); app && made->thread() != app->thread())
            made->moveToThread(app->thread());
        return made;
    }();
    return engine;
}

QStringList VZNetWork::pageSessionContentTypes()
{
    return { QStringLiteral("application/json"), QStringLiteral("text/json"),
        QStringLiteral("text/javascript"), QStringLiteral("text/html"), QStringLiteral("text/plain") };
}

VZHTTPSession* VZNetWork::vzsessionManger()
{
    std::call_once(
        m_pageOnce, [this] { m_page = std::make_unique<VZHTTPSession>(pageSessionContentTypes()); });
    return m_page.get();
}

VZHTTPSession* VZNetWork::vzBooksessionManger()
{
    std::call_once(m_textOnce, [this] { m_text = std::make_unique<VZHTTPSession>(QStringList()); });
    return m_text.get();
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
    return QString::fromLatin1(address.toUtf8().toPercentEncoding("!$&'()*+,;=:@/?", QByteArray(), '%'));
}

QUrl VZNetWork::VZ_Class_RequestUrl(const QString& address, bool percentEncode)
{
    if (percentEncode)
        return QUrl::fromEncoded(VZ_Class_PercentEncodeQuery(address).toLatin1(), QUrl::StrictMode);
    return QUrl::fromEncoded(address.toUtf8(), QUrl::TolerantMode);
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
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return VZRuleEvaluator::jsonDescription(value);
    return QString();
}

QJsonValue jsonValue(const QJsonValue& object, const QString& key)
{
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
    const bool cut = !parser.vzdataCut_Begin.isNull() || !parser.vzdataCut_End.isNull();
    return parseAnswerJson(data, cut, parser.vzdataCut_Begin, parser.vzdataCut_End);
}

qint64 integerOf(const QJsonValue& value)
{
    if (value.isDouble())
        return value.toInteger(qint64(value.toDouble()));
    return VZRuleEvaluator::integerValue(jsonText(value));
}

void deliver(std::function<void()> work)
{
    KSDispatch::mainAsync(std::move(work));
}

}
