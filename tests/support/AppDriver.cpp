/*
 * Drives the whole application from a test as a person would: the constructor builds the services
 * and the delegate, launch starts them and gets past the start page and the disclaimer, and
 * everything after that acts only through the window. Taps, drags and the free helpers at the end
 * send input to KSWindowFrame's native window at points mapped by onScreen, so it reaches whatever
 * lies on top there; doubleTapAt and wheelAt use the KSWindow itself instead. Finding works by
 * polling: findOnTop scans the visible widgets for one that is on top and has stayed put between
 * two looks, and waitFor, grab and waitStill set the timing of that polling.
 */
#include "AppDriver.h"

#include "engine/VZNetWork.h"
#include "shell/AppDelegate.h"
#include "shell/VZAppServices.h"
#include "shell/VZTabBarController.h"
#include "ui/KSNavigationBar.h"
#include "ui/KSNavigationController.h"
#include "ui/KSSegmentTitleBar.h"
#include "ui/KSStatusOverlay.h"
#include "ui/KSTabBar.h"
#include "ui/KSTabBarController.h"
#include "ui/KSViewController.h"
#include "ui/KSWindow.h"
#include "ui/KSWindowFrame.h"
#include "web/KSWebEngineSandbox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QSet>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>

AppDriver::AppDriver()
{
    // Called before any service, delegate or window is made.
    KSWebEngineSandboxForUser();
    // As main: services (and their router) first, then the delegate with the platform's hooks.
    m_services = std::make_unique<VZAppServices>();
    // Set before the delegate is made; the driver's taps, drags, keys and wheel helpers all reach
    // the app through KSWindowFrame's native window.
    KSWindow::setShownInFrame(true);
    AppDelegate::Hooks hooks = AppDelegate::Hooks::platform();
    // Refusing the disclaimer would end the test program.
    hooks.exitProcess = [this](int status) { m_exitStatus = status; };
    m_delegate = std::make_unique<AppDelegate>(std::move(hooks));
}

AppDriver::~AppDriver()
{
    // The window goes first, while the delegate that holds it still exists; once it is deleted,
    // window() and every method built on it see null.
    if (KSWindow* w = window()) {
        w->hide();
        delete w;
    }
    // Events left over from the hidden window are handled before the delegate is destroyed.
    QApplication::processEvents();
    m_delegate.reset();
    // The services are stopped before they are destroyed, and the events posted meanwhile are
    // handled while the services object still exists.
    m_services->stop();
    QApplication::processEvents();
    m_services.reset();
}

bool AppDriver::launch()
{
    // The platform hooks are connected before the launch call, as main does, and the launch gets
    // an empty set of options.
    m_delegate->connectPlatform();
    m_delegate->application_didFinishLaunchingWithOptions({});
    // A person waits for the start page to go and agrees to the disclaimer on the first run.
    waitFor([this] { return !m_delegate->loadBackView; }, 15000);
    // Waits only 1.5 s, because later runs show no disclaimer; when it is missing and the dump
    // variable is set, findText still saves a missing-N picture.
    if (QWidget* agree = findText(AppDelegate::kDisclaimerAgree, 1500))
        tap(agree);
    // True only once the root is a tab shell, that shell has appeared, and nothing is presented
    // over it.
    return waitFor([this] { return tabs() && isAppeared(tabs()) && !tabs()->presentedViewController(); });
}

KSWindow* AppDriver::window() const
{
    // Null once the delegate has been reset or its window has been deleted.
    return m_delegate ? m_delegate->window.data() : nullptr;
}

KSTabBarController* AppDriver::tabs() const
{
    KSWindow* w = window();
    // Null while the root is anything other than a KSTabBarController, for example before launch
    // has finished.
    return w ? qobject_cast<KSTabBarController*>(w->rootViewController()) : nullptr;
}

KSViewController* AppDriver::topScreen() const
{
    KSWindow* w = window();
    return w ? w->topViewController() : nullptr;
}

void AppDriver::openWith(const QString& path)
{
    m_delegate->application_openURL_options(QUrl::fromLocalFile(path));
}

bool AppDriver::tapTab(const QString& title)
{
    KSTabBarController* shell = tabs();
    if (!shell)
        return false;
    // The first KSTabBar found anywhere under the shell; when that bar is hidden, no tab can be
    // tapped.
    KSTabBar* bar = shell->findChild<KSTabBar*>();
    if (!bar || !bar->isVisible())
        return false;
    const QList<KSTabBarItem*> items = bar->items();
    for (int i = 0; i < items.size(); ++i) {
        // Titles must match exactly, and only the first item with the title is tapped, at the
        // centre of its rectangle.
        if (items.at(i) && items.at(i)->title() == title) {
            tap(bar, bar->itemRect(i).center());
            return true;
        }
    }
    return false;
}

QPoint AppDriver::onScreen(QPoint windowPos) const
{
    // The result is rounded to whole pixels of the native window.
    return KSWindowFrame::mapToNativeWindow(window(), windowPos).toPoint();
}

QRect AppDriver::windowRect(QWidget* widget) const
{
    KSWindow* w = window();
    if (!w || !widget)
        return {};
    // The widget's own size placed at its origin in window coordinates; the result is empty when
    // there is no window or no widget.
    return QRect(widget->mapTo(w, QPoint(0, 0)), widget->size());
}

void AppDriver::tap(QWidget* widget, QPoint at)
{
    if (!widget)
        return;
    // (-1, -1) stands for the centre, so that exact point of a widget can never be tapped.
    if (at == QPoint(-1, -1))
        at = widget->rect().center();
    tapAt(widget->mapTo(window(), at));
}

void AppDriver::tapAt(QPoint windowPos)
{
    // Through the window on screen: scaled when the device is shown in a frame.
    KSWindow* w = window();
    QWindow* handle = KSWindowFrame::nativeWindowOf(w);
    if (!handle)
        return;
    QTest::mouseClick(handle, Qt::LeftButton, {}, onScreen(windowPos));
    // Lets the click's handlers run before the test's next step.
    QApplication::processEvents();
}

void AppDriver::doubleTapAt(QPoint windowPos)
{
    KSWindow* w = window();
    if (!w || !w->windowHandle())
        return;
    // The position goes unmapped to the KSWindow's own handle, not through onScreen.
    QTest::mouseDClick(w->windowHandle(), Qt::LeftButton, {}, windowPos);
    QApplication::processEvents();
}

void AppDriver::wheelAt(QPoint windowPos, int notches, Qt::KeyboardModifiers modifiers)
{
    KSWindow* w = window();
    if (!w)
        return;
    // Up the parents from the widget under the point until one takes it, as the window system's
    // wheel goes (a wheel event sent by hand reaches its receiver only).
    for (QWidget* target = w->childAt(windowPos); target; target = target->parentWidget()) {
        // The delta is 120 per notch on the vertical axis, so 3 notches give 360 and -1 gives
        // -120; the local position is recomputed for each parent tried.
        QWheelEvent event(target->mapFrom(w, QPointF(windowPos)), w->mapToGlobal(QPointF(windowPos)),
            QPoint(), QPoint(0, 120 * notches), Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
        // The walk also stops at the window itself, whether or not the window accepted the event.
        if (event.isAccepted() || target == w)
            break;
    }
    QApplication::processEvents();
}

void AppDriver::drag(QPoint from, QPoint to, int steps)
{
    QWindow* handle = KSWindowFrame::nativeWindowOf(window());
    if (!handle)
        return;
    // Each move lands i/steps of the way from the start; with 12 steps from (0,0) to (120,60), the
    // third move is at (30,15), and the whole drag takes about 12 × 16 ms.
    QTest::mousePress(handle, Qt::LeftButton, {}, onScreen(from));
    for (int i = 1; i <= steps; ++i) {
        QTest::qWait(16);
        QTest::mouseMove(handle, onScreen(from + (to - from) * i / steps));
    }
    QTest::mouseRelease(handle, Qt::LeftButton, {}, onScreen(to));
    QApplication::processEvents();
}

namespace {

QString shownText(QWidget* widget)
{
    // Only labels and buttons count as showing text; every other widget gives an empty string.
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    return QString();
}

}

QWidget* AppDriver::findOnTop(const std::function<bool(QWidget*)>& matches, int timeoutMs) const
{
    // A person taps what stands still: the same widget at the same place in two looks.
    QWidget* found = nullptr;
    QPointer<QWidget> last;
    QRect lastRect;
    // Each look stops at the first visible match whose centre lies inside the window, so a later
    // match is never considered. It succeeds only when that same widget was also chosen in the
    // previous look at the same rectangle, or at once when the timeout is 0.
    auto look = [&]() -> bool {
        KSWindow* w = window();
        if (!w)
            return false;
        for (QWidget* candidate : w->findChildren<QWidget*>()) {
            if (!candidate->isVisible() || !matches(candidate))
                continue;
            const QRect r = windowRect(candidate);
            if (!w->rect().contains(r.center()))
                continue;
            // Only what is on top at its place: not a label of a screen under another.
            QWidget* hit = w->childAt(r.center());
            // The hit test counts the candidate as on top when the widget under its centre is the
            // candidate itself, one of its children, or one of its parents.
            if (!hit || !(hit == candidate || candidate->isAncestorOf(hit) || hit->isAncestorOf(candidate)))
                continue;
            const bool still = last == candidate && lastRect == r;
            last = candidate;
            lastRect = r;
            if (still || timeoutMs == 0) {
                found = candidate;
                return true;
            }
            return false;
        }
        // When no match is found, the stability record is cleared, so a widget that vanishes and
        // comes back must hold still for two looks again.
        last = nullptr;
        return false;
    };
    // The first look only records the candidate; after 20 ms, waitFor makes the second look that
    // can confirm it.
    if (!look() && timeoutMs > 0) {
        QTest::qWait(20);
        waitFor(look, timeoutMs);
    }
    // With a timeout of 0, a miss is silent: tapText's polling relies on this and dumps only once
    // at the end.
    if (!found && timeoutMs > 0)
        dumpMiss();
    return found;
}

void AppDriver::dumpMiss() const
{
    // What the person saw instead, for whoever reads the failure.
    const QByteArray dump = qgetenv("KESTRELLE_DRIVER_DUMP");
    // Pictures are numbered missing-1.png, missing-2.png and so on per driver; the directory is
    // not created here.
    if (!dump.isEmpty())
        grab().save(QString::fromLocal8Bit(dump) + QStringLiteral("/missing-%1.png").arg(++m_dumps));
}

QWidget* AppDriver::findText(const QString& text, int timeoutMs) const
{
    // Surrounding white space is trimmed from the shown text, but the comparison stays exact and
    // case-sensitive.
    return findOnTop([&](QWidget* w) { return shownText(w).trimmed() == text; }, timeoutMs);
}

QWidget* AppDriver::findNamed(const QString& objectName, int timeoutMs) const
{
    return findOnTop([&](QWidget* w) { return w->objectName() == objectName; }, timeoutMs);
}

bool AppDriver::tapNamed(const QString& objectName, int timeoutMs)
{
    QWidget* widget = findNamed(objectName, timeoutMs);
    if (!widget)
        return false;
    tap(widget);
    return true;
}

bool AppDriver::tapText(const QString& text, int timeoutMs)
{
    // A person reads the screen once it has stopped moving (a bar sliding in, a page turning).
    waitStill(3000);
    // Labels and buttons, or a title drawn by a strip of titles.
    QWidget* widget = nullptr;
    QPoint at(-1, -1);
    waitFor(
        [&] {
            // Inside the polling, each search runs with timeout 0, so no two-look stability check
            // applies; the waitStill above stands in for it.
            widget = findOnTop([&](QWidget* w) { return shownText(w).trimmed() == text; }, 0);
            if (widget)
                return true;
            widget = findOnTop(
                [&](QWidget* w) {
                    auto* strip = qobject_cast<KSSegmentTitleBar*>(w);
                    return strip && strip->titles().contains(text);
                },
                0);
            if (auto* strip = qobject_cast<KSSegmentTitleBar*>(widget))
                at = strip->titleRect(int(strip->titles().indexOf(text))).center().toPoint();
            return widget != nullptr;
        },
        timeoutMs);
    if (!widget) {
        dumpMiss();
        return false;
    }
    tap(widget, at);
    return true;
}

bool AppDriver::waitOverlay(const QString& text, int timeoutMs) const
{
    return waitFor(
        [&] { return KSStatusOverlay::isVisible() && KSStatusOverlay::currentText() == text; }, timeoutMs);
}

bool AppDriver::tapBack()
{
    KSViewController* top = topScreen();
    KSNavigationController* nav = top ? top->navigationController() : nullptr;
    if (!nav)
        return false;
    // Only a bar that is a direct child of the navigation controller counts, not one belonging to
    // a nested screen.
    KSNavigationBar* bar = nav->findChild<KSNavigationBar*>(QString(), Qt::FindDirectChildrenOnly);
    if (!bar || !bar->isVisible() || !bar->backButton() || !bar->backButton()->isVisible()) {
        // Most screens hide the bar and draw their own, with its own back button.
        return tapNamed(QStringLiteral("backBtn"), 2000);
    }
    tap(bar->backButton());
    return true;
}

void AppDriver::reset()
{
    KSTabBarController* shell = tabs();
    if (!shell)
        return;
    // The screens that go are deleted later; until then one may still act on what changes next (a
    // reader reading its place by a setting changed behind it). Wait until they are gone.
    QList<QPointer<KSViewController>> leaving;
    // QPointers are kept to every screen that is about to go (the presented chain and each pushed
    // screen above a stack's root), so their deletion can be seen later.
    for (KSViewController* p = shell->presentedViewController(); p; p = p->presentedViewController())
        leaving << p;
    for (KSViewController* child : shell->viewControllers())
        if (auto* nav = qobject_cast<KSNavigationController*>(child))
            for (KSViewController* pushed : nav->viewControllers().mid(1))
                leaving << pushed;
    // Screens are dismissed one at a time without animation, handling events after each, until
    // nothing is presented.
    while (shell->presentedViewController()) {
        shell->dismissViewController(false);
        QApplication::processEvents();
    }
    for (KSViewController* child : shell->viewControllers())
        if (auto* nav = qobject_cast<KSNavigationController*>(child))
            nav->popToRootViewController(false);
    QApplication::processEvents();
    // Waits up to the default 15 s until every screen that was leaving is deleted; a timeout is
    // not reported.
    waitFor([&] {
        return std::none_of(leaving.cbegin(), leaving.cend(), [](const auto& s) { return bool(s); });
    });
}

QImage AppDriver::grab(const QString& name) const
{
    KSWindow* w = window();
    if (!w)
        return {};
    // Pending paints are handled first, so the grab shows the latest state.
    QApplication::processEvents();
    QImage picture = w->grab().toImage();
    const QByteArray dir = qgetenv("KESTRELLE_SCREENS_DIR");
    // The picture is saved only when a name is given, the directory variable is set and the grab
    // succeeded; the directory is created when it is missing.
    if (!name.isEmpty() && !dir.isEmpty() && !picture.isNull()) {
        QDir().mkpath(QString::fromLocal8Bit(dir));
        picture.save(QDir(QString::fromLocal8Bit(dir)).filePath(name + QStringLiteral(".png")));
    }
    return picture;
}

bool AppDriver::waitDrawn(const std::function<bool(const QImage&)>& check, int timeoutMs) const
{
    // Each poll takes a fresh grab without a name, so nothing is saved until dumpMiss runs on
    // timeout.
    if (waitFor([&] { return check(grab()); }, timeoutMs))
        return true;
    dumpMiss();
    return false;
}

bool AppDriver::waitStill(int timeoutMs) const
{
    QImage before = grab();
    return waitFor(
        [&] {
            // Each check waits 80 ms, grabs again and compares the new picture with the previous
            // one, so success means two equal frames taken about 80 ms apart.
            QTest::qWait(80);
            QImage now = grab();
            const bool same = now == before;
            before = std::move(now);
            return same;
        },
        timeoutMs);
}

bool AppDriver::waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    // A condition that already holds returns without running the event loop at all.
    if (condition())
        return true;
    return QTest::qWaitFor(condition, timeoutMs);
}

bool AppDriver::isAppeared(KSViewController* screen)
{
    // The screen must both report the Appeared state and be visible as a widget; null is never
    // appeared.
    return screen && screen->appearance() == KSViewController::Appearance::Appeared && screen->isVisible();
}

namespace {

QRect scaled(const QImage& image, const QRect& rect)
{
    const qreal ratio = image.devicePixelRatio();
    // Converts window points to image pixels: at ratio 2, the rectangle (10,20 30×40) becomes
    // (20,40 60×80), clipped to the image.
    const QRect r((QPointF(rect.topLeft()) * ratio).toPoint(), (QSizeF(rect.size()) * ratio).toSize());
    return r.intersected(image.rect());
}

}

double shareNear(const QImage& image, const QRect& rect, const QColor& colour, int tolerance)
{
    const QRect r = scaled(image, rect);
    // An empty or fully clipped area gives a share of 0 rather than dividing by zero.
    if (r.isEmpty())
        return 0;
    qint64 near = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Each channel is checked on its own with an inclusive tolerance, and alpha is
            // ignored: against (200,200,200) with tolerance 40, the pixel (230,170,200) counts but
            // (245,200,200) does not.
            if (qAbs(c.red() - colour.red()) <= tolerance && qAbs(c.green() - colour.green()) <= tolerance
                && qAbs(c.blue() - colour.blue()) <= tolerance)
                ++near;
        }
    }
    // A fraction from 0 to 1; the pixel count is multiplied in 64 bits.
    return double(near) / (qint64(r.width()) * r.height());
}

int distinctColours(const QImage& image, const QRect& rect, int cap)
{
    const QRect r = scaled(image, rect);
    QSet<QRgb> seen;
    // Counting stops once cap colours are seen, so the result never exceeds cap; an empty area
    // gives 0. Colours are compared as whole QRgb values, alpha included.
    for (int y = r.top(); y <= r.bottom() && seen.size() < cap; ++y)
        for (int x = r.left(); x <= r.right() && seen.size() < cap; ++x)
            seen.insert(image.pixel(x, y));
    return int(seen.size());
}

void keyThroughFrame(const AppDriver& app, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    if (QWindow* handle = KSWindowFrame::nativeWindowOf(app.window()))
        QTest::keyClick(handle, key, modifiers);
    QApplication::processEvents();
}

void wheelThroughFrame(const AppDriver& app, QPoint windowPos, int notches, Qt::KeyboardModifiers modifiers)
{
    QWindow* handle = KSWindowFrame::nativeWindowOf(app.window());
    if (!handle)
        return;
    const QPointF at = app.onScreen(windowPos);
    // Unlike wheelAt, the event goes once to the native window at the mapped point, and the window
    // system's own handling chooses the receiver.
    QWheelEvent event(at, handle->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
        modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(handle, &event);
    QApplication::processEvents();
}

void mouseBackThroughFrame(const AppDriver& app, QPoint windowPos)
{
    if (QWindow* handle = KSWindowFrame::nativeWindowOf(app.window()))
        QTest::mouseClick(handle, Qt::BackButton, {}, app.onScreen(windowPos));
    QApplication::processEvents();
}
