#pragma once

#include "readers/comic/VZReadPageCell.h"
#include "readers/comic/VZReadZoom.h"

#include <QElapsedTimer>

class QVariantAnimation;

// A page of the paging layouts: the whole image fits the cell and zooms by a double click (half way
// between the limits, around the click, and back) or Ctrl+wheel; a zoomed page pans by dragging.
// The limits are fitted to the page's own pixel size. The page is decoded at the size it is shown;
// zoomed past that, it is decoded again as sharp as the zoom needs, and let go when the zoom
// returns.
class VZReadCollectionCell : public VZReadPageCell {
    Q_OBJECT
public:
    // The most pixels a sharper decode of a page holds (a whole tall strip would pass Qt's
    // allocation limit): 16 million, 64 MB.
    static constexpr double kSharperPixelBudget = 16.0 * 1024 * 1024;

    explicit VZReadCollectionCell(QWidget* parent = nullptr);

    // Fits the zoom limits to the image shown and resets the zoom.
    void setZoomScaleForImageView();
    VZReadZoom zoom() const { return m_zoom; }
    QPointF imageOrigin() const { return m_origin; }
    // Zooms to scale keeping the image point under cellPoint where it is.
    void zoomTo(double scale, const QPointF& cellPoint);
    // The double-click action: zooms, animated, half way between the limits around cellPoint,
    // or back to the minimum.
    void doubleGest(const QPointF& cellPoint);
    // Whether a double-click zoom is still moving.
    bool isZooming() const;
    static bool isTablet();

signals:
    // A double tap zoomed: the single tap its first press began is not one.
    void doubleTapped();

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
    // Asks for a sharper decode when the zoom shows the page larger than its shown bitmap, and
    // lets it go when the bitmap suffices again.
    void followZoom();
    // Whether a press is the second of a double tap (within the double-click time, near the first).
    bool isSecondTap(const QPointF& at);
    // Ends a double-click zoom where it stands.
    void stopZoomAnimation();

    VZReadZoom m_zoom;
    QPointF m_origin;
    QPointF m_dragFrom;
    bool m_panning = false;
    QElapsedTimer m_tapClock;
    QPointF m_tapAt;
    QVariantAnimation* m_zoomAnimation;
};
