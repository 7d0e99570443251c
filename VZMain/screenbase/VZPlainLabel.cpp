/*
 * Makes a label that shows site text literally, at a pixel size, in a colour, over a transparent
 * background.
 */
#include "screenbase/VZPlainLabel.h"

#include <QLabel>

QLabel* VZPlainLabel(QWidget* parent, int pixelSize, const QString& colour, bool bold)
{
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    QFont font = l->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    l->setFont(font);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour));
    return l;
}
