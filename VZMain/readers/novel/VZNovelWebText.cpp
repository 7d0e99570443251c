/*
 * Turns a script answer into chapter text. Only a string answer goes on: it is cut between the
 * parser's marks and passed through the content rule. A null at either step becomes an empty
 * string, so only an answer that is not text returns null.
 */
#include "readers/novel/VZNovelWebText.h"

#include "data/VZCommon.h"
#include "engine/VZNovelText.h"
#include "records/VZContentParser.h"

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
    const QString text = VZNovelText::textOfCutHtml(cut, parser.vzContent);
    return text.isNull() ? QStringLiteral("") : text;
}

}
