#pragma once

#include "readers/comic/VZReadPageCell.h"
#include "readers/comic/VZReadZoom.h"

// A page of the paging layouts: the whole image fits the cell and zooms by a double click (half way
// between the limits, around the click, and back) or Ctrl+wheel; a zoomed page pans by dragging.
class VZReadCollectionCell : public VZReadPageCell {
    Q_OBJECT
public:
    explicit VZReadCollectionCell(QWidget* parent = nullptr);

    // Fits the zoom limits to the image shown and resets the zoom.
    void setZoomScaleForImageView();
    VZReadZoom zoom() const { return m_zoom; }
    QPointF imageOrigin() const { return m_origin; }
    // Zooms to scale keeping the image point under cellPoint where it is.
    void zoomTo(double scale, const QPointF& cellPoint);
    // The double-click action.
    void doubleGest(const QPointF& cellPoint);
    static bool isTablet();

protected:
    void setImage(const QImage& image) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QSizeF imageSize() const;

    VZReadZoom m_zoom;
    QPointF m_origin;
    QPointF m_dragFrom;
    bool m_panning = false;
};
