#pragma once

#include <QList>
#include <QString>

#include <utility>

// Address templates ("@" for a page number or a value, "$" for a date, "#" for a page...).
// Every placeholder is filled in one left-to-right pass: a value put in is never scanned again,
// so a keyword "C#" stays "C#" even when "#" is another placeholder of the same template.
class VZTemplate {
public:
    using Values = QList<std::pair<QString, QString>>; // placeholder, value

    // Null template: null. Where placeholders overlap, the longest one at a position wins; an
    // empty placeholder is ignored; a null value fills in as the empty text.
    static QString fill(const QString& tmpl, const Values& values);
    static QString fill(const QString& tmpl, const QString& placeholder, const QString& value);
};
