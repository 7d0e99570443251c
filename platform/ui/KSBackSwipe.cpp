#include "KSBackSwipe.h"

#include "KSNavigationController.h"

#include <QApplication>
#include <QMouseEvent>

void KSBackSwipe::installOnce()
{
    static QPointer<KSBackSwipe> filter;
    if (filter || !qApp)
        return;
    filter = new KSBackSwipe(qApp);
    qApp->installEventFilter(filter);
}

namespace {

// The innermost navigation controller whose top screen holds the widget, if it may swipe back.
KSNavigationController* swipeableNavigation(QWidget* widget)
{
    QWidget* below = nullptr;
    for (QWidget* w = widget; w; below = w, w = w->parentWidget()) {
        auto* nav = qobject_cast<KSNavigationController*>(w);
        if (!nav)
            continue;
        if (below != nav->topViewController())
            return nullptr; // on the bar, not on the screen
        if (nav->viewControllers().size() < 2 || !nav->isInteractivePopGestureEnabled())
            return nullptr;
        return nav;
    }
    return nullptr;
}

}

bool KSBackSwipe::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (!widget || mouse->button() != Qt::LeftButton)
        return false;
    // The same event passes the filter once per receiver while it propagates: keep the first.
    if (type == QEvent::MouseButtonPress) {
        if (mouse->timestamp() != m_pressStamp || !m_navigation) {
            m_pressStamp = mouse->timestamp();
            m_navigation = swipeableNavigation(widget);
            m_start = mouse->globalPosition();
        }
        return false;
    }
    QPointer<KSNavigationController> nav = m_navigation;
    m_navigation = nullptr;
    if (!nav)
        return false;
    // In the screen's points: the window may be shown scaled.
    const QPointF moved = nav->mapFromGlobal(mouse->globalPosition()) - nav->mapFromGlobal(m_start);
    if (moved.x() >= threshold(nav->width()) && qAbs(moved.y()) < moved.x()
        && nav->isInteractivePopGestureEnabled())
        nav->popViewController(true);
    return false;
}
