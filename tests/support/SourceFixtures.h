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

} // namespace fixture
