#include "readers/comic/VZReadCollectionCell.h"

#include "ui/KSDevice.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

VZReadCollectionCell::VZReadCollectionCell(QWidget* parent)
    : VZReadPageCell(parent)
{
}

bool VZReadCollectionCell::isTablet()
{
    return !KSDevice::isPhone();
}

QSizeF VZReadCollectionCell::imageSize() const
{
    const QImage& img = image();
    if (img.isNull())
        return QSizeF();
    return QSizeF(img.size()) / img.devicePixelRatio();
}

void VZReadCollectionCell::setImage(const QImage& image)
{
    VZReadPageCell::setImage(image);
    setZoomScaleForImageView();
}

void VZReadCollectionCell::setZoomScaleForImageView()
{
    m_zoom = VZReadZoom::fitted(size(), imageSize(), isTablet());
    m_origin = VZReadZoom::origin(size(), imageSize(), m_zoom.current, {}, {});
    m_panning = false;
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
    scale = std::clamp(scale, m_zoom.minimum, m_zoom.maximum);
    const QPointF anchor = (cellPoint - m_origin) / m_zoom.current;
    m_zoom.current = scale;
    m_origin = VZReadZoom::origin(size(), imageSize(), scale, anchor, cellPoint);
    update();
}

void VZReadCollectionCell::doubleGest(const QPointF& cellPoint)
{
    zoomTo(m_zoom.doubleClickScale(), cellPoint);
}

void VZReadCollectionCell::paintEvent(QPaintEvent* event)
{
    VZReadPageCell::paintEvent(event);
    if (image().isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(m_origin, imageSize() * m_zoom.current), image());
}

void VZReadCollectionCell::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (image().isNull()) {
        event->ignore();
        return;
    }
    doubleGest(event->position());
    event->accept();
}

void VZReadCollectionCell::mousePressEvent(QMouseEvent* event)
{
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
    const QPointF delta = event->position() - m_dragFrom;
    m_dragFrom = event->position();
    const QSizeF shown = imageSize() * m_zoom.current;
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
    const double steps = event->angleDelta().y() / 120.0;
    zoomTo(m_zoom.current * std::pow(1.25, steps), event->position());
    event->accept();
}
