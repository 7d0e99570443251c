/*
 * Pops a navigation controller's top screen when the user drags to the right, using one event
 * filter installed on the application. Ordinary presses are only watched as they reach widgets:
 * the first receiver records the controller, and the release compares the distance moved with the
 * threshold. Presses in the left edge band over a QScroller view are taken at the native window
 * instead and held until the drag shows what it is. A rightward drag is eaten up to its release
 * and then pops the screen. Anything else replays the held press to the window, with m_givingBack
 * set so the filter lets it through. installOnce must run after the QApplication exists.
 */
#include "KSBackSwipe.h"

#include "KSNavigationController.h"
#include "KSWindowFrame.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScroller>
#include <QWindow>

void KSBackSwipe::installOnce()
{
    // Parented to qApp, so the filter dies with the application; the QPointer then clears and a
    // later application could install a new one, while repeated calls meanwhile do nothing.
    static QPointer<KSBackSwipe> filter;
    if (filter || !qApp)
        return;
    filter = new KSBackSwipe(qApp);
    qApp->installEventFilter(filter);
}

KSBackSwipe::~KSBackSwipe() = default;

namespace {

// The innermost navigation controller whose top screen holds the widget, if it may swipe back.
KSNavigationController* swipeableNavigation(QWidget* widget)
{
    QWidget* below = nullptr;
    // below is always the child one step down the chain, so when a controller is found it is that
    // controller's direct child holding the widget.
    for (QWidget* w = widget; w; below = w, w = w->parentWidget()) {
        auto* nav = qobject_cast<KSNavigationController*>(w);
        if (!nav)
            continue;
        // Only the innermost controller on the chain decides; outer controllers are never tried,
        // even when this one cannot pop.
        if (below != nav->topViewController())
            return nullptr; // on the bar, not on the screen
        // Popping needs a screen underneath, so a stack of one never swipes.
        if (nav->viewControllers().size() < 2 || !nav->isInteractivePopGestureEnabled())
            return nullptr;
        return nav;
    }
    return nullptr;
}

// The screen a native window shows: the window's own widget, or the device in its frame.
QWidget* shownIn(QWindow* window)
{
    // Frame widgets are skipped, so for a device shown in a frame this returns the device's own
    // top-level widget sharing that native window.
    const QList<QWidget*> tops = QApplication::topLevelWidgets();
    for (QWidget* top : tops) {
        if (top->isVisible() && !qobject_cast<KSWindowFrame*>(top)
            && KSWindowFrame::nativeWindowOf(top) == window)
            return top;
    }
    return nullptr;
}

// Whether a view that scrolls with QScroller lies under the widget, inside the controller.
bool scrollsUnder(QWidget* widget, QWidget* navigation)
{
    // The walk stops at the controller, so a scroller around the controller does not count.
    for (QWidget* w = widget; w && w != navigation; w = w->parentWidget()) {
        if (QScroller::hasScroller(w))
            return true;
    }
    return false;
}

bool isSwipe(KSNavigationController* nav, const QPointF& moved)
{
    // Example: for a 400-point wide controller the threshold is max(60, 100) = 100, so a drag of
    // (120, 30) counts and (120, 130) or (90, 0) does not. The gesture flag is checked again
    // because it may be turned off during the drag.
    return moved.x() >= KSBackSwipe::threshold(nav->width()) && qAbs(moved.y()) < moved.x()
        && nav->isInteractivePopGestureEnabled();
}

}

bool KSBackSwipe::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Every other event type passes straight through untouched.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Replayed presses skip the window path. Widgets only see presses and releases here, and this
    // path never eats them.
    if (auto* window = qobject_cast<QWindow*>(watched))
        return !m_givingBack && windowEvent(window, mouse);
    if (auto* widget = qobject_cast<QWidget*>(watched); widget && type != QEvent::MouseMove)
        widgetEvent(widget, mouse);
    return false;
}

bool KSBackSwipe::windowEvent(QWindow* window, QMouseEvent* mouse)
{
    switch (mouse->type()) {
    case QEvent::MouseButtonPress: {
        if (m_heldPress) {
            // Another button while one is held: the held press goes on as usual first.
            giveBack(window);
            return false;
        }
        if (mouse->button() != Qt::LeftButton)
            return false;
        QWidget* shown = shownIn(window);
        if (!shown)
            return false;
        // The native position is mapped into the shown widget's points, because the window may be
        // scaled inside its frame.
        const QPointF at = KSWindowFrame::mapFromNativeWindow(shown, mouse->position());
        QWidget* hit = shown->childAt(at.toPoint());
        KSNavigationController* nav = hit ? swipeableNavigation(hit) : nullptr;
        // Held only when all three hold: the press lands on a controller that may pop, it is
        // within kEdgeWidth of that controller's left side, and a scroller sits under it.
        // Otherwise the press is delivered normally.
        if (!nav || nav->mapFrom(shown, at).x() >= kEdgeWidth || !scrollsUnder(hit, nav))
            return false;
        m_edgeNavigation = nav;
        // A clone is kept because Qt owns the event being filtered; the press is eaten, so the
        // scroller does not see it yet.
        m_heldPress.reset(mouse->clone());
        m_edgeSwiping = false;
        m_edgeStart = mouse->globalPosition();
        return true;
    }
    case QEvent::MouseMove: {
        if (!m_heldPress)
            return false;
        // Once the drag is a swipe, every move is eaten until the release.
        if (m_edgeSwiping)
            return true;
        KSNavigationController* nav = m_edgeNavigation;
        const QPointF moved
            = nav ? nav->mapFromGlobal(mouse->globalPosition()) - nav->mapFromGlobal(m_edgeStart) : QPointF();
        // Example with kEdgeSlop 10: moving (12, 3) becomes a swipe; (4, 11) or (-11, 0) gives the
        // press back; (5, 5) keeps waiting.
        if (nav && moved.x() > kEdgeSlop && qAbs(moved.y()) < moved.x()) {
            m_edgeSwiping = true;
            return true;
        }
        // A controller destroyed while the press is held also gives the press back.
        if (!nav || qAbs(moved.y()) > kEdgeSlop || moved.x() < -kEdgeSlop) {
            giveBack(window);
            return false;
        }
        return true; // not known yet
    }
    case QEvent::MouseButtonRelease: {
        // A release of any other button is left alone.
        if (!m_heldPress || mouse->button() != m_heldPress->button())
            return false;
        if (!m_edgeSwiping) {
            // A tap at the edge.
            giveBack(window);
            return false;
        }
        // The state is cleared before the pop. The release is eaten even when the drag falls
        // short, in which case there is no pop and the held press is never replayed.
        QPointer<KSNavigationController> nav = m_edgeNavigation;
        m_heldPress.reset();
        m_edgeNavigation = nullptr;
        m_edgeSwiping = false;
        if (nav
            && isSwipe(nav, nav->mapFromGlobal(mouse->globalPosition()) - nav->mapFromGlobal(m_edgeStart)))
            nav->popViewController(true);
        return true;
    }
    default:
        return false;
    }
}

void KSBackSwipe::giveBack(QWindow* window)
{
    // The press is moved out first, so m_heldPress is already empty while the replay re-enters the
    // filter. m_givingBack makes the window path let the replay through, and widgets then see it
    // as a normal press. Moves eaten while waiting are not replayed.
    const std::unique_ptr<QMouseEvent> press = std::move(m_heldPress);
    m_edgeNavigation = nullptr;
    m_edgeSwiping = false;
    if (!press)
        return;
    m_givingBack = true;
    QCoreApplication::sendEvent(window, press.get());
    m_givingBack = false;
}

void KSBackSwipe::widgetEvent(QWidget* widget, QMouseEvent* mouse)
{
    if (mouse->button() != Qt::LeftButton)
        return;
    // The same event passes the filter once per receiver while it propagates: keep the first.
    if (mouse->type() == QEvent::MouseButtonPress) {
        // A repeat receiver of the same press keeps the first controller found, but when that
        // first receiver had none, receivers further up may still find one.
        if (mouse->timestamp() != m_pressStamp || !m_navigation) {
            m_pressStamp = mouse->timestamp();
            m_navigation = swipeableNavigation(widget);
            m_start = mouse->globalPosition();
        }
        return;
    }
    // Cleared on the first receiver of the release, so one press gives at most one pop and later
    // receivers of the same release find nothing.
    QPointer<KSNavigationController> nav = m_navigation;
    m_navigation = nullptr;
    if (!nav)
        return;
    // In the screen's points: the window may be shown scaled.
    if (isSwipe(nav, nav->mapFromGlobal(mouse->globalPosition()) - nav->mapFromGlobal(m_start)))
        nav->popViewController(true);
}
