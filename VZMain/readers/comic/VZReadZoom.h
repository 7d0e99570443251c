#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

// Zoom of a page in the paging layouts, free of widgets: the limits fitted to an image, the
// double-click target and where the image sits when it is smaller than the cell.
struct VZReadZoom {
    double minimum = 1;
    double maximum = 1;
    double current = 1;

    // Fits the limits to an image in a cell: the smaller fitted scale shows the whole image and is
    // where the zoom starts; the larger one is the maximum, but at least 3 (4 on a tablet). An
    // empty image keeps all three at 1.
    static VZReadZoom fitted(const QSizeF& cell, const QSizeF& image, bool tablet);

    // A double click: from the minimum, the scale half way between the limits, keeping the
    // clicked point of the image under the pointer; otherwise back to the minimum.
    double doubleClickScale() const;
    // The top-left of the image (in cell coordinates) for a scale: centred on each axis where it
    // is smaller than the cell (the floor of half the spare room), else placed so that the image
    // point `anchor` (image pixels) stays at `cellPoint`, kept inside the image's edges.
    static QPointF origin(const QSizeF& cell, const QSizeF& image, double scale, const QPointF& anchor,
        const QPointF& cellPoint);
};
