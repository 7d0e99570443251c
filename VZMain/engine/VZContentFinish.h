#pragma once

#include <QMap>
#include <QString>

#include <functional>

// The small rules every image-list recipe applies to the addresses it produces. Each recipe
// chooses its own selection and order; the replacement map and the cut rule always come last.
namespace VZContentFinish {

// Removes every backslash, double quote, "[" and "]".
QString removeCharacters(const QString& address);
QString removeBackslashes(const QString& address);
QString removeQuotesAndBrackets(const QString& address);
// Removes every "amp;", so a left-over "&amp;" becomes "&".
QString removeEntityRemainder(const QString& address);

// Evaluates a document rule on the page the address came from.
using RuleValue = std::function<QString(const QString& rule)>;

// Applies only when prefix is not empty and the address does not begin with "http". A prefix
// "head&&rule" puts head and the rule's value in front; with numberForm the value is written
// as a number of at least two digits. Any other prefix is put in front as it is.
QString applyPrefix(
    const QString& address, const QString& prefix, const RuleValue& evaluate, bool numberForm = false);
// Appends a non-empty suffix.
QString applySuffix(const QString& address, const QString& suffix);
// Replaces every occurrence of each key by its value, key after key in the map's order.
QString applyReplacements(const QString& address, const QMap<QString, QString>& replacements);
// Splits at every cutStr and keeps the piece at cutIndex when there is one.
QString applyCut(const QString& address, const QString& cutStr, qint64 cutIndex);

// Strict RFC 4648 Base64 (no white space, padded) read as UTF-8; null when either fails.
QString decodeBase64Text(const QString& text);

}
