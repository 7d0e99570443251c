/*
 * Turns the shared page cell into a zoomable, pannable view. Each new image or resize resets
 * m_zoom to VZReadZoom's fitted limits and recomputes m_origin, the top-left corner of the scaled
 * page in cell coordinates. zoomTo, the double-tap animation and Ctrl+wheel all work out the image
 * point under the pointer and pass it to VZReadZoom::origin, so that point stays in place. After
 * each settled zoom, followZoom compares the pixels the zoom needs with those of the decoded
 * bitmap, then asks the base class for a sharper decode or drops the one it holds. Presses are
 * taken only for a double tap or for panning a zoomed page; all others are ignored so the
 * collection view can scroll.
 */
#include "readers/comic/VZReadCollectionCell.h"

#include "ui/KSDevice.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Length of the animated double-tap zoom; the OutCubic curve set in the constructor slows it down
// near the target.
constexpr int kZoomAnimationMs = 250;

} // namespace

VZReadCollectionCell::VZReadCollectionCell(QWidget* parent)
    : VZReadPageCell(parent)
    , m_zoomAnimation(new QVariantAnimation(this))
{
    m_zoomAnimation->setDuration(kZoomAnimationMs);
    m_zoomAnimation->setEasingCurve(QEasingCurve::OutCubic);
}

bool VZReadCollectionCell::isTablet()
{
    // Any device that is not a phone counts as a tablet; VZReadZoom::fitted gets this when it fits
    // the limits.
    return !KSDevice::isPhone();
}

QSizeF VZReadCollectionCell::imageSize() const
{
    // Gives the page's source pixel size, not the decoded bitmap's, so zoom scales and origins are
    // in source pixels; empty while no image is shown.
    if (image().isNull())
        return QSizeF();
    return QSizeF(sourceSize());
}

void VZReadCollectionCell::followZoom()
{
    const QImage& shown = image();
    const QSize source = sourceSize();
    if (shown.isNull() || source.isEmpty())
        return;
    // Device pixels the page needs across at the current zoom: e.g. a 1000-pixel source at zoom
    // 1.5 on a 2x screen needs 3000. The half pixel of slack keeps rounding at an exact fit from
    // starting a decode.
    const double needed = source.width() * m_zoom.current * devicePixelRatioF();
    if (needed <= shown.width() + 0.5) {
        dropSharper();
        return;
    }
    // Every zoom past the bitmap soon needs the page's own pixels: decode it whole, unless that
    // passes the budget, then as large as the budget allows. A half is cut from the whole.
    const bool halved = half() != VZReadState::Half::Whole;
    // In cut mode sourceSize is one half, so the whole picture is twice its width; the whole is
    // decoded and halfOf cuts it afterwards.
    const QSizeF whole(halved ? 2.0 * source.width() : source.width(), source.height());
    const double pixels = whole.width() * whole.height();
    // Example: a 2000x20000 strip has 40 million pixels, more than the 16,777,216 budget, so fit =
    // sqrt(16777216 / 40000000) ≈ 0.648 and the decode is about 1295 pixels wide.
    const double fit = pixels > kSharperPixelBudget ? std::sqrt(kSharperPixelBudget / pixels) : 1.0;
    const int width = int(whole.width() * fit);
    // A small page is already shown with all its pixels.
    if (width <= (halved ? 2 * shown.width() : shown.width())) {
        dropSharper();
        return;
    }
    // The width depends only on the page, not on the zoom, so zooming further past the bitmap asks
    // for the same width again and loadSharper returns without a new request.
    loadSharper(width);
}

bool VZReadCollectionCell::isSecondTap(const QPointF& at)
{
    // A second tap must come within the platform double-click interval and within twice the drag
    // distance (Manhattan length) of the first. A match invalidates the clock, so a third tap
    // starts a new pair instead of counting as another second tap.
    const bool second = m_tapClock.isValid() && m_tapClock.elapsed() <= QApplication::doubleClickInterval()
        && (at - m_tapAt).manhattanLength() <= 2 * QApplication::startDragDistance();
    if (second) {
        m_tapClock.invalidate();
    } else {
        m_tapClock.start();
        m_tapAt = at;
    }
    return second;
}

void VZReadCollectionCell::setImage(const QImage& image)
{
    // Every new bitmap resets the zoom, because the limits depend on the image's source size. This
    // includes the null image a reused cell gets.
    VZReadPageCell::setImage(image);
    setZoomScaleForImageView();
}

void VZReadCollectionCell::setZoomScaleForImageView()
{
    // Stops a running double-tap animation first, so its value updates cannot overwrite the fitted
    // zoom afterwards.
    m_zoomAnimation->stop();
    m_zoom = VZReadZoom::fitted(size(), imageSize(), isTablet());
    m_origin = VZReadZoom::origin(size(), imageSize(), m_zoom.current, {}, {});
    m_panning = false;
    followZoom();
    update();
}

void VZReadCollectionCell::resizeEvent(QResizeEvent* event)
{
    VZReadPageCell::resizeEvent(event);
    setZoomScaleForImageView();
}

void VZReadCollectionCell::zoomTo(double scale, const QPointF& cellPoint)
{
    if (image().isNull())
        return;
    m_zoomAnimation->stop();
    // Clamped to the fitted limits, so further wheel steps at the maximum leave the scale where it
    // is.
    scale = std::clamp(scale, m_zoom.minimum, m_zoom.maximum);
    // The image point, in source pixels, now under cellPoint: e.g. origin (-100, 0), zoom 2 and a
    // click at (300, 200) give anchor (200, 100). VZReadZoom::origin then places the new origin so
    // that this point stays under the click.
    const QPointF anchor = (cellPoint - m_origin) / m_zoom.current;
    m_zoom.current = scale;
    m_origin = VZReadZoom::origin(size(), imageSize(), scale, anchor, cellPoint);
    followZoom();
    update();
}

void VZReadCollectionCell::doubleGest(const QPointF& cellPoint)
{
    if (image().isNull())
        return;
    const double target = std::clamp(m_zoom.doubleClickScale(), m_zoom.minimum, m_zoom.maximum);
    // The image point under the tap stays under it all the way.
    const QPointF anchor = (cellPoint - m_origin) / m_zoom.current;
    m_zoomAnimation->stop();
    // Removes the handlers of an earlier double tap; otherwise its anchor and target would run
    // along with the new ones.
    m_zoomAnimation->disconnect(this);
    connect(m_zoomAnimation, &QVariantAnimation::valueChanged, this,
        [this, anchor, cellPoint](const QVariant& v) {
            m_zoom.current = v.toDouble();
            m_origin = VZReadZoom::origin(size(), imageSize(), m_zoom.current, anchor, cellPoint);
            update();
        });
    // The sharper picture is asked for, or let go, once the zoom has arrived.
    connect(m_zoomAnimation, &QVariantAnimation::finished, this, [this, target, anchor, cellPoint] {
        // The exact target and its origin are set at the end, rather than relying on the last
        // valueChanged to carry them.
        m_zoom.current = target;
        m_origin = VZReadZoom::origin(size(), imageSize(), target, anchor, cellPoint);
        followZoom();
        update();
    });
    // Starts from the current zoom, so a tap during a running animation continues from where that
    // animation was stopped.
    m_zoomAnimation->setStartValue(m_zoom.current);
    m_zoomAnimation->setEndValue(target);
    m_zoomAnimation->start();
}

bool VZReadCollectionCell::isZooming() const
{
    return m_zoomAnimation->state() == QAbstractAnimation::Running;
}

void VZReadCollectionCell::stopZoomAnimation()
{
    if (!isZooming())
        return;
    // Stopping does not emit finished, so followZoom is called here to request or drop the sharper
    // decode at the zoom reached.
    m_zoomAnimation->stop();
    followZoom();
}

void VZReadCollectionCell::paintEvent(QPaintEvent* event)
{
    VZReadPageCell::paintEvent(event);
    if (image().isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage sharp = sharperImage();
    // The target rectangle is the source size times the zoom, placed at m_origin. The sharper
    // decode and the shown bitmap therefore fill the same rectangle whatever their own pixel
    // sizes, and the smooth-transform hint scales either one.
    p.drawImage(QRectF(m_origin, imageSize() * m_zoom.current), sharp.isNull() ? image() : sharp);
}

void VZReadCollectionCell::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press already zoomed: the collection view's scroller holds presses back and
    // replays them, so a double click is told from the presses, and this event must not count
    // as one more.
    if (image().isNull()) {
        event->ignore();
        return;
    }
    event->accept();
}

void VZReadCollectionCell::mousePressEvent(QMouseEvent* event)
{
    // Only left presses on a loaded page can count toward a double tap; isSecondTap also records
    // such a press as a possible first tap.
    if (event->button() == Qt::LeftButton && !image().isNull() && isSecondTap(event->position())) {
        doubleGest(event->position());
        emit doubleTapped();
        event->accept();
        return;
    }
    // Any other press halts a running double-tap zoom where it stands before deciding whether to
    // pan.
    stopZoomAnimation();
    // A zoomed page pans; otherwise the press belongs to the collection view.
    if (m_zoom.current > m_zoom.minimum && event->button() == Qt::LeftButton) {
        m_panning = true;
        m_dragFrom = event->position();
        event->accept();
        return;
    }
    event->ignore();
}

void VZReadCollectionCell::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_panning) {
        event->ignore();
        return;
    }
    // A press that pans is not the first of a double tap.
    if ((event->position() - m_tapAt).manhattanLength() > 2 * QApplication::startDragDistance())
        m_tapClock.invalidate();
    const QPointF delta = event->position() - m_dragFrom;
    m_dragFrom = event->position();
    const QSizeF shown = imageSize() * m_zoom.current;
    // An axis pans only when the zoomed page is larger than the cell on that axis, and the origin
    // stays between cellSide - side and 0 so no gap opens at either edge: e.g. a page 1200 wide in
    // a 400-wide cell keeps origin.x within [-800, 0].
    auto axis = [](double origin, double delta, double cellSide, double side) {
        if (side <= cellSide)
            return origin;
        return std::clamp(origin + delta, cellSide - side, 0.0);
    };
    m_origin = QPointF(axis(m_origin.x(), delta.x(), width(), shown.width()),
        axis(m_origin.y(), delta.y(), height(), shown.height()));
    update();
    event->accept();
}

void VZReadCollectionCell::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_panning) {
        event->ignore();
        return;
    }
    m_panning = false;
    event->accept();
}

void VZReadCollectionCell::wheelEvent(QWheelEvent* event)
{
    if (!(event->modifiers() & Qt::ControlModifier) || image().isNull()) {
        event->ignore();
        return;
    }
    // angleDelta counts eighths of a degree and one standard notch is 120, so each notch
    // multiplies the zoom by 1.25 and a notch back divides by it; high-resolution wheels give
    // fractional steps.
    const double steps = event->angleDelta().y() / 120.0;
    zoomTo(m_zoom.current * std::pow(1.25, steps), event->position());
    event->accept();
}
