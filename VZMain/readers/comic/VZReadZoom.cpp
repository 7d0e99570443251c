/*
 * Pure arithmetic for page zoom: the fitted limits, the double-click scale and the scaled image's
 * top-left in a cell.
 */
#include "readers/comic/VZReadZoom.h"

#include <algorithm>
#include <cmath>

VZReadZoom VZReadZoom::fitted(const QSizeF& cell, const QSizeF& image, bool tablet)
{
    VZReadZoom zoom;
    if (!(image.width() > 0) || !(image.height() > 0) || !(cell.width() > 0) || !(cell.height() > 0))
        return zoom;
    const double sx = cell.width() / image.width();
    const double sy = cell.height() / image.height();
    zoom.minimum = std::min(sx, sy);
    // Example: cell 400×800 and image 800×800 give sx 0.5 and sy 1, so the minimum is 0.5 and the
    // maximum is 3 (4 on a tablet).
    zoom.maximum = std::max({ sx, sy, tablet ? 4.0 : 3.0 });
    zoom.current = zoom.minimum;
    return zoom;
}

double VZReadZoom::doubleClickScale() const
{
    // This is an exact equality test: any other current scale, even one very near the minimum,
    // goes back to the minimum.
    if (current == minimum)
        return (minimum + maximum) / 2;
    return minimum;
}

QPointF VZReadZoom::origin(
    const QSizeF& cell, const QSizeF& image, double scale, const QPointF& anchor, const QPointF& cellPoint)
{
    const double w = image.width() * scale;
    const double h = image.height() * scale;
    auto axis = [](double cellSide, double side, double anchorAt, double pointAt) {
        if (side <= cellSide)
            return std::floor((cellSide - side) / 2);
        // Here side exceeds cellSide, so the range from cellSide - side up to 0 is valid. Clamping
        // keeps the cell covered, with no gap at either edge.
        return std::clamp(pointAt - anchorAt, cellSide - side, 0.0);
    };
    return QPointF(axis(cell.width(), w, anchor.x() * scale, cellPoint.x()),
        axis(cell.height(), h, anchor.y() * scale, cellPoint.y()));
}
