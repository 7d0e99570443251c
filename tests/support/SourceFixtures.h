#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace fixture {

// The enciphered file text of a source's JSON object, as a source file holds it. A null
// password means the one in force.
QByteArray sourceFileText(const QJsonObject& json, const QString& password = QString());

// Writes that text to folder/fileName (the folder is made when missing); returns the file's
// path, or an empty text when it cannot be written.
QString writeSourceFile(const QString& folder, const QString& fileName, const QJsonObject& json,
    const QString& password = QString());

// What a bulky source holds: the kinds of source earlier versions let in and read.
struct SourceBulk {
    qsizetype longText = 0; // characters of one rule text (its search list rule)
    qsizetype ruleBytes = 0; // spread over category rule texts of at most 512 K characters each
    int categories = 0; // each an object of valuesPerCategory values
    int valuesPerCategory = 1;
    qsizetype categoryNameLength = 0; // of the first category's name
};
// The JSON text of source id, named name, holding bulk.
QByteArray bulkySourceJson(qint64 id, const QString& name, const SourceBulk& bulk);
// Writes a source's JSON text, enciphered as a source file holds it, to folder/fileName; returns
// the file's path, or an empty text when it cannot be written.
QString writeSourceJson(const QString& folder, const QString& fileName, const QByteArray& json);

// The JSON object of a source kept under a fixture site (a path below tests/fixtures/sites), with
// "{{BASE}}" replaced by base; empty when the file is missing or not a JSON object.
QJsonObject siteSourceJson(const QString& path, const QString& base);

} // namespace fixture
