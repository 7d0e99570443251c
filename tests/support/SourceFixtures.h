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

// The JSON object of a source kept under a fixture site (a path below tests/fixtures/sites), with
// "{{BASE}}" replaced by base; empty when the file is missing or not a JSON object.
QJsonObject siteSourceJson(const QString& path, const QString& base);

} // namespace fixture
