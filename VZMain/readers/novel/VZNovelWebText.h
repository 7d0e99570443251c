#pragma once

#include <QString>
#include <QVariant>

struct VZContentParser;

// The chapter text out of what a source's script answered in the hidden page: cut between the
// marks, line-break tags kept through the HTML parse, the content rule applied, runs of line
// breaks shrunk, the rest made plain text. Pure: any thread.
namespace VZNovelWebText {

// Null when there is no text to take (no result, a script error, an answer that is not text).
QString extract(const QVariant& scriptResult, const VZContentParser& parser);

}
