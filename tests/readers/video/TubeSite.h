#pragma once

// The video fixture site (tests/fixtures/sites/tube): video sources of every detail kind whose
// episodes play the clip under /video/, and comic and novel sources for the change of source.
// Pages and sources name the site as {{BASE}}, filled in as they are served or installed.

#include "FixtureServer.h"
#include "SourceFixtures.h"
#include "data/VZCommon.h"
#include "data/VZDefaults.h"
#include "records/VZConfig.h"
#include "store/KSFolders.h"
#include "store/KSUserDefaults.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

namespace tubesite {

inline QString root()
{
    return fixture::Server::sitesDir() + QStringLiteral("/tube");
}

inline QByteArray filled(const fixture::Server& server, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = file.readAll();
    text.replace("{{BASE}}", server.baseUrl().toUtf8());
    return text;
}

// Serves the site's pages with the address filled in, and a cover.
inline void addRoutes(fixture::Server& server)
{
    QDirIterator it(root(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QStringLiteral("/sources/")))
            continue;
        fixture::Response response;
        response.body = filled(server, path);
        response.contentType = fixture::Server::contentTypeFor(path);
        server.addRoute(("/tube" + path.mid(root().size())).toUtf8(), response);
    }
    QImage cover(150, 200, QImage::Format_RGB32);
    cover.fill(QColor(0x2060c0));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    cover.save(&buffer, "JPEG");
    fixture::Response jpeg;
    jpeg.contentType = "image/jpeg";
    jpeg.body = buffer.data();
    server.addRoute("/tube/cover.jpg", jpeg);
}

inline QJsonObject sourceJson(const fixture::Server& server, const QString& name)
{
    return QJsonDocument::fromJson(
        filled(server, root() + QStringLiteral("/sources/") + name + QStringLiteral(".json")))
        .object();
}

inline VZConfigPtr source(const fixture::Server& server, const QString& name)
{
    return VZConfigFromJson(sourceJson(server, name));
}

// Installs the named sources (as files opened from elsewhere land) and reloads the source list.
inline void install(const fixture::Server& server, const QStringList& names)
{
    const QString folder = KSFolders::documentsPath() + QLatin1Char('/') + VZUserImportJsonFolder;
    for (const QString& name : names)
        fixture::writeSourceFile(folder, name + QStringLiteral(".json"), sourceJson(server, name));
    KSUserDefaults::standard().setInteger(VZDefault_GetVzConfigArr, 0);
    VZCommon::getDownJsonArr();
}

} // namespace tubesite
