/*
 * Holds a list of child screens, shows only the selected one above a bottom bar, and keeps the
 * bar's items, the selection index and the children's visibility in step. setViewControllers and
 * setSelectedIndex change the selection: each stores m_selected, updates the bar, runs
 * layoutContent, sends appearance transitions while on screen, then emits selectedIndexChanged. A
 * child destroyed elsewhere is dropped by a destroyed hook, while children removed by
 * setViewControllers are disconnected, released and deleted later. Rotation and status bar
 * questions go to the selected child.
 */
#include "KSTabBarController.h"

#include "KSDevice.h"
#include "KSNavigationController.h"
#include "KSTabBar.h"

KSTabBarController::KSTabBarController(QWidget* parent)
    : KSViewController(parent)
    , m_bar(new KSTabBar(this))
{
    // A tap on the selected tab pops that tab's stack; a tap on another tab switches to it.
    connect(m_bar, &KSTabBar::itemTapped, this, &KSTabBarController::tabTapped);
    connect(m_bar, &KSTabBar::layoutChanged, this, &KSTabBarController::layoutContent);
}

KSTabBarController::~KSTabBarController()
{
    // Children die after this object's members: stop listening to them first.
    for (KSViewController* c : std::as_const(m_children))
        disconnect(c, nullptr, this, nullptr);
}

void KSTabBarController::setViewControllers(const QList<KSViewController*>& controllers)
{
    // Read before anything changes, because appearance callbacks go out only while this controller
    // is on screen or arriving.
    const bool onScreen = appearance() == Appearance::Appeared || appearance() == Appearance::Appearing;
    KSViewController* oldSelected = selectedViewController();
    QList<KSViewController*> fresh;
    // Null entries and repeats are dropped, so [A, null, A, B] becomes [A, B], which the indexOf
    // lookups rely on.
    for (KSViewController* c : controllers)
        if (c && !fresh.contains(c))
            fresh.append(c);

    const QList<KSViewController*> old = m_children;
    m_children = fresh;
    // A surviving selected child stays selected at its new position: old [A, B] with B selected,
    // new [C, B] gives 1. Otherwise the first tab is selected, or -1 for an empty list.
    int newIndex = fresh.indexOf(oldSelected);
    if (newIndex < 0)
        newIndex = fresh.isEmpty() ? -1 : 0;
    m_selected = newIndex;
    KSViewController* newSelected = selectedViewController();

    QList<KSTabBarItem*> items;
    for (KSViewController* c : fresh) {
        // Only newcomers are set up, so kept children are not connected twice.
        if (!old.contains(c)) {
            adoptChild(c);
            c->hide();
            // Keeps m_children free of deleted children and clamps m_selected, which becomes -1
            // when the list empties.
            connect(c, &QObject::destroyed, this, [this, c] {
                const int i = m_children.indexOf(c);
                if (i < 0)
                    return;
                m_children.removeAt(i);
                if (m_selected >= m_children.size())
                    m_selected = m_children.size() - 1;
            });
            // A navigation child can hide the bar, so changes to its stack trigger a relayout.
            if (auto* nav = qobject_cast<KSNavigationController*>(c))
                connect(nav, &KSNavigationController::viewControllersChanged, this,
                    &KSTabBarController::layoutContent);
        }
        // Items follow fresh, so bar index i matches m_children[i].
        items.append(c->tabBarItem());
    }
    m_bar->setItems(items);
    m_bar->setSelectedIndex(m_selected);

    // Runs before old children are released, so the outgoing child still gets its disappearance.
    if (oldSelected != newSelected && onScreen)
        transitionAppearance(oldSelected, newSelected, false);
    for (KSViewController* c : old) {
        if (fresh.contains(c))
            continue;
        disconnect(c, nullptr, this, nullptr);
        releaseChild(c);
        c->deleteLater();
    }
    layoutContent();
    // Emitted only when the selected object changed, not when it merely moved index.
    if (oldSelected != newSelected)
        emit selectedIndexChanged(m_selected);
}

KSViewController* KSTabBarController::selectedViewController() const
{
    return m_selected >= 0 && m_selected < m_children.size() ? m_children.at(m_selected) : nullptr;
}

void KSTabBarController::setSelectedViewController(KSViewController* controller)
{
    const int index = m_children.indexOf(controller);
    if (index >= 0)
        setSelectedIndex(index);
}

void KSTabBarController::setSelectedIndex(int index)
{
    // Bad indexes and reselecting the current tab do nothing.
    if (index < 0 || index >= m_children.size() || index == m_selected)
        return;
    const bool onScreen = appearance() == Appearance::Appeared || appearance() == Appearance::Appearing;
    KSViewController* oldSelected = selectedViewController();
    KSViewController* newSelected = m_children.at(index);
    // Stored before layoutContent so it shows the new child and hides the old.
    m_selected = index;
    m_bar->setSelectedIndex(index);
    layoutContent();
    if (onScreen)
        transitionAppearance(oldSelected, newSelected, false);
    emit selectedIndexChanged(index);
    // The status bar style comes from the selected child.
    setNeedsStatusBarAppearanceUpdate();
}

void KSTabBarController::tabTapped(int index)
{
    if (index == m_selected) {
        if (auto* nav = qobject_cast<KSNavigationController*>(selectedViewController()))
            nav->popToRootViewController(true);
        return;
    }
    setSelectedIndex(index);
}

QList<KSViewController*> KSTabBarController::appearanceChildren() const
{
    // Only the selected child receives appearance callbacks.
    if (KSViewController* selected = selectedViewController())
        return { selected };
    return {};
}

void KSTabBarController::layoutContent()
{
    KSViewController* selected = selectedViewController();
    auto* nav = qobject_cast<KSNavigationController*>(selected);
    const bool barShown = !(nav && nav->hidesBottomBar());
    m_bar->setBottomInset(KSDevice::homeIndicatorHeight());
    // If contentHeight is 49 and the inset 34, the bar is 83 high and starts at height() - 83.
    const int barHeight = KSTabBar::contentHeight + m_bar->bottomInset();
    m_bar->setGeometry(0, height() - barHeight, width(), barHeight);
    m_bar->setVisible(barShown);
    // A translucent bar overlaps the content; an opaque one takes its height: 800 high with an 83
    // bar leaves 717.
    const int contentHeight = barShown && !m_bar->isTranslucent() ? height() - barHeight : height();
    for (KSViewController* c : m_children) {
        if (c == selected) {
            c->setGeometry(0, 0, width(), qMax(0, contentHeight));
            // The view loads only once this controller is visible.
            if (isVisible())
                c->loadViewIfNeeded();
            c->show();
        } else {
            c->hide();
        }
    }
    // Keeps the bar above the child it overlaps.
    m_bar->raise();
}

void KSTabBarController::resizeEvent(QResizeEvent* event)
{
    KSViewController::resizeEvent(event);
    layoutContent();
}

KSViewController* KSTabBarController::rotationChild() const
{
    if (KSViewController* selected = selectedViewController())
        return selected;
    // With no children, callers fall back to the base class.
    return m_children.isEmpty() ? nullptr : m_children.first();
}

bool KSTabBarController::shouldAutorotate() const
{
    KSViewController* c = rotationChild();
    return c ? c->shouldAutorotate() : KSViewController::shouldAutorotate();
}

KSInterfaceOrientationMask KSTabBarController::supportedInterfaceOrientations() const
{
    KSViewController* c = rotationChild();
    return c ? c->supportedInterfaceOrientations() : KSViewController::supportedInterfaceOrientations();
}

KSInterfaceOrientation KSTabBarController::preferredInterfaceOrientationForPresentation() const
{
    KSViewController* c = rotationChild();
    return c ? c->preferredInterfaceOrientationForPresentation()
             : KSViewController::preferredInterfaceOrientationForPresentation();
}
