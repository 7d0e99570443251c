/*
 * Draws the cell's image over the base cell's painting, stretched to fill the whole rect, skipping
 * a null image.
 */
#include "readers/comic/VZReadVCollectionCell.h"

#include <QPainter>

VZReadVCollectionCell::VZReadVCollectionCell(QWidget* parent)
    : VZReadPageCell(parent)
{
}

void VZReadVCollectionCell::paintEvent(QPaintEvent* event)
{
    VZReadPageCell::paintEvent(event);
    if (image().isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(rect(), image());
}
