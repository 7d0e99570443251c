/*
 * Turns a novel chapter's answer into text. HTML answers are cut between the parser's marks, with
 * line-break tags replaced by a marker while the content rule runs and then restored. JSON answers
 * are walked to a string and Base64-decoded when the parser type asks for it. Both roads end in
 * finished(), which collapses line feeds before converting HTML to plain text with line breaks
 * kept.
 */
#include "engine/VZNovelText.h"

#include "data/VZCommon.h"
#include "engine/VZContentFinish.h"
#include "engine/VZHTMLText.h"
#include "engine/VZRuleEvaluator.h"
#include "records/VZConfig.h"

#include <QJsonValue>

const QString VZNovelText::kLineBreakMarker = QStringLiteral("[这里是换行]");

QString VZNovelText::collapseLineFeeds(const QString& text)
{
    QString s = text;
    // The longest run goes first. Five line feeds become two after this step and one after the
    // last step; seven become four, then two, then one.
    s.replace(QStringLiteral("\n\n\n\n"), QStringLiteral("\n"));
    s.replace(QStringLiteral("\n\n\n"), QStringLiteral("\n"));
    s.replace(QStringLiteral("\n\n"), QStringLiteral("\n"));
    return s;
}

namespace {

QString finished(const QString& text)
{
    return VZHTMLText::VZStringByHTMLToPslainTextNoReplaceHuanhang(VZNovelText::collapseLineFeeds(text));
}

QString htmlText(const QByteArray& data, const VZContentColumn& column)
{
    const VZContentParser& parser = *column.vzparser;
    QString page = VZCommon::VZ_Class_EncodeResponseObject(data);
    // A null decoding is treated as an empty page, so the steps below always have a text.
    if (page.isNull())
        page = QStringLiteral("");
    // Columns marked vznoRequest_Yes take the whole page as the text, with carriage returns
    // removed, and skip both the cut and the rule.
    if (column.vznoRequest_Yes)
        return finished(page.remove(QLatin1Char('\r')));
    QString cut = VZCommon::VZ_Class_CutResponseStr(page, parser.vzdataCut_Begin, parser.vzdataCut_End);
    // A cut that finds nothing gives null, meaning the answer has no text.
    if (cut.isNull())
        return {};
    return VZNovelText::textOfCutHtml(cut, parser.vzContent);
}

QString jsonText(const QByteArray& data, const VZContentColumn& column)
{
    const VZContentParser& parser = *column.vzparser;
    const QJsonValue root = VZRuleEvaluator::prepareJson(data, parser);
    const QJsonValue value = VZRuleEvaluator::walkKeyPath(root, column.vzresponNodeUrlArr);
    // A missing value gives null, while a value that is present but not a string gives the empty
    // text.
    if (value.isUndefined())
        return {};
    if (!value.isString())
        return QStringLiteral("");
    QString text = value.toString();
    // Parser type 1 carries Base64 text; a failed decoding gives null.
    if (parser.vzparserType == 1) {
        text = VZContentFinish::decodeBase64Text(text);
        if (text.isNull())
            return {};
    }
    if (text.isNull())
        text = QStringLiteral("");
    return finished(text);
}

}

QString VZNovelText::textOfCutHtml(QString cut, const QString& contentRule)
{
    const QString& marker = kLineBreakMarker;
    // Carriage returns go first so that "\r\n" becomes a single marker rather than two line
    // breaks.
    cut.remove(QLatin1Char('\r'));
    cut.replace(QLatin1Char('\n'), marker);
    // Only these exact lowercase spellings become markers; "<BR>" or "<br >" reach the parser
    // unchanged.
    for (const char* tag : { "<br />", "<br/>", "<br>", "</p>" })
        cut.replace(QLatin1String(tag), marker);
    const auto document = VZRuleEvaluator::parseHtml(cut);
    QString value = VZRuleEvaluator::xpathStr(contentRule, document.get(), cut);
    // Markers go back to real line feeds only after the rule's plain-text conversion, which would
    // otherwise have folded them.
    value.replace(marker, QStringLiteral("\n"));
    return finished(value);
}

QString VZNovelText::parseAnswer(const QByteArray& data, const VZContentColumn& column)
{
    return column.vzresponHtml_Yes ? htmlText(data, column) : jsonText(data, column);
}
