#pragma once

#include "KSIndexPath.h"

#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>

// Frames of a flow layout: per section a header, items placed in lines (rows when scrolling
// vertically, columns when scrolling horizontally), then a footer. Lines that are full spread
// their spare room between the items; the last line of a section keeps the minimum spacing.
// Items are centred across their line. Pure: the same input always gives the same frames.
class KSCollectionFlowLayout {
public:
    enum class Direction { Vertical, Horizontal };

    struct Section {
        QList<QSizeF> itemSizes;
        QMarginsF inset;
        // Between lines and between items of one line.
        qreal lineSpacing = 0;
        qreal itemSpacing = 0;
        // Only the height counts when scrolling vertically, only the width horizontally.
        QSizeF headerSize { 0, 0 };
        QSizeF footerSize { 0, 0 };
    };

    struct Result {
        QList<QList<QRectF>> itemFrames;
        QList<QRectF> headerFrames;
        QList<QRectF> footerFrames;
        QSizeF contentSize;
    };

    // With `widen`, items wider than the view across the scrolling axis (a zoomed page) widen the
    // content so it scrolls across too; otherwise the content is as wide as the view.
    static Result compute(
        const QList<Section>& sections, const QSizeF& bounds, Direction direction, bool widen = false);
};
