#pragma once

// Helpers shared by the engine's operation files; not part of the engine's interface.

#include "engine/VZEngineLog.h"
#include "engine/VZNetWork.h"

#include <QJsonValue>
#include <QString>

struct VZDetailChaptersParser;

namespace VZEngine {

// A usable text: not nil, not empty, and neither "null" nor "(null)".
bool isUsableText(const QString& text);
// A usable JSON value: a string that is a usable text.
bool isUsableText(const QJsonValue& value);
// Blank: nil, or nothing but white space and line breaks.
bool isBlank(const QString& text);

// A JSON field of a text kind: a string as it is, a number in decimal, anything else nil.
QString jsonText(const QJsonValue& value);
// The value under key of a JSON object; Undefined for anything else or a nil key.
QJsonValue jsonValue(const QJsonValue& object, const QString& key);

// JSON answer preparation: with cut marks, the bytes are cut as UTF-8 text and parsed allowing a
// top-level fragment; without, parsed as they are. Undefined when nothing parses.
QJsonValue parseAnswerJson(const QByteArray& data, bool cut, const QString& begin, const QString& end);

// JSON answer of the detail column, prepared with the detail rules' cut marks.
QJsonValue parseDetailJson(const QByteArray& data, const VZDetailChaptersParser& parser);
// Whole-number value of a JSON number, or of a text by its leading digits; 0 for anything else.
qint64 integerOf(const QJsonValue& value);
// The update text of a POST JSON title: seconds since 1970 (a number, or a text of digits only)
// formatted "yyyy-MM-dd HH:mm"; any other usable text as it is; null for anything else, so a
// missing or unreadable value never shows as 1 January 1970.
QString postUpdateOf(const QJsonValue& value);
// The update text of a GET JSON title: a text as it is; a number of seconds since 1970 formatted
// "yyyy-MM-dd HH:mm"; "未知" for no value or no time, never 1 January 1970.
QString getUpdateOf(const QJsonValue& value);

// Work that reaches a screen always arrives on the main queue.
void deliver(std::function<void()> work);

// A template with "@" standing for value, filled in one pass.
QString fillAt(const QString& tmpl, const QString& value);
// A title record that belongs to the given source.
std::shared_ptr<VZListModel> newTitle(const VZConfig& config);

}
