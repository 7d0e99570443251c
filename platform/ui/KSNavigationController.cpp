/*
 * Keeps a stack of screens under a navigation bar and shows only the top one. Every push, pop and
 * replacement goes through setStack. It adopts new screens, swaps the visible top and refreshes
 * the bar from the top's navigation item. It also runs the appearance transition while on screen
 * and deletes screens that left. Orientation, autorotation and status bar questions go to the top
 * screen.
 */
#include "KSNavigationController.h"

#include "KSBackSwipe.h"
#include "KSDevice.h"
#include "KSNavigationBar.h"
#include "KSWindow.h"

KSNavigationController::KSNavigationController(KSViewController* rootViewController, QWidget* parent)
    : KSViewController(parent)
    , m_bar(new KSNavigationBar(this))
{
    connect(m_bar, &KSNavigationBar::backTapped, this, [this] { popViewController(true); });
    KSBackSwipe::installOnce();
    if (rootViewController)
        setStack({ rootViewController }, false);
    else
        refreshBar();
}

KSNavigationController::~KSNavigationController()
{
    // Children die after this object's members: stop listening to them first.
    for (KSViewController* c : std::as_const(m_stack))
        disconnect(c, nullptr, this, nullptr);
}

KSViewController* KSNavigationController::visibleViewController() const
{
    if (KSViewController* presented = presentedViewController())
        return presented;
    return topViewController();
}

void KSNavigationController::pushViewController(KSViewController* controller, bool animated)
{
    // A null screen, or one already in the stack, is ignored, so each screen appears at most once.
    if (!controller || m_stack.contains(controller))
        return;
    QList<KSViewController*> stack = m_stack;
    stack.append(controller);
    setStack(stack, animated);
}

KSViewController* KSNavigationController::popViewController(bool animated)
{
    // The root is never popped; with fewer than two screens nothing happens.
    if (m_stack.size() < 2)
        return nullptr;
    KSViewController* popped = m_stack.last();
    setStack(m_stack.mid(0, m_stack.size() - 1), animated);
    return popped;
}

QList<KSViewController*> KSNavigationController::popToRootViewController(bool animated)
{
    if (m_stack.isEmpty())
        return {};
    return popToViewController(m_stack.first(), animated);
}

QList<KSViewController*> KSNavigationController::popToViewController(
    KSViewController* controller, bool animated)
{
    const int index = m_stack.indexOf(controller);
    // A screen that is not in the stack, or is already the top, pops nothing. For example, with A
    // B C D, popping to B returns C D and leaves A B.
    if (index < 0 || index == m_stack.size() - 1)
        return {};
    const QList<KSViewController*> popped = m_stack.mid(index + 1);
    setStack(m_stack.mid(0, index + 1), animated);
    return popped;
}

void KSNavigationController::setViewControllers(const QList<KSViewController*>& controllers, bool animated)
{
    QList<KSViewController*> stack;
    // Nulls and repeats are dropped, and each screen keeps its first place.
    for (KSViewController* c : controllers)
        if (c && !stack.contains(c))
            stack.append(c);
    setStack(stack, animated);
}

void KSNavigationController::setStack(const QList<KSViewController*>& stack, bool animated)
{
    KSViewController* oldTop = topViewController();
    QList<KSViewController*> removed;
    // For example, going from old A B C to new A D removes B and C, and D is adopted.
    for (KSViewController* c : m_stack)
        if (!stack.contains(c))
            removed.append(c);
    for (KSViewController* c : stack) {
        if (m_stack.contains(c))
            continue;
        adoptChild(c);
        // A screen deleted by someone else leaves the stack quietly.
        connect(c, &QObject::destroyed, this, [this, c] { m_stack.removeAll(c); });
    }
    m_stack = stack;
    KSViewController* newTop = topViewController();

    if (oldTop != newTop) {
        // Appearance callbacks run only while this controller is on screen or coming on screen;
        // otherwise the top just changes.
        const bool onScreen = appearance() == Appearance::Appeared || appearance() == Appearance::Appearing;
        if (newTop) {
            // The new top's preference decides whether the bar shows.
            m_barHidden = newTop->prefersNavigationBarHidden();
            layoutContent();
            // Loaded before it is first shown, so that what viewDidLoad makes shows with it; a
            // stack that is not on screen loads its top when it comes on screen.
            if (isVisible())
                newTop->loadViewIfNeeded();
            newTop->show();
            newTop->raise();
            m_bar->raise();
        }
        refreshBar();
        if (onScreen) {
            // Marked as moving from its parent only when it really leaves the stack, not when a
            // push covers it.
            if (oldTop)
                oldTop->setMovingFromParent(removed.contains(oldTop));
            transitionAppearance(oldTop, newTop, animated);
        }
        // A covered old top stays in the stack but hidden; a removed one is deleted below.
        if (oldTop && !removed.contains(oldTop))
            oldTop->hide();
    } else {
        refreshBar();
    }
    for (KSViewController* c : removed) {
        // Each removed screen is released and deleted when control returns to the event loop, so
        // pointers to it stay usable until then.
        disconnect(c, &QObject::destroyed, this, nullptr);
        c->setMovingFromParent(false);
        releaseChild(c);
        c->deleteLater();
    }
    // Screens below the top are kept hidden.
    for (KSViewController* c : m_stack)
        if (c != newTop)
            c->hide();
    emit viewControllersChanged();
    setNeedsStatusBarAppearanceUpdate();
    // The new top screen may not allow the window's orientation (a reader left in landscape).
    if (oldTop != newTop)
        if (KSWindow* win = hostWindow())
            win->updateInterfaceOrientation();
}

QList<KSViewController*> KSNavigationController::appearanceChildren() const
{
    // Only the top screen takes part in appearance events.
    if (KSViewController* top = topViewController())
        return { top };
    return {};
}

void KSNavigationController::setNavigationBarHidden(bool hidden, bool animated)
{
    if (m_barHidden == hidden)
        return;
    m_barHidden = hidden;
    layoutContent();
}

void KSNavigationController::setBarColor(const QColor& colour)
{
    m_bar->setBarColor(colour);
}

bool KSNavigationController::hidesBottomBar() const
{
    // One asking screen anywhere in the stack is enough, so the tab bar stays hidden under later
    // pushes that do not ask.
    for (KSViewController* c : m_stack)
        if (c->hidesBottomBarWhenPushed())
            return true;
    return false;
}

int KSNavigationController::barHeight() const
{
    // For example, a 47-point top inset gives a height of 91.
    return m_bar->topInset() + KSNavigationBar::contentHeight;
}

void KSNavigationController::refreshBar()
{
    KSViewController* top = topViewController();
    m_bar->setItem(top ? top->navigationItem() : nullptr, m_stack.size() > 1);
}

void KSNavigationController::layoutContent()
{
    KSWindow* win = hostWindow();
    // Without a host window, the device's status bar height is used.
    m_bar->setTopInset(win ? win->safeAreaTop() : KSDevice::statusBarHeight());
    m_bar->setGeometry(0, 0, width(), barHeight());
    m_bar->setVisible(!m_barHidden);
    m_bar->raise();
    // A hidden bar lets the top screen fill the whole height; a height of 844 with a 91 bar leaves
    // the screen 753.
    const int top = m_barHidden ? 0 : barHeight();
    if (KSViewController* c = topViewController())
        c->setGeometry(0, top, width(), qMax(0, height() - top));
}

void KSNavigationController::resizeEvent(QResizeEvent* event)
{
    KSViewController::resizeEvent(event);
    layoutContent();
}

bool KSNavigationController::shouldAutorotate() const
{
    KSViewController* top = topViewController();
    return top ? top->shouldAutorotate() : KSViewController::shouldAutorotate();
}

KSInterfaceOrientationMask KSNavigationController::supportedInterfaceOrientations() const
{
    KSViewController* top = topViewController();
    return top ? top->supportedInterfaceOrientations() : KSViewController::supportedInterfaceOrientations();
}

KSInterfaceOrientation KSNavigationController::preferredInterfaceOrientationForPresentation() const
{
    KSViewController* top = topViewController();
    return top ? top->preferredInterfaceOrientationForPresentation()
               : KSViewController::preferredInterfaceOrientationForPresentation();
}
