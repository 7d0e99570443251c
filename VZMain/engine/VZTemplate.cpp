/*
 * Fills placeholders in one left-to-right scan: at each position the longest placeholder starting
 * there is replaced, else the scan moves one character. Untouched text is copied in runs, and
 * appended values are never rescanned.
 */
#include "engine/VZTemplate.h"

QString VZTemplate::fill(const QString& tmpl, const Values& values)
{
    if (tmpl.isNull())
        return QString();
    QString out;
    out.reserve(tmpl.size());
    const qsizetype n = tmpl.size();
    qsizetype copied = 0;
    qsizetype i = 0;
    while (i < n) {
        const std::pair<QString, QString>* best = nullptr;
        for (const auto& entry : values) {
            const QString& placeholder = entry.first;
            // With "#" and "##" both present, "##1" matches "##"; among equal lengths the earliest
            // entry wins.
            if (placeholder.isEmpty() || (best && best->first.size() >= placeholder.size()))
                continue;
            if (QStringView(tmpl).mid(i).startsWith(placeholder))
                best = &entry;
        }
        if (!best) {
            ++i;
            continue;
        }
        out.append(QStringView(tmpl).mid(copied, i - copied));
        out.append(best->second);
        i += best->first.size();
        copied = i;
    }
    out.append(QStringView(tmpl).mid(copied));
    // Keeps an empty template non-null; only a null template gives null.
    if (out.isNull())
        out = QStringLiteral("");
    return out;
}

QString VZTemplate::fill(const QString& tmpl, const QString& placeholder, const QString& value)
{
    return fill(tmpl, Values { { placeholder, value } });
}
