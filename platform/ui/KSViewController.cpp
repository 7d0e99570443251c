/*
 * Implements the screen base: view loading on first use, the appearance states, child screens and
 * modal presentation. beginAppearanceTransition and endAppearanceTransition move a screen through
 * Appearing to Appeared or Disappearing to Disappeared, fire the will and did hooks and repeat
 * into appearanceChildren; a repeated call in the same state does nothing. Presentation links sit
 * on the top ancestor of each parent chain, so any page inside a container asks that ancestor. A
 * presented screen is reparented to the window and covers it, and dismissal tears down the whole
 * chain above its target.
 */
#include "KSViewController.h"

#include "KSNavigationController.h"
#include "KSTabBarController.h"
#include "KSTableView.h"
#include "KSWindow.h"

#include <QAbstractButton>
#include <QShowEvent>

namespace {

// A hidden child that nobody hid was made after its parent came on screen.
void showImplicitChildren(QWidget* widget)
{
    // Windows are skipped. A visible child is searched further since its own late-made children
    // were left hidden too, while a hidden child is shown only if no one called show or hide on
    // it.
    for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow())
            continue;
        if (child->isVisible())
            showImplicitChildren(child);
        else if (!child->testAttribute(Qt::WA_WState_ExplicitShowHide))
            child->show();
    }
}

}

KSViewController::KSViewController(QWidget* parent)
    : QWidget(parent)
    , m_navigationItem(new KSNavigationItem(this))
    , m_tabBarItem(new KSTabBarItem(this))
{
    // Screens are opaque white unless a subclass changes the palette or the fill.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}

KSViewController::~KSViewController()
{
    // A presented chain has no other owner than its host widget.
    if (m_presented) {
        // Clearing the back link first leaves the presented screen with no presenter when it is
        // deleted later.
        m_presented->m_presenting = nullptr;
        m_presented->deleteLater();
    }
    // The presenter's link is cleared only while it still points here, so a presenter already
    // showing another screen keeps its link.
    if (m_presenting && m_presenting->m_presented == this)
        m_presenting->m_presented = nullptr;
}

QWidget* KSViewController::view()
{
    loadViewIfNeeded();
    return this;
}

void KSViewController::loadViewIfNeeded()
{
    if (m_viewLoaded)
        return;
    // Marked first so that viewDidLoad may use view() itself.
    m_viewLoaded = true;
    viewDidLoad();
    // Qt leaves children made under a widget already on screen hidden; a view loaded late shows
    // what viewDidLoad made, as a view loaded before its first show would.
    if (isVisible())
        showImplicitChildren(this);
}

void KSViewController::setTitle(const QString& title)
{
    m_title = title;
    m_navigationItem->setTitle(title);
}

KSNavigationController* KSViewController::navigationController() const
{
    // Walks parent screens, not widgets, so a presented screen, which never has a parent screen,
    // finds no navigation controller above its presenter.
    for (KSViewController* p = m_parentViewController; p; p = p->m_parentViewController)
        if (auto* nav = qobject_cast<KSNavigationController*>(p))
            return nav;
    return nullptr;
}

KSTabBarController* KSViewController::tabBarController() const
{
    for (KSViewController* p = m_parentViewController; p; p = p->m_parentViewController)
        if (auto* tab = qobject_cast<KSTabBarController*>(p))
            return tab;
    return nullptr;
}

KSViewController* KSViewController::presentationRoot() const
{
    // Presentation links live on the top ancestor: a page inside a tab bar or navigation
    // controller shares its container's presented and presenting screens.
    const KSViewController* vc = this;
    while (vc->m_parentViewController)
        vc = vc->m_parentViewController;
    return const_cast<KSViewController*>(vc);
}

KSViewController* KSViewController::presentingViewController() const
{
    return presentationRoot()->m_presenting;
}

KSViewController* KSViewController::presentedViewController() const
{
    return presentationRoot()->m_presented;
}

KSWindow* KSViewController::hostWindow() const
{
    return qobject_cast<KSWindow*>(window());
}

bool KSViewController::dismissWithEscape()
{
    // A table with a row swiped open is closed first; only the first visible such table is closed,
    // and Escape stops there.
    for (KSTableView* table : findChildren<KSTableView*>()) {
        if (table->isVisible() && table->swipedRow()) {
            table->endSwipe();
            return true;
        }
    }
    // With no presenter the screen is a root or a child of one, so Escape has nothing more to
    // close.
    if (!presentingViewController())
        return false;
    // If this screen presents nothing, the screen itself is dismissed along with its container.
    dismissViewController(true);
    return true;
}

void KSViewController::setBackButton(QAbstractButton* button)
{
    m_backButton = button;
}

QAbstractButton* KSViewController::backButton() const
{
    return m_backButton;
}

void KSViewController::presentViewController(
    KSViewController* controller, bool animated, std::function<void()> completion)
{
    // The new screen goes on top of whatever is already presented, so presenting from a screen
    // deep in the chain still stacks at the top.
    KSViewController* presenter = presentationRoot();
    while (presenter->m_presented)
        presenter = presenter->m_presented;
    // Refused when null, already presented, already a child screen, or the current top itself; a
    // refused call also skips completion.
    if (!controller || controller == presenter || controller->m_presenting
        || controller->m_parentViewController)
        return;

    // Loaded before the show, so the widgets made by viewDidLoad are there at the first show.
    controller->loadViewIfNeeded();
    controller->m_presenting = presenter;
    presenter->m_presented = controller;

    // A KSWindow hosts the screen and raises its overlays above it; otherwise the presenter's
    // top-level widget hosts it and layoutPresented keeps it sized.
    KSWindow* win = presenter->hostWindow();
    QWidget* host = win ? static_cast<QWidget*>(win) : presenter->window();
    controller->setParent(host);
    controller->setGeometry(host->rect());
    controller->show();
    controller->raise();
    if (win)
        win->raiseOverlays();

    // Appearance calls go out only while the presenter is on screen. A FullScreen screen makes the
    // presenter disappear; an OverFullScreen one leaves it appeared and only the new screen
    // appears.
    const bool onScreen
        = presenter->m_appearance == Appearance::Appeared || presenter->m_appearance == Appearance::Appearing;
    const bool covers = controller->m_modalStyle == ModalPresentationStyle::FullScreen;
    if (onScreen)
        transitionAppearance(covers ? presenter : nullptr, controller, animated);
    if (win) {
        win->updateInterfaceOrientation();
        win->setNeedsStatusBarAppearanceUpdate();
    }
    // Completion runs synchronously, after every appearance call.
    if (completion)
        completion();
}

void KSViewController::dismissViewController(bool animated, std::function<void()> completion)
{
    KSViewController* root = presentationRoot();
    // The target is what the root presents or, when it presents nothing, the root itself if it was
    // presented; a screen neither presenting nor presented has nothing to dismiss.
    KSViewController* target
        = root->m_presented ? root->m_presented.data() : (root->m_presenting ? root : nullptr);
    if (!target)
        return;
    // Held as QPointers because the hooks called below may delete screens.
    QPointer<KSViewController> presenter = target->m_presenting;
    KSWindow* win = target->hostWindow();

    QList<QPointer<KSViewController>> chain;
    // Example: root A presents B, which presents C; dismissing from A targets B and the list is C
    // then B, so C gets its disappear calls before B.
    for (KSViewController* p = target; p; p = p->m_presented)
        chain.prepend(p); // top-most first
    bool wasOnScreen = false;
    for (const auto& p : chain) {
        p->m_beingDismissed = true;
        p->m_movingFromParent = true;
        if (p->m_appearance == Appearance::Appeared || p->m_appearance == Appearance::Appearing) {
            wasOnScreen = true;
            p->beginAppearanceTransition(false, animated);
        }
    }
    // The presenter comes back only if something on screen went away and it had disappeared; under
    // an OverFullScreen screen it never left and gets no calls.
    const bool presenterReturns
        = wasOnScreen && presenter && presenter->m_appearance == Appearance::Disappeared;
    if (presenterReturns)
        presenter->beginAppearanceTransition(true, animated);
    // All did calls go after all will calls, the same order transitionAppearance keeps.
    for (const auto& p : chain)
        if (p)
            p->endAppearanceTransition();
    if (presenterReturns && presenter)
        presenter->endAppearanceTransition();

    // Unlinked first, so the presenter can present again at once.
    if (presenter)
        presenter->m_presented = nullptr;
    for (const auto& p : chain) {
        if (!p)
            continue;
        p->m_presenting = nullptr;
        p->m_presented = nullptr;
        p->m_beingDismissed = false;
        p->m_movingFromParent = false;
        // Hidden now so the screens vanish at once; deletion waits until control returns to the
        // event loop.
        p->hide();
        p->deleteLater();
    }
    if (win) {
        win->updateInterfaceOrientation();
        win->setNeedsStatusBarAppearanceUpdate();
    }
    if (completion)
        completion();
}

void KSViewController::setNeedsStatusBarAppearanceUpdate()
{
    if (KSWindow* win = hostWindow())
        win->setNeedsStatusBarAppearanceUpdate();
}

void KSViewController::setPrefersNavigationBarHidden(bool hidden)
{
    m_prefersNavigationBarHidden = hidden;
    // Applied only when this screen is the top of its navigation stack; otherwise the preference
    // is just stored.
    if (KSNavigationController* nav = navigationController(); nav && nav->topViewController() == this)
        nav->setNavigationBarHidden(hidden);
}

void KSViewController::beginAppearanceTransition(bool appearing, bool animated)
{
    if (appearing) {
        // A repeated begin in the same direction does nothing, so no hook fires twice.
        if (m_appearance == Appearance::Appeared || m_appearance == Appearance::Appearing)
            return;
        // viewDidLoad always runs before the first viewWillAppear.
        loadViewIfNeeded();
        m_appearance = Appearance::Appearing;
        m_transitionAnimated = animated;
        viewWillAppear(animated);
    } else {
        if (m_appearance == Appearance::Disappeared || m_appearance == Appearance::Disappearing)
            return;
        m_appearance = Appearance::Disappearing;
        m_transitionAnimated = animated;
        viewWillDisappear(animated);
    }
    // Children begin after the parent's will hook, so a parent's viewWillAppear runs before its
    // page's.
    for (KSViewController* child : appearanceChildren())
        child->beginAppearanceTransition(appearing, animated);
}

void KSViewController::transitionAppearance(
    KSViewController* leaving, KSViewController* coming, bool animated)
{
    if (leaving)
        leaving->beginAppearanceTransition(false, animated);
    if (coming)
        coming->beginAppearanceTransition(true, animated);
    if (leaving)
        leaving->endAppearanceTransition();
    if (coming)
        coming->endAppearanceTransition();
}

void KSViewController::endAppearanceTransition()
{
    // Completes whichever begin came last; with no transition under way the call does nothing and
    // children are left alone.
    if (m_appearance == Appearance::Appearing) {
        m_appearance = Appearance::Appeared;
        viewDidAppear(m_transitionAnimated);
    } else if (m_appearance == Appearance::Disappearing) {
        m_appearance = Appearance::Disappeared;
        viewDidDisappear(m_transitionAnimated);
    } else {
        return;
    }
    for (KSViewController* child : appearanceChildren())
        child->endAppearanceTransition();
}

void KSViewController::addChildViewController(KSViewController* child)
{
    if (!child || child == this)
        return;
    // A screen has one parent, so it is taken from any other parent first.
    if (child->m_parentViewController && child->m_parentViewController != this)
        child->m_parentViewController->removeChildViewController(child);
    child->m_parentViewController = this;
    // Adding the same child twice keeps one entry.
    if (!m_embedded.contains(child))
        m_embedded.append(child);
}

void KSViewController::removeChildViewController(KSViewController* child)
{
    // Dropped from the list even if its parent link points elsewhere; the link is cleared only
    // when it points here.
    m_embedded.removeAll(child);
    if (child && child->m_parentViewController == this)
        child->m_parentViewController = nullptr;
}

QList<KSViewController*> KSViewController::childViewControllers() const
{
    QList<KSViewController*> list;
    // Entries are QPointers, so deleted children drop out here without being removed.
    for (const QPointer<KSViewController>& c : m_embedded)
        if (c)
            list.append(c);
    return list;
}

void KSViewController::setChildTakesPartInAppearance(KSViewController* child, bool takesPart)
{
    // Ignored for screens not added here. The flag lives on the child, so it goes with the child
    // when moved to another parent.
    if (child && m_embedded.contains(child))
        child->m_takesPart = takesPart;
}

QList<KSViewController*> KSViewController::appearanceChildren() const
{
    QList<KSViewController*> list;
    for (const QPointer<KSViewController>& c : m_embedded)
        if (c && c->m_takesPart)
            list.append(c);
    return list;
}

void KSViewController::adoptChild(KSViewController* child)
{
    // Unlike addChildViewController, this reparents the widget too and leaves the child list
    // alone.
    child->m_parentViewController = this;
    if (child->parentWidget() != this)
        child->setParent(this);
}

void KSViewController::releaseChild(KSViewController* child)
{
    if (child->m_parentViewController == this)
        child->m_parentViewController = nullptr;
    // Hidden while still a child, so its hideEvent sees no window and sends no appearance calls.
    child->hide();
    if (child->parentWidget() == this)
        child->setParent(nullptr);
}

void KSViewController::showEvent(QShowEvent* event)
{
    // Showing counts as use, so the view is loaded before the show is handled.
    loadViewIfNeeded();
    QWidget::showEvent(event);
    // A screen shown as a window of its own has no container to tell it.
    if (isWindow() && !event->spontaneous() && m_appearance == Appearance::Disappeared)
        transitionAppearance(nullptr, this, false);
}

void KSViewController::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Only a top-level screen hidden by the program disappears here; spontaneous hides such as
    // minimizing send nothing, and contained screens get their calls from their containers.
    if (isWindow() && !event->spontaneous() && m_appearance == Appearance::Appeared)
        transitionAppearance(this, nullptr, false);
}

void KSViewController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Keeps the presented screens this screen hosts directly at its full size.
    layoutPresented();
}

void KSViewController::layoutPresented()
{
    // Presented over a screen that is its own window: cover it whole.
    for (KSViewController* p = m_presented; p; p = p->m_presented)
        if (p->parentWidget() == this)
            p->setGeometry(rect());
}
