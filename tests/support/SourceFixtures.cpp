/*
 * Makes source files for tests by enciphering a JSON object or raw JSON bytes through the
 * application's own file code and writing the result into a folder. It also builds raw JSON text
 * of a chosen size and shape, and reads site sources with the fixture server's base address filled
 * in.
 */
#include "SourceFixtures.h"

#include "FixtureServer.h"

#include "data/VZSourceFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace fixture {

QByteArray sourceFileText(const QJsonObject& json, const QString& password)
{
    return VZSourceFile::encodeObject(json, password);
}

QString writeSourceFile(
    const QString& folder, const QString& fileName, const QJsonObject& json, const QString& password)
{
    // A folder that cannot be made, a file that cannot be opened and a short write all give an
    // empty path.
    if (!QDir().mkpath(folder))
        return QString();
    const QString path = QDir(folder).filePath(fileName);
    QFile file(path);
    const QByteArray text = sourceFileText(json, password);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        return QString();
    return path;
}

QByteArray bulkySourceJson(qint64 id, const QString& name, const SourceBulk& bulk)
{
    QByteArray categories;
    for (int i = 0; i < bulk.categories; ++i) {
        // categories 2, valuesPerCategory 3 and categoryNameLength 4 give
        // {"vzname_Str":"cccc","k1":0,"k2":0},{"k1":0,"k2":0}; keys count from 1, so the name
        // takes a value's place.
        categories += i ? ",{" : "{";
        if (i == 0 && bulk.categoryNameLength > 0)
            categories += "\"vzname_Str\":\"" + QByteArray(bulk.categoryNameLength, 'c') + "\"";
        // Keys the record does not know: values, and nothing more.
        for (int v = 1; v < bulk.valuesPerCategory; ++v)
            categories += QByteArray(v == 1 && !(i == 0 && bulk.categoryNameLength > 0) ? "" : ",") + "\"k"
                + QByteArray::number(v) + "\":0";
        categories += "}";
    }
    QByteArray rules;
    // Rules the record knows first, then keys it passes over.
    const QList<QByteArray> known { "vzlist_Str", "vzname_Str", "vzauthor_Str", "vzstate_Str" };
    // A ruleBytes of 1,200,000 gives 524288, 524288 and 151424 characters under vzlist_Str,
    // vzname_Str and vzauthor_Str; a fifth chunk would go under "vzrule4". Zero leaves the parser
    // object empty.
    qsizetype left = bulk.ruleBytes;
    for (int k = 0; left > 0; ++k) {
        const qsizetype length = std::min<qsizetype>(left, 512 * 1024);
        const QByteArray key = k < known.size() ? known.at(k) : "vzrule" + QByteArray::number(k);
        rules += QByteArray(rules.isEmpty() ? "\"" : ",\"") + key + "\":\"" + QByteArray(length, 'r') + "\"";
        left -= length;
    }
    // The name passes through a one-element JSON array so that it is quoted and escaped; cutting
    // off the brackets turns ["a\"b"] into "a\"b".
    return "{\"vzconfigId\":" + QByteArray::number(id) + ",\"vzconfigName\":"
        + QJsonDocument(QJsonArray { name }).toJson(QJsonDocument::Compact).sliced(1).chopped(1)
        + ",\"vzclass_Column\":{\"vzurl_Arr\":[" + categories + "],\"vzparser\":{" + rules
        + "}},\"vzsearch_Column\":{\"vzparser\":{\"vzlist_Str\":\"" + QByteArray(bulk.longText, 'x')
        + "\"}}}";
}

QString writeSourceJson(const QString& folder, const QString& fileName, const QByteArray& json)
{
    if (!QDir().mkpath(folder))
        return QString();
    const QString path = QDir(folder).filePath(fileName);
    QFile file(path);
    // Enciphers the bytes exactly as given, with no QJsonObject in between as in writeSourceFile.
    const QByteArray text = VZSourceFile::encipher(json);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        return QString();
    return path;
}

QJsonObject siteSourceJson(const QString& path, const QString& base)
{
    QFile file(Server::sitesDir() + QLatin1Char('/') + path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray json = file.readAll();
    // Replaced in the raw text before parsing, so base lands unescaped inside JSON strings.
    json.replace("{{BASE}}", base.toUtf8());
    // A parse failure gives a null document, whose object() is empty.
    return QJsonDocument::fromJson(json).object();
}

} // namespace fixture
