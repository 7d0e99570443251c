#pragma once

// The browse fixture site (tests/fixtures/sites/shelf): a comic source with a paged GET category
// and one without "@", a comic source with a POST category, a video and a novel source; covers
// drawn on request as JPEG or WebP, two of them refused without the site's Referer.

#include "FixtureServer.h"
#include "SourceFixtures.h"
#include "data/VZCommon.h"
#include "data/VZDefaults.h"
#include "data/VZSourceFile.h"
#include "records/VZConfig.h"
#include "store/KSFolders.h"
#include "store/KSUserDefaults.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QUrlQuery>

namespace browsesite {

// A cover of w × h drawn from its id (a colour band and a disc), encoded as format.
inline QByteArray coverBytes(int id, const QByteArray& format, int w = 150, int h = 200)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((id * 47) % 360, 140, 210));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(0, h * 2 / 3, w, h / 3, QColor::fromHsv((id * 47 + 180) % 360, 120, 120));
    painter.setBrush(QColor(255, 255, 255, 200));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(w / 2, h / 3), w / 4, w / 4);
    painter.end();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(80);
    writer.write(image);
    return buffer.data();
}

inline int idOf(const QByteArray& path)
{
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    return name.left(name.indexOf('.')).toInt();
}

// Number of titles a POST page holds, and how many pages have titles.
struct PostShape {
    int pageSize = 8;
    int pages = 3;
};

inline void addRoutes(fixture::Server& server, PostShape post = {})
{
    server.addRoute("/shelf/post/list", [post, base = server.baseUrl()](const fixture::Request& request) {
        const QUrlQuery body(QString::fromUtf8(request.body));
        const int page = body.queryItemValue(QStringLiteral("page")).toInt();
        QJsonArray list;
        if (page >= 1 && page <= post.pages) {
            for (int k = 0; k < post.pageSize; ++k) {
                const int id = (page - 1) * post.pageSize + k + 1;
                list.append(QJsonObject { { "title", QStringLiteral("连载%1").arg(id) },
                    { "desc", QStringLiteral("第%1页").arg(page) }, { "id", id },
                    { "cover", QStringLiteral("%1.jpg").arg(id) } });
            }
        }
        fixture::Response r;
        r.contentType = "application/json";
        r.body = QJsonDocument(QJsonObject { { "data", QJsonObject { { "list", list } } } }).toJson();
        return r;
    });
    // Covers are matched by prefix: register the ids the site uses.
    for (int id = 1; id <= 60; ++id) {
        for (const char* name : { "jpg", "webp" }) {
            const QByteArray format(name);
            const QByteArray path = "/shelf/cover/" + QByteArray::number(id) + '.' + format;
            server.addRoute(path, [format](const fixture::Request& request) {
                fixture::Response r;
                r.contentType = format == "jpg" ? "image/jpeg" : "image/webp";
                r.body = coverBytes(idOf(request.path), format == "jpg" ? "jpeg" : "webp");
                return r;
            });
        }
        const QByteArray guarded = "/shelf/guarded/" + QByteArray::number(id) + ".jpg";
        server.addRoute(guarded, [base = server.baseUrl()](const fixture::Request& request) {
            fixture::Response r;
            if (!request.header("Referer").startsWith((base + QStringLiteral("/shelf/")).toUtf8())) {
                r.status = 403;
                r.contentType = "text/plain";
                r.body = "forbidden";
                return r;
            }
            r.contentType = "image/jpeg";
            r.body = coverBytes(idOf(request.path), "jpeg");
            return r;
        });
    }
}

// The JSON of sources/<name>.json with the server's address filled in.
inline QJsonObject sourceJson(const fixture::Server& server, const QString& name)
{
    QFile file(
        fixture::Server::sitesDir() + QStringLiteral("/shelf/sources/") + name + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray json = file.readAll();
    json.replace("{{BASE}}", server.baseUrl().toUtf8());
    return QJsonDocument::fromJson(json).object();
}

inline VZConfigPtr source(const fixture::Server& server, const QString& name)
{
    return VZConfigFromJson(sourceJson(server, name));
}

// Writes the named sources as enciphered files into "UserImportJson", where a file opened from
// another application lands, and makes the store read its folders again.
inline void install(const fixture::Server& server, const QStringList& names)
{
    const QString folder = KSFolders::documentsPath() + QLatin1Char('/') + VZUserImportJsonFolder;
    for (const QString& name : names)
        fixture::writeSourceFile(folder, name + QStringLiteral(".json"), sourceJson(server, name));
    KSUserDefaults::standard().setInteger(VZDefault_GetVzConfigArr, 0);
    VZCommon::getDownJsonArr();
}

inline void uninstallAll()
{
    for (const QString& sub : { VZDownJsonFolder, VZUserCreateJsonFolder, VZUserImportJsonFolder })
        QDir(KSFolders::documentsPath() + QLatin1Char('/') + sub).removeRecursively();
    KSUserDefaults::standard().setInteger(VZDefault_GetVzConfigArr, 0);
    VZCommon::getDownJsonArr();
}

} // namespace browsesite
