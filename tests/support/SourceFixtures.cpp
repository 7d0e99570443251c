#include "SourceFixtures.h"

#include "foundation/data/VZSourceFile.h"

#include <QDir>
#include <QFile>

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

} // namespace fixture
