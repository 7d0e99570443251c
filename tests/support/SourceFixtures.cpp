#include "SourceFixtures.h"

#include "FixtureServer.h"

#include "data/VZSourceFile.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace fixture {

QByteArray sourceFileText(const QJsonObject& json, const QString& password)
{
    return VZSourceFile::encodeObject(json, password);
}

QString writeSourceFile(
    const QString& folder, const QString& fileName, const QJsonObject& json, const QString& password)
{
    if (!QDir().mkpath(folder))
        return QString();
    const QString path = QDir(folder).filePath(fileName);
    QFile file(path);
    const QByteArray text = sourceFileText(json, password);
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
    json.replace("{{BASE}}", base.toUtf8());
    return QJsonDocument::fromJson(json).object();
}

} // namespace fixture
