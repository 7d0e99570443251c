/*
 * Looks up named images among the application's resources and recolours icons for bars.
 */
#include "KSImage.h"

#include <QFile>
#include <QPainter>

namespace KSImage {

QIcon named(const QString& name)
{
    if (name.isEmpty())
        return {};
    // Suffixes are tried in order, so an SVG wins over a PNG of the same name. The empty suffix
    // last takes a name given with its extension.
    static const char* const suffixes[] = { ".svg", ".png", "@2x.png", "@3x.png", ".jpg", ".webp", "" };
    for (const char* suffix : suffixes) {
        const QString path = QStringLiteral(":/images/") + name + QLatin1String(suffix);
        if (QFile::exists(path))
            return QIcon(path);
    }
    return {};
}

QPixmap tinted(const QIcon& icon, const QSize& size, const QColor& colour, qreal devicePixelRatio)
{
    QPixmap pixmap = icon.pixmap(size, devicePixelRatio);
    if (pixmap.isNull())
        return pixmap;
    QPainter painter(&pixmap);
    // SourceIn keeps each pixel's alpha and replaces its colour with the fill.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRect(QPoint(0, 0), pixmap.deviceIndependentSize().toSize()), colour);
    return pixmap;
}

}
