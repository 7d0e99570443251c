/*
 * Hosts the screen tree in a fixed-size, device-shaped widget: it owns the root screen, the status
 * bar overlay and an optional frame. The deciding screen, asked about rotation, is the top-most
 * FullScreen screen presented above the root; the status bar screen is reached from it through
 * childViewControllerForStatusBarStyle. Root changes, presentation and dismissal each call
 * updateInterfaceOrientation and setNeedsStatusBarAppearanceUpdate, which resize the widget,
 * restyle the status bar and relayout navigation bars. An application-wide event filter turns
 * Alt+Left and the mouse back button into goBack, and Escape goes to the top screen.
 */
#include "KSWindow.h"

#include "KSAlertController.h"
#include "KSDevice.h"
#include "KSNavigationBar.h"
#include "KSNavigationController.h"
#include "KSStatusBarView.h"
#include "KSTabBarController.h"
#include "KSViewController.h"
#include "KSWindowFrame.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolButton>

namespace {
// The key window is process-wide; the first window made becomes it, and the QPointer clears when
// that window is deleted.
QPointer<KSWindow> g_keyWindow;
// Process-wide switch read by makeKeyAndVisible; a window already given a frame keeps it.
bool g_shownInFrame = false;
}

KSWindow::KSWindow(QWidget* parent)
    : QWidget(parent)
    , m_statusBar(new KSStatusBarView(this))
{
    // Closing only hides the window; Qt does not delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Marked as an overlay so raiseOverlays keeps it above the screens.
    m_statusBar->setProperty("ksOverlay", true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
    setWindowTitle(QApplication::applicationDisplayName());
    // Sized to the device screen in portrait; applyOrientation swaps the sides for landscape.
    setFixedSize(KSDevice::screenSize());
    // Filters the whole application, so key and button presses aimed at any widget of this window
    // reach eventFilter first.
    qApp->installEventFilter(this);
    if (!g_keyWindow)
        g_keyWindow = this;
}

KSWindow::~KSWindow()
{
    // Screens go before the window's own widgets so that they can still find it while leaving.
    if (m_root)
        delete m_root.data();
    if (m_frame) {
        m_frame->releaseDevice();
        delete m_frame.data();
    }
}

void KSWindow::setShownInFrame(bool on)
{
    g_shownInFrame = on;
}

KSWindowFrame* KSWindow::frame() const
{
    return m_frame;
}

KSWindow* KSWindow::keyWindow()
{
    return g_keyWindow;
}

KSViewController* KSWindow::rootViewController() const
{
    return m_root;
}

void KSWindow::makeKeyWindow()
{
    g_keyWindow = this;
}

void KSWindow::makeKeyAndVisible()
{
    makeKeyWindow();
    // A frame is made only for a top-level window while frames are on, and then the frame presents
    // the window instead of it being raised here.
    if (!m_frame && g_shownInFrame && !parentWidget())
        m_frame = new KSWindowFrame(this);
    show();
    if (m_frame) {
        m_frame->present();
        return;
    }
    // A minimized window is restored before it is raised.
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void KSWindow::setRootViewController(KSViewController* controller)
{
    if (controller == m_root)
        return;
    // Kept as a QPointer since the old root may go away during the calls below.
    QPointer<KSViewController> old = m_root;
    const bool onScreen = isVisible();
    m_root = controller;
    if (controller) {
        // Reparented and sized before the appearance calls, so the new root is laid out when it
        // appears.
        controller->setParent(this);
        controller->setGeometry(rect());
        // The root's view loads as soon as it is the window's root, shown or not.
        controller->loadViewIfNeeded();
        controller->show();
        // Lowered beneath screens presented on the window and beneath the overlays.
        controller->lower();
    }
    // Appearance calls go only from a window on screen; a hidden window sends them from showEvent
    // instead.
    if (onScreen)
        KSViewController::transitionAppearance(old, controller, false);
    if (old) {
        old->hide();
        // The old root is deleted later, after its disappear calls.
        old->deleteLater();
    }
    raiseOverlays();
    updateInterfaceOrientation();
    setNeedsStatusBarAppearanceUpdate();
}

KSViewController* KSWindow::topmostViewControllerOf(KSViewController* controller)
{
    // Descends through the selected tab, the visible navigation screen or the presented screen
    // until none is left. Example: a tab bar whose selected tab is a navigation stack showing
    // screen S, with nothing presented, gives S.
    KSViewController* vc = controller;
    while (vc) {
        KSViewController* next = nullptr;
        if (auto* tab = qobject_cast<KSTabBarController*>(vc))
            next = tab->selectedViewController();
        else if (auto* nav = qobject_cast<KSNavigationController*>(vc))
            next = nav->visibleViewController();
        else
            next = vc->presentedViewController();
        if (!next)
            return vc;
        vc = next;
    }
    return vc;
}

KSViewController* KSWindow::topViewController() const
{
    return m_root ? topmostViewControllerOf(m_root) : nullptr;
}

KSViewController* KSWindow::decidingViewController() const
{
    KSViewController* vc = m_root;
    if (!vc)
        return nullptr;
    // Only FullScreen screens take over deciding. Example: root R presents F as FullScreen, which
    // presents alert A as OverFullScreen: F decides.
    for (KSViewController* p = vc->m_presented; p; p = p->m_presented)
        if (p->modalPresentationStyle() == KSViewController::ModalPresentationStyle::FullScreen)
            vc = p;
    return vc;
}

KSViewController* KSWindow::statusBarViewController() const
{
    // Containers hand the question down to a child until one returns none.
    KSViewController* vc = decidingViewController();
    while (vc) {
        KSViewController* child = vc->childViewControllerForStatusBarStyle();
        if (!child)
            break;
        vc = child;
    }
    return vc;
}

void KSWindow::setDeviceOrientation(KSInterfaceOrientation orientation)
{
    m_deviceOrientation = orientation;
    attemptRotationToDeviceOrientation();
}

void KSWindow::attemptRotationToDeviceOrientation()
{
    KSViewController* decider = decidingViewController();
    // Nothing to do without a decider or when already in the device's orientation.
    if (!decider || m_deviceOrientation == m_orientation)
        return;
    // Follows the device only if the decider autorotates and supports that orientation.
    if (decider->shouldAutorotate()
        && decider->supportedInterfaceOrientations().testFlag(m_deviceOrientation))
        applyOrientation(m_deviceOrientation);
}

void KSWindow::updateInterfaceOrientation()
{
    KSViewController* decider = decidingViewController();
    if (!decider)
        return;
    const KSInterfaceOrientationMask mask = decider->supportedInterfaceOrientations();
    // The current orientation is still allowed, so only following the device is tried.
    if (mask.testFlag(m_orientation)) {
        attemptRotationToDeviceOrientation();
        return;
    }
    // Otherwise it falls back in turn to the decider's preferred one, the device's, then the first
    // allowed of Portrait, LandscapeRight, LandscapeLeft and PortraitUpsideDown.
    KSInterfaceOrientation next = decider->preferredInterfaceOrientationForPresentation();
    if (!mask.testFlag(next)) {
        next = m_deviceOrientation;
        if (!mask.testFlag(next)) {
            for (KSInterfaceOrientation o :
                { KSInterfaceOrientation::Portrait, KSInterfaceOrientation::LandscapeRight,
                    KSInterfaceOrientation::LandscapeLeft, KSInterfaceOrientation::PortraitUpsideDown })
                if (mask.testFlag(o)) {
                    next = o;
                    break;
                }
        }
    }
    // An empty mask leaves the orientation as it is.
    if (mask.testFlag(next))
        applyOrientation(next);
}

void KSWindow::applyOrientation(KSInterfaceOrientation orientation)
{
    if (orientation == m_orientation)
        return;
    const bool wasLandscape = KSInterfaceOrientationIsLandscape(m_orientation);
    m_orientation = orientation;
    // The size changes only between portrait and landscape; turning upside down keeps it.
    if (wasLandscape != KSInterfaceOrientationIsLandscape(orientation)) {
        QSize size = KSDevice::screenSize();
        if (KSInterfaceOrientationIsLandscape(orientation))
            size.transpose();
        setFixedSize(size);
    }
    setNeedsStatusBarAppearanceUpdate();
    emit interfaceOrientationChanged(orientation);
}

bool KSWindow::isStatusBarHidden() const
{
    // A phone shows no status bar in landscape.
    if (KSDevice::isPhone() && KSInterfaceOrientationIsLandscape(m_orientation))
        return true;
    KSViewController* vc = statusBarViewController();
    return vc && vc->prefersStatusBarHidden();
}

int KSWindow::statusBarHeight() const
{
    return isStatusBarHidden() ? 0 : KSDevice::statusBarHeight();
}

int KSWindow::safeAreaTop() const
{
    // A notched device in portrait keeps the status bar's height as its top safe area even while
    // the bar is hidden.
    if (KSDevice::hasNotch() && !KSInterfaceOrientationIsLandscape(m_orientation))
        return KSDevice::statusBarHeight();
    return statusBarHeight();
}

KSStatusBarStyle KSWindow::statusBarStyle() const
{
    KSViewController* vc = statusBarViewController();
    return vc ? vc->preferredStatusBarStyle() : KSStatusBarStyle::Default;
}

void KSWindow::setNeedsStatusBarAppearanceUpdate()
{
    m_statusBar->setStyle(statusBarStyle());
    // The bar always gets the full device status bar height; hiding goes by visibility, not by
    // size.
    m_statusBar->setGeometry(0, 0, width(), KSDevice::statusBarHeight());
    m_statusBar->setVisible(!isStatusBarHidden());
    m_statusBar->raise();
    // Bars under the status bar follow a change of the safe area.
    if (m_laidOutSafeAreaTop != safeAreaTop()) {
        m_laidOutSafeAreaTop = safeAreaTop();
        for (KSNavigationController* nav : findChildren<KSNavigationController*>())
            nav->updateBarLayout();
    }
}

void KSWindow::raiseOverlays()
{
    for (QObject* child : children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && w->property("ksOverlay").toBool())
            w->raise();
    }
}

void KSWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Every screen directly in the window, the root and presented ones alike, is kept at the
    // window's size.
    for (QObject* child : children())
        if (auto* vc = qobject_cast<KSViewController*>(child))
            vc->setGeometry(rect());
    setNeedsStatusBarAppearanceUpdate();
    if (m_frame)
        m_frame->deviceResized();
}

void KSWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // What is on screen appears: the top-most full-screen one and whatever is over it.
    for (KSViewController* vc = decidingViewController(); vc; vc = vc->m_presented)
        if (vc->appearance() == KSViewController::Appearance::Disappeared)
            KSViewController::transitionAppearance(nullptr, vc, false);
    setNeedsStatusBarAppearanceUpdate();
}

bool KSWindow::escape()
{
    // Escape goes to the top-most screen; the result tells whether it closed something.
    KSViewController* top = topViewController();
    return top && top->dismissWithEscape();
}

namespace {

// Shown to the user: visible and at least partly inside the window (a bar slid away is not).
bool isShownIn(QWidget* widget, QWidget* window)
{
    // Enabled is required too; a widget wholly outside the window's rect does not count.
    return widget && widget->isVisible() && widget->isEnabled() && widget->window() == window
        && window->rect().intersects(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()));
}

}

bool KSWindow::goBack()
{
    KSViewController* top = topViewController();
    // An alert over the screen keeps its back button from the user.
    if (!top || qobject_cast<KSAlertController*>(top))
        return false;
    // Walks from the top screen up through parent screens; at each, the screen's own back button
    // comes before its navigation bar's, and the first one the user can see is clicked.
    for (KSViewController* vc = top; vc; vc = vc->parentViewController()) {
        QAbstractButton* own = vc->backButton();
        // A back button marked "ksBackWhileHidden" slides away with bars the user may hide (a
        // reader's): it still answers, as long as its screen shows.
        const bool answers = own
            && (own->property("ksBackWhileHidden").toBool()
                    ? own->isEnabled() && own->window() == this && isShownIn(vc, this)
                    : isShownIn(own, this));
        if (answers) {
            own->click();
            return true;
        }
        // A navigation controller uses its own bar; any other screen uses the nearest one above
        // it.
        auto* nav = qobject_cast<KSNavigationController*>(vc);
        if (!nav)
            nav = vc->navigationController();
        KSNavigationBar* bar = nav ? nav->navigationBar() : nullptr;
        if (bar && bar->isBackButtonShown() && isShownIn(bar->backButton(), this)) {
            bar->backButton()->click();
            return true;
        }
    }
    return false;
}

void KSWindow::keyPressEvent(QKeyEvent* event)
{
    // Only a bare Escape closes; with modifiers the key goes on to QWidget.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        escape();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool KSWindow::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Only key and mouse presses are looked at; everything else passes on.
    if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress)
        return QWidget::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    // Events for widgets of other windows pass untouched.
    if (!widget || widget->window() != this)
        return QWidget::eventFilter(watched, event);
    bool back = false;
    if (type == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        back = key->key() == Qt::Key_Left && key->modifiers() == Qt::AltModifier;
    } else {
        back = static_cast<QMouseEvent*>(event)->button() == Qt::BackButton;
    }
    if (!back)
        return QWidget::eventFilter(watched, event);
    // The back key or button is consumed even when goBack finds no button, so the focused widget
    // never gets Alt+Left.
    goBack();
    return true;
}
