/*
 * Evaluates a source's rule strings one at a time by building a throwaway VZRuleSet for each call,
 * so nothing is compiled or memoised across calls. It also prepares fetched answers for those
 * rules. An HTML answer is decoded, cut between markers and parsed into a document. A JSON answer
 * is parsed whole or, when markers are given, cut and parsed as a single fragment. The JSON
 * helpers then walk key paths into the parsed value and render values as text, and integerValue
 * reads the numeric suffixes of rules.
 */
#include "engine/VZRuleEvaluator.h"

#include "data/VZCommon.h"
#include "engine/VZRuleSet.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

QString VZRuleEvaluator::xpathStr(const QString& xpathStr, VZHtmlDocument* document, const QString& dataStr)
{
    // A fresh rule set means a full budget and an empty memo, so a one-shot evaluation never
    // inherits a spent budget from earlier pages.
    VZRuleSet rules;
    return rules.evaluate(xpathStr, document, dataStr);
}

QString VZRuleEvaluator::xpathStr(const QString& xpathStr, const VZHtmlNode& element, const QString& dataStr)
{
    VZRuleSet rules;
    return rules.evaluate(xpathStr, element, dataStr);
}

std::vector<VZHtmlNode> VZRuleEvaluator::listItems(
    const QString& listRule, VZHtmlDocument* document, bool splitAtDollar)
{
    VZRuleSet rules;
    return rules.listItems(listRule, document, splitAtDollar);
}

QJsonValue VZRuleEvaluator::walkKeyPath(const QJsonValue& root, const QStringList& keyPath)
{
    QJsonValue current = root;
    // Example: root {"a":[{"b":1},{"b":2}]} with path a,b: "a" gives the array, then "b" is read
    // from its first element, giving 1; the second element is never looked at. A string or number
    // reached early is returned unchanged for the remaining keys.
    for (const QString& key : keyPath) {
        if (current.isArray()) {
            const QJsonArray array = current.toArray();
            // An empty array, or one whose first element is not an object, ends in Undefined;
            // Undefined is neither array nor object, so the later keys leave it as it is.
            current = array.isEmpty() || !array.first().isObject() ? QJsonValue(QJsonValue::Undefined)
                                                                   : array.first().toObject().value(key);
        } else if (current.isObject()) {
            current = current.toObject().value(key);
        }
    }
    return current;
}

QJsonValue VZRuleEvaluator::itemRecord(const QJsonValue& item, const QStringList& itemKeys)
{
    if (itemKeys.isEmpty())
        return item;
    if (!item.isObject())
        return QJsonValue(QJsonValue::Undefined);
    // Only the last key is read: keys a,b on {"b":5} give 5, while {"a":{"b":5}} gives Undefined
    // because "b" is absent at the top level.
    return item.toObject().value(itemKeys.last());
}

VZRuleEvaluator::HtmlPage VZRuleEvaluator::prepareHtml(
    const QByteArray& answer, const QString& beginStr, const QString& endStr)
{
    HtmlPage page;
    // Decoding comes first so the markers are matched in text, not bytes; the cut text is kept
    // with its document as the page text for later rule evaluation.
    page.text = VZCommon::VZ_Class_CutResponseStr(
        VZCommon::VZ_Class_EncodeResponseObject(answer), beginStr, endStr);
    page.document = VZHtmlDocument::parse(page.text);
    return page;
}

QJsonValue VZRuleEvaluator::prepareJson(
    const QByteArray& answer, const QString& beginStr, const QString& endStr)
{
    // Only two null markers skip cutting; an empty marker still goes through the UTF-8 cut, so
    // bytes that are not valid UTF-8 give a null text and then Undefined.
    if (beginStr.isNull() && endStr.isNull())
        return parseJson(answer);
    return parseJsonFragment(VZCommon::VZ_Class_CutVZ_Class_ResponseData(answer, beginStr, endStr));
}

std::shared_ptr<VZHtmlDocument> VZRuleEvaluator::parseHtml(const QString& cutText)
{
    return VZHtmlDocument::parse(cutText);
}

QJsonValue VZRuleEvaluator::parseJson(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return QJsonValue(QJsonValue::Undefined);
    if (document.isArray())
        return document.array();
    if (document.isObject())
        return document.object();
    return QJsonValue(QJsonValue::Undefined);
}

QJsonValue VZRuleEvaluator::parseJsonFragment(const QString& text)
{
    if (text.isNull())
        return QJsonValue(QJsonValue::Undefined);
    // Qt only takes arrays and objects at the top: wrap, and insist on exactly one element.
    const QJsonValue wrapped = parseJson(QByteArray("[") + text.toUtf8() + QByteArray("]"));
    // Example: text 12 becomes [12], one element, and yields 12; text 1,2 becomes [1,2], two
    // elements, and yields Undefined, as does an empty text, which becomes [].
    if (!wrapped.isArray() || wrapped.toArray().size() != 1)
        return QJsonValue(QJsonValue::Undefined);
    return wrapped.toArray().first();
}

qint64 VZRuleEvaluator::integerValue(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    // A lone sign with no digits after it gives 0, as does text such as "abc"; "  -7x" gives -7.
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    qint64 value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        const int digit = text[i].unicode() - '0';
        // The test comes before multiplying: with value at most (max - digit) / 10, value * 10 +
        // digit cannot pass the maximum. On overflow the result is the maximum, or the minimum for
        // a minus sign.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

QString VZRuleEvaluator::jsonDescription(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Whole numbers print as plain integer digits, never in exponent form; 2.5 fails this
        // comparison and takes the shortest form that reads back as the same double.
        if (d == double(value.toInteger()))
            return QString::number(value.toInteger());
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QJsonValue::Null:
        return QStringLiteral("<null>");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("(null)");
}
