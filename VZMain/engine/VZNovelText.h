#pragma once

#include <QByteArray>
#include <QString>

struct VZContentColumn;

// A novel chapter's text out of its page: line-break tags become line breaks, runs of empty
// lines shrink, the rest becomes plain text with its line feeds kept. Pure: any thread.
class VZNovelText {
public:
    // Stands for a line break while the page passes the rule evaluator, whose plain-text
    // conversion would fold real line feeds into spaces.
    static const QString kLineBreakMarker;

    // The chapter text of an answer by the column's rules; null when the answer gives no text
    // (cut found nothing, JSON that does not parse, a missing value, bad Base64).
    static QString parseAnswer(const QByteArray& data, const VZContentColumn& column);
    // The chapter text of HTML already cut between the rule's marks: line-break tags and line
    // feeds kept through the parse, the content rule applied, then finished as parseAnswer does.
    static QString textOfCutHtml(QString cut, const QString& contentRule);
    // Each replacement made once over the whole text: four line feeds by one, then three by one,
    // then two by one.
    static QString collapseLineFeeds(const QString& text);
};
