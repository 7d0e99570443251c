#include "VZContentFinish.h"

#include <QStringList>

#include <limits>

namespace VZContentFinish {

bool isUsableText(const QString& text)
{
    return !text.isEmpty() && text != u"null" && text != u"(null)";
}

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
    const QStringList pieces = prefix.split(QStringLiteral("&&"));
    const QString head = pieces.value(0);
    QString value = evaluate ? evaluate(pieces.value(1)) : QString();
    if (numberForm)
        value = QString::asprintf("%.2lld", static_cast<long long>(integerValue(value)));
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
    if (!isUsableText(cutStr) || !isUsableText(address))
        return address;
    const QStringList pieces = address.split(cutStr);
    if (cutIndex < 0 || cutIndex >= pieces.size())
        return address;
    return pieces.at(cutIndex);
}

qint64 integerValue(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == u'-' || text.at(i) == u'+')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    qint64 value = 0;
    for (; i < n && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        const int digit = text.at(i).unicode() - u'0';
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

}
