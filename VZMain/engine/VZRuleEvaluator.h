#pragma once

#include "engine/VZHtmlDocument.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <vector>

// The one interpretation of a source's rule strings (see VZRuleSet for the grammar), as one-shot
// evaluations, plus the list-rule split, the JSON key-path walks and answer preparation.
// Parsers that evaluate many rules over one page use a VZRuleSet directly, which compiles each
// rule once; the values are the same.
class VZRuleEvaluator {
public:
    // Value of a rule on a whole page (context: the root element); never null.
    static QString xpathStr(const QString& xpathStr, VZHtmlDocument* document, const QString& dataStr);
    // Value of a rule on one element of a page; dataStr is the whole page's text; never null.
    static QString xpathStr(const QString& xpathStr, const VZHtmlNode& element, const QString& dataStr);

    // Items of a list rule; with splitAtDollar, alternatives joined by "$" are taken in turn.
    static std::vector<VZHtmlNode> listItems(
        const QString& listRule, VZHtmlDocument* document, bool splitAtDollar);

    // Key-path walk: through an array by its FIRST element, through an object by the key; any
    // other value stays as it is. A missing key gives Undefined, which then stays Undefined.
    static QJsonValue walkKeyPath(const QJsonValue& root, const QStringList& keyPath);
    // Item key list: the item's own value for the LAST key (earlier keys have no effect); the
    // item itself for an empty list; Undefined when the item is not an object or lacks the key.
    static QJsonValue itemRecord(const QJsonValue& item, const QStringList& itemKeys);

    // A prepared HTML answer: the decoded text cut between the parser's markers (null when
    // there is none), and its parsed document (null when there is no text or no document).
    struct HtmlPage {
        QString text;
        std::shared_ptr<VZHtmlDocument> document;
    };
    // HTML answer: decoded (UTF-8, GB18030, repaired UTF-8), cut between the markers, parsed.
    static HtmlPage prepareHtml(const QByteArray& answer, const QString& beginStr, const QString& endStr);
    template <class Parser> static HtmlPage prepareHtml(const QByteArray& answer, const Parser& parser)
    {
        return prepareHtml(answer, parser.vzdataCut_Begin, parser.vzdataCut_End);
    }
    // JSON answer: with a marker (even an empty one) the bytes are read as UTF-8, cut and parsed
    // as a fragment; without one (both null) the bytes are parsed as they are. Undefined when
    // nothing parses.
    static QJsonValue prepareJson(const QByteArray& answer, const QString& beginStr, const QString& endStr);
    template <class Parser> static QJsonValue prepareJson(const QByteArray& answer, const Parser& parser)
    {
        return prepareJson(answer, parser.vzdataCut_Begin, parser.vzdataCut_End);
    }
    // HTML answer preparation from already decoded and cut text: null text gives no document.
    static std::shared_ptr<VZHtmlDocument> parseHtml(const QString& cutText);
    // JSON answer without markers: the top level must be an array or an object. Undefined when
    // the bytes do not parse.
    static QJsonValue parseJson(const QByteArray& bytes);
    // JSON answer cut between markers: any top-level value is accepted ("12", "\"x\"" too).
    static QJsonValue parseJsonFragment(const QString& text);

    // Integer value of a text: leading white space skipped, an optional sign, then the decimal
    // digits at the start; 0 when there are none. Saturates instead of overflowing.
    static qint64 integerValue(QStringView text);
    // The "%@" form of a JSON value: a text unchanged, a number in decimal, true/false as 1/0,
    // an absent value "(null)", JSON null "<null>", arrays and objects as compact JSON.
    static QString jsonDescription(const QJsonValue& value);
};
