#include "TestScreens.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

QImage grabScreen(QWidget* widget, const QString& name)
{
    QApplication::processEvents();
    QImage picture = widget->grab().toImage();
    const QByteArray dir = qgetenv("KESTRELLE_SCREENS_DIR");
    if (!dir.isEmpty() && !picture.isNull()) {
        QDir().mkpath(QString::fromLocal8Bit(dir));
        picture.save(QDir(QString::fromLocal8Bit(dir)).filePath(name + QStringLiteral(".png")));
    }
    return picture;
}
