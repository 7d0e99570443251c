/*
 * Small string steps that the content recipes chain over each image address: character stripping,
 * prefix and suffix, map replacements, cut, and strict Base64 decoding. Each function works on a
 * copy of its input and keeps no state, so the steps compose in whatever order a recipe chooses.
 */
#include "engine/VZContentFinish.h"

#include "engine/VZNetWork_Private.h"
#include "engine/VZRuleEvaluator.h"

#include <QStringDecoder>
#include <QStringList>

namespace VZContentFinish {

QString removeBackslashes(const QString& address)
{
    QString s = address;
    return s.remove(QLatin1Char('\\'));
}

QString removeQuotesAndBrackets(const QString& address)
{
    QString s = address;
    s.remove(QLatin1Char('"'));
    s.remove(QLatin1Char('['));
    s.remove(QLatin1Char(']'));
    return s;
}

QString removeCharacters(const QString& address)
{
    return removeQuotesAndBrackets(removeBackslashes(address));
}

QString removeEntityRemainder(const QString& address)
{
    QString s = address;
    return s.remove(QStringLiteral("amp;"));
}

QString applyPrefix(const QString& address, const QString& prefix, const RuleValue& evaluate, bool numberForm)
{
    if (prefix.isEmpty() || address.startsWith(QLatin1String("http")))
        return address;
    const qsizetype mark = prefix.indexOf(QLatin1String("&&"));
    if (mark < 0)
        return prefix + address;
    // Only the first two pieces count. For "img/&&//title", head is "img/" and the rule "//title"
    // is evaluated on the page. Text after a second "&&" is dropped.
    const QStringList pieces = prefix.split(QStringLiteral("&&"));
    const QString head = pieces.value(0);
    QString value = evaluate ? evaluate(pieces.value(1)) : QString();
    // Precision 2 pads with zeros only: 5 becomes "05", while 123 stays "123".
    if (numberForm)
        value = QString::asprintf("%.2lld", static_cast<long long>(VZRuleEvaluator::integerValue(value)));
    return head + value + address;
}

QString applySuffix(const QString& address, const QString& suffix)
{
    if (suffix.isEmpty())
        return address;
    return address + suffix;
}

QString applyReplacements(const QString& address, const QMap<QString, QString>& replacements)
{
    QString s = address;
    for (auto it = replacements.constBegin(); it != replacements.constEnd(); ++it) {
        if (!it.key().isEmpty())
            s.replace(it.key(), it.value());
    }
    return s;
}

QString applyCut(const QString& address, const QString& cutStr, qint64 cutIndex)
{
    if (!VZEngine::isUsableText(cutStr) || !VZEngine::isUsableText(address))
        return address;
    const QStringList pieces = address.split(cutStr);
    // A negative index, or one past the last piece, keeps the address whole. Cutting "a?b" at "?"
    // with index 2 returns "a?b".
    if (cutIndex < 0 || cutIndex >= pieces.size())
        return address;
    return pieces.at(cutIndex);
}

QString decodeBase64Text(const QString& text)
{
    const QByteArray ascii = text.toLatin1();
    // A length that is not a multiple of 4 means the padding is missing, so "QQ" is refused while
    // "QQ==" is accepted.
    if (ascii.size() % 4 != 0 || ascii.size() != text.size())
        return {};
    const auto decoded = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString result = utf8.decode(*decoded);
    if (utf8.hasError())
        return {};
    // A successful decode of empty input may come back null. It is made empty so that null is left
    // to mean failure only.
    return result.isNull() ? QStringLiteral("") : result;
}

}
