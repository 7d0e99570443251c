#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// Images of the application's resources by name, as ":/images/<name>.svg|.png|@2x.png|..."
namespace KSImage {

// Null icon when no resource has that name.
QIcon named(const QString& name);
// The icon drawn at size, every painted pixel in colour (its alpha kept): how bars tint images.
QPixmap tinted(const QIcon& icon, const QSize& size, const QColor& colour, qreal devicePixelRatio = 1.0);

}
