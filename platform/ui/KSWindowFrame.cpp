#include "KSWindowFrame.h"

#include "KSWindow.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {

// Focus to the widget clicked, or the nearest parent that takes focus by a click, as a click in a
// window of its own gives it.
void giveClickFocus(QWidget* widget, QPoint at)
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        QWidget* shown = w;
        while (shown->focusProxy())
            shown = shown->focusProxy();
        const bool takes = (w->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus
            && (shown->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus;
        if (w->isEnabled() && w->rect().contains(at) && takes) {
            w->setFocus(Qt::MouseFocusReason);
            return;
        }
        if (w->isWindow())
            return;
        at += w->pos();
    }
}

// Hands the scene's mouse and key events to the device's widgets. Qt's own forwarding keeps plain
// pointers to the widget pressed across the event, so a control that deletes itself or its
// screen from its own press, click or key crashed it; here every widget is held by a QPointer.
class DeviceProxy : public QGraphicsProxyWidget {
protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override
    {
        forward(event, QEvent::MouseButtonPress);
        // As in a window of its own, the widget pressed gets the moves and the release even when
        // nothing took the press (widgets that act on the release alone).
        event->accept();
    }
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override
    {
        forward(event, QEvent::MouseButtonDblClick);
        event->accept();
    }
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override { forward(event, QEvent::MouseMove); }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override
    {
        forward(event, QEvent::MouseButtonRelease);
    }
    void ungrabMouseEvent(QEvent*) override { m_grabber = nullptr; }
    void keyPressEvent(QKeyEvent* event) override { forwardKey(event); }
    void keyReleaseEvent(QKeyEvent* event) override { forwardKey(event); }

private:
    void forward(QGraphicsSceneMouseEvent* event, QEvent::Type type)
    {
        QWidget* device = widget();
        if (!device || !device->isVisible())
            return;
        const bool pressing = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
        QPointer<QWidget> receiver = m_grabber;
        if (!receiver) {
            QWidget* under = device->childAt(event->pos().toPoint());
            receiver = under ? under : device;
            if (pressing)
                m_grabber = receiver;
        }
        // A press may take the widget pressed out of the window (its screen left): the rest of
        // the gesture goes nowhere.
        if (receiver != device && !device->isAncestorOf(receiver)) {
            m_grabber = nullptr;
            return;
        }
        const QPointF local = receiver->mapFrom(device, event->pos());
        if (pressing && event->button() == Qt::LeftButton)
            giveClickFocus(receiver, local.toPoint());
        if (!receiver)
            return;
        QMouseEvent mouse(type, local, event->pos(), receiver->mapToGlobal(local), event->button(),
            event->buttons(), event->modifiers());
        mouse.setTimestamp(event->timestamp());
        // Delivered up the parents until taken; the receiver may be gone when this returns.
        QCoreApplication::sendEvent(receiver, &mouse);
        event->setAccepted(mouse.isAccepted());
        if (type == QEvent::MouseButtonRelease && event->buttons() == Qt::NoButton)
            m_grabber = nullptr;
    }

    void forwardKey(QKeyEvent* event)
    {
        QWidget* device = widget();
        if (!device || !device->isVisible())
            return;
        QPointer<QWidget> receiver = device->focusWidget();
        if (!receiver)
            receiver = device;
        // The application hands a key up the parents to the window itself, and survives a
        // receiver that the key deletes.
        QCoreApplication::sendEvent(receiver, event);
    }

    QPointer<QWidget> m_grabber;
};

}

KSWindowFrame::KSWindowFrame(KSWindow* device)
    : m_device(device)
{
    auto* scene = new QGraphicsScene(this);
    setScene(scene);
    m_proxy = new DeviceProxy;
    m_proxy->setWidget(device);
    scene->addItem(m_proxy);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignCenter);
    setBackgroundBrush(Qt::black);
    setRenderHints(QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    setMinimumSize(120, 120);
    setWindowTitle(device->windowTitle());
    setWindowIcon(device->windowIcon());
    setSceneRect(QRectF(QPointF(0, 0), QSizeF(device->size())));
    resize(device->size());
}

KSWindowFrame::~KSWindowFrame()
{
    releaseDevice();
}

KSWindow* KSWindowFrame::device() const
{
    return m_device;
}

void KSWindowFrame::releaseDevice()
{
    if (m_proxy && m_proxy->widget())
        m_proxy->setWidget(nullptr);
}

qreal KSWindowFrame::scaleToFit(const QSizeF& device, const QSizeF& area)
{
    if (device.isEmpty())
        return 1;
    const qreal scale = qMin(area.width() / device.width(), area.height() / device.height());
    return qMax<qreal>(0.05, scale);
}

QSize KSWindowFrame::frameMargins() const
{
    return frameGeometry().size() - geometry().size();
}

void KSWindowFrame::present()
{
    if (!m_presented) {
        m_presented = true;
        fitToScreen();
        show();
    } else if (isMinimized()) {
        showNormal();
    } else {
        show();
    }
    raise();
    activateWindow();
    setFocus();
    if (m_proxy)
        m_proxy->setFocus();
}

void KSWindowFrame::fitToScreen()
{
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen || !m_device)
        return;
    const QRect area = screen->availableGeometry();
    const QSize margins = frameMargins();
    const QSizeF device = m_device->size();
    const qreal scale = qMin<qreal>(1, scaleToFit(device, area.size() - margins));
    const QSize size(int(device.width() * scale), int(device.height() * scale));
    m_fitting = true;
    resize(size);
    m_fitting = false;
    m_fittedMargins = margins;
    const QSize outer = size + margins;
    move(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
}

void KSWindowFrame::deviceResized()
{
    if (!m_device)
        return;
    const QSizeF device = m_device->size();
    // The proxy keeps the size limits of the device's former orientation until told.
    if (m_proxy) {
        m_proxy->setMinimumSize(device);
        m_proxy->setMaximumSize(device);
        m_proxy->resize(device);
    }
    setSceneRect(QRectF(QPointF(0, 0), device));
    // A turned device keeps the scale while it still fits the screen.
    qreal scale = m_scale;
    if (QScreen* screen = this->screen())
        scale = qMin(scale, scaleToFit(device, screen->availableGeometry().size() - frameMargins()));
    const QSize size(int(device.width() * scale), int(device.height() * scale));
    if (size != this->size()) {
        resize(size);
        keepOnScreen();
        return;
    }
    applyScale();
}

void KSWindowFrame::keepOnScreen()
{
    QScreen* screen = this->screen();
    if (!screen || !m_presented)
        return;
    const QRect area = screen->availableGeometry();
    const QRect outer = frameGeometry();
    const int x = qMax(area.left(), qMin(outer.left(), area.right() + 1 - outer.width()));
    const int y = qMax(area.top(), qMin(outer.top(), area.bottom() + 1 - outer.height()));
    if (QPoint(x, y) != outer.topLeft())
        move(x, y);
}

void KSWindowFrame::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    if (!m_device)
        return;
    applyScale();
}

void KSWindowFrame::applyScale()
{
    // The whole device stays in view, keeping its proportions; the rest of the frame is black.
    m_scale = scaleToFit(m_device->size(), viewport()->size());
    // A hair smaller, so that rounding never leaves the view a pixel to scroll by.
    const qreal shown = m_scale * (1 - 1e-6);
    setTransform(QTransform::fromScale(shown, shown));
    centerOn(sceneRect().center());
}

bool KSWindowFrame::event(QEvent* event)
{
    const bool handled = QGraphicsView::event(event);
    if (m_presented && !m_fitting && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        // The window manager's border becomes known once the frame is on screen: fit again with it.
        const QSize margins = frameMargins();
        if (margins.width() > m_fittedMargins.width() || margins.height() > m_fittedMargins.height()) {
            m_fittedMargins = margins;
            QTimer::singleShot(0, this, &KSWindowFrame::fitToScreen);
        }
    }
    return handled;
}

QWindow* KSWindowFrame::nativeWindowOf(QWidget* widget)
{
    if (!widget)
        return nullptr;
    QWidget* top = widget->window();
    if (QGraphicsProxyWidget* proxy = top->graphicsProxyWidget()) {
        if (proxy->scene() && !proxy->scene()->views().isEmpty())
            return proxy->scene()->views().constFirst()->window()->windowHandle();
    }
    return top->windowHandle();
}

namespace {

// The proxy that embeds a widget's window in a frame, and the frame's view; nothing when the
// window is a window of its own.
QGraphicsView* frameViewOf(QWidget* widget, QGraphicsProxyWidget** proxy)
{
    QGraphicsProxyWidget* p = widget ? widget->window()->graphicsProxyWidget() : nullptr;
    if (!p || !p->scene() || p->scene()->views().isEmpty())
        return nullptr;
    *proxy = p;
    return p->scene()->views().constFirst();
}

}

QPointF KSWindowFrame::mapToNativeWindow(QWidget* widget, const QPointF& pos)
{
    QGraphicsProxyWidget* proxy = nullptr;
    QGraphicsView* view = frameViewOf(widget, &proxy);
    if (!view)
        return pos;
    const QPointF inViewport = view->viewportTransform().map(proxy->mapToScene(pos));
    return view->viewport()->mapTo(view->window(), inViewport);
}

QPointF KSWindowFrame::mapFromNativeWindow(QWidget* widget, const QPointF& pos)
{
    QGraphicsProxyWidget* proxy = nullptr;
    QGraphicsView* view = frameViewOf(widget, &proxy);
    if (!view)
        return pos;
    const QPointF inViewport = view->viewport()->mapFrom(view->window(), pos);
    return proxy->mapFromScene(view->viewportTransform().inverted().map(inViewport));
}
