#include "readers/novel/VZNovelWebText.h"

#include "engine/VZHTMLText.h"
#include "engine/VZNovelText.h"
#include "engine/VZRuleEvaluator.h"
#include "foundation/data/VZCommon.h"
#include "foundation/records/VZContentParser.h"

namespace VZNovelWebText {

QString extract(const QVariant& scriptResult, const VZContentParser& parser)
{
    // Numbers, lists and objects are no chapter text.
    if (!scriptResult.isValid() || scriptResult.isNull() || scriptResult.typeId() != QMetaType::QString)
        return {};
    QString cut = VZCommon::VZ_Class_CutResponseStr(
        scriptResult.toString(), parser.vzdataCut_Begin, parser.vzdataCut_End);
    if (cut.isNull())
        cut = QStringLiteral("");
    const QString& marker = VZNovelText::kLineBreakMarker;
    cut.remove(QLatin1Char('\r'));
    cut.replace(QLatin1Char('\n'), marker);
    for (const char* tag : { "<br />", "<br/>", "<br>", "</p>" })
        cut.replace(QLatin1String(tag), marker);
    const auto document = VZRuleEvaluator::parseHtml(cut);
    QString value = VZRuleEvaluator::xpathStr(parser.vzContent, document.get(), cut);
    if (value.isNull())
        value = QStringLiteral("");
    value.replace(marker, QStringLiteral("\n"));
    return VZHTMLText::VZStringByHTMLToPslainTextNoReplaceHuanhang(VZNovelText::collapseLineFeeds(value));
}

}
