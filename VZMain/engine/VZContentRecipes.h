#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>

struct VZContentColumn;
class VZHtmlDocument;

// Turns a chapter page into its ordered list of content addresses by the content rules: the JSON
// lists and the numbered recipes for HTML answers. Pure functions: any thread.
class VZContentRecipes {
public:
    // Upper bound on the addresses one recipe generates from numbers a page supplies (a count,
    // a first and a last number), so a page claiming 999999999 images cannot hang the loop.
    static constexpr qint64 kMaxGeneratedImages = 5000;
    // Upper bound on the characters of one list, whatever its recipe: a long address template
    // repeated thousands of times would otherwise take gigabytes. Real lists are far below it.
    static constexpr qint64 kMaxListCharacters = 4 * 1024 * 1024;

    // A whole answer: JSON or HTML by the column, prepared and cut by its rules.
    static QStringList parseAnswer(const QByteArray& data, const VZContentColumn& column, bool isPost);
    // The JSON road: the key path's array, one address per element.
    static QStringList fromJson(const QJsonValue& root, const VZContentColumn& column);
    // The HTML road: the recipe of the column's vzparserType over a parsed page.
    static QStringList fromHtml(
        VZHtmlDocument* document, const QString& pageText, const VZContentColumn& column, bool isPost);
};
