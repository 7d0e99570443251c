#pragma once

#include "KSInterfaceOrientation.h"

#include <QPointer>
#include <QWidget>

class KSViewController;
class KSStatusBarView;
class KSWindowFrame;

// The application's window: the device's screen, holding the root screen, the screens presented
// over it and the status bar. It turns between portrait and landscape as the deciding screen
// (the top-most full-screen presented one, else the root) allows.
class KSWindow : public QWidget {
    Q_OBJECT
public:
    explicit KSWindow(QWidget* parent = nullptr);
    ~KSWindow() override;

    // The window made key last (the first window made becomes key).
    static KSWindow* keyWindow();
    void makeKeyWindow();
    // Shows the window (brought back when minimised) and makes it key.
    void makeKeyAndVisible();
    // Windows made visible from now on show in a desktop frame that scales them to fit the
    // screen and follows the user's resizing (the application's window; off by default).
    static void setShownInFrame(bool on);
    KSWindowFrame* frame() const;

    // The window takes the screen; a replaced root is deleted later.
    void setRootViewController(KSViewController* controller);
    KSViewController* rootViewController() const;
    // The screen on top: from the root, a tab bar controller goes on with its selected screen,
    // a navigation controller with its visible screen, any other with what it presents.
    KSViewController* topViewController() const;
    static KSViewController* topmostViewControllerOf(KSViewController* controller);
    // The screen that answers the rotation and status bar questions for the window.
    KSViewController* decidingViewController() const;

    KSInterfaceOrientation interfaceOrientation() const { return m_orientation; }
    KSInterfaceOrientation deviceOrientation() const { return m_deviceOrientation; }
    // The device turned: the window follows when the deciding screen rotates automatically
    // and supports the new orientation.
    void setDeviceOrientation(KSInterfaceOrientation orientation);
    void attemptRotationToDeviceOrientation();
    // Turns the window when the deciding screen no longer supports the current orientation.
    void updateInterfaceOrientation();

    // 0 while the status bar is hidden (landscape on a phone, or the screen prefers it hidden).
    int statusBarHeight() const;
    // Where content that must stay clear of the status bar and the notch starts: on the notched
    // phone in portrait the status bar's height even while it is hidden, otherwise the status
    // bar's current height.
    int safeAreaTop() const;
    KSStatusBarStyle statusBarStyle() const;
    bool isStatusBarHidden() const;
    void setNeedsStatusBarAppearanceUpdate();
    // Keeps the status bar and overlay widgets (made children with the property
    // "ksOverlay" true) above presented screens.
    void raiseOverlays();

    // Escape: closes what a tap outside it would close on the top screen (an alert, a sheet, a
    // menu, a revealed row button). False when nothing closed.
    bool escape();
    // Alt+Left and the mouse's back button: press the back button the top screen shows. False
    // when none is shown.
    bool goBack();

signals:
    void interfaceOrientationChanged(KSInterfaceOrientation orientation);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Escape that no widget took.
    void keyPressEvent(QKeyEvent* event) override;
    // Alt+Left and the mouse's back button go back before any widget of the window sees them.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyOrientation(KSInterfaceOrientation orientation);
    KSViewController* statusBarViewController() const;

    QPointer<KSViewController> m_root;
    QPointer<KSWindowFrame> m_frame;
    KSStatusBarView* m_statusBar;
    KSInterfaceOrientation m_orientation = KSInterfaceOrientation::Portrait;
    KSInterfaceOrientation m_deviceOrientation = KSInterfaceOrientation::Portrait;
    int m_laidOutSafeAreaTop = -1;
};
