/*
 * Builds a fixture of built-in sources: builtinSetJson reads the set from the fixtures directory,
 * points it at the test server, and serves generated covers for it. useBuiltinSet writes such a
 * set into the home folder and makes it the built-in set, and useShippedBuiltinSet returns to the
 * shipped one.
 */
#include "BuiltinSet.h"

#include "SourceFixtures.h"
#include "data/VZCommon.h"
#include "store/KSFolders.h"
#include "store/KSUserDefaults.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>

namespace fixture {

namespace {

    // Each id gives a fixed picture: for id 7, the hue is 371 mod 360 = 11, the lower band's hue
    // is 161, the band starts at y 120, and a translucent card sits at (37,40) with size 75×66.
    QByteArray coverJpeg(int id)
    {
        const int w = 150, h = 200;
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(QColor::fromHsv((id * 53) % 360, 120, 215));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(0, h * 3 / 5, w, h * 2 / 5, QColor::fromHsv((id * 53 + 150) % 360, 110, 130));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 190));
        painter.drawRoundedRect(QRect(w / 4, h / 5, w / 2, h / 3), 12, 12);
        painter.end();
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 85);
        return buffer.data();
    }

} // namespace

QJsonObject builtinSetJson(Server& server)
{
    QFile file(QStringLiteral(KESTRELLE_FIXTURES_DIR "/builtin/builtin.json"));
    // When the file cannot be read, the result is an empty object and no cover routes are added.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray json = file.readAll();
    json.replace("{{BASE}}", server.baseUrl().toUtf8());
    // Routes match whole paths: one per cover the fixture pages name.
    for (int id = 1; id <= 80; ++id) {
        server.addRoute("/builtin/cover/" + QByteArray::number(id) + ".jpg", [id](const Request&) {
            Response r;
            r.contentType = "image/jpeg";
            r.body = coverJpeg(id);
            return r;
        });
    }
    // JSON that does not parse also gives an empty object.
    return QJsonDocument::fromJson(json).object();
}

QString useBuiltinSet(const QJsonObject& set)
{
    const QString path = writeSourceFile(KSFolders::homePath(), QStringLiteral("builtin_sources.txt"), set);
    // An empty path means the write failed, and the setting is left untouched.
    if (path.isEmpty())
        return path;
    // The setting is changed before the reload runs.
    KSUserDefaults::standard().setString(VZCommon::BuiltinSourcesFileKey, path);
    VZCommon::reloadBuiltInSet();
    return path;
}

void useShippedBuiltinSet()
{
    KSUserDefaults::standard().removeObjectForKey(VZCommon::BuiltinSourcesFileKey);
    VZCommon::reloadBuiltInSet();
}

} // namespace fixture
