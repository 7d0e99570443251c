#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>

class AppDelegate;
class KSTabBarController;
class KSViewController;
class KSWindow;
class QWidget;
class VZAppServices;

// Runs the application as main does (services, routes, delegate, window, tab shell) and uses it
// as a person does: taps at the positions of what is on screen, waits for what is drawn, and
// grabs the window. One per test program; make it after the test's TestHome.
class AppDriver {
public:
    AppDriver();
    ~AppDriver();
    AppDriver(const AppDriver&) = delete;
    AppDriver& operator=(const AppDriver&) = delete;

    // Launches and waits until the start page has gone and the disclaimer is agreed to (by a
    // tap, on the first run). False when the tab shell never came up.
    bool launch();

    AppDelegate* delegate() const { return m_delegate.get(); }
    KSWindow* window() const;
    KSTabBarController* tabs() const;
    // The screen on top of everything (presented, pushed or selected).
    KSViewController* topScreen() const;
    // Waits until the top screen is a T (or has one on top of its stack) and it has appeared.
    template <class T> T* waitForScreen(int timeoutMs = 15000)
    {
        T* found = nullptr;
        waitFor([&] { return (found = qobject_cast<T*>(topScreen())) != nullptr && isAppeared(found); },
            timeoutMs);
        return found;
    }

    // Hands a file to the application as "open with" does.
    void openWith(const QString& path);

    // Taps the tab bar item with this title.
    bool tapTab(const QString& title);
    // Taps the middle of a widget (or a point in its own coordinates) through the window, as a
    // finger would: the event goes to whatever is on top there.
    void tap(QWidget* widget, QPoint at = QPoint(-1, -1));
    void tapAt(QPoint windowPos);
    // Two taps in quick succession at one place (a double tap).
    void doubleTapAt(QPoint windowPos);
    // Turns a mouse wheel over the widget at a window position by whole notches (positive: away
    // from the user), with the keys held that modifiers says.
    void wheelAt(QPoint windowPos, int notches, Qt::KeyboardModifiers modifiers = {});
    // Drags in window coordinates in steps, as a finger does.
    void drag(QPoint from, QPoint to, int steps = 12);
    // The visible widget that shows this text (a label, a button, a line of a cell), nearest the top
    // of the screen stack; waits for it. Null when none appeared in time.
    QWidget* findText(const QString& text, int timeoutMs = 10000) const;
    bool tapText(const QString& text, int timeoutMs = 10000);
    // The same for a widget by its object name (a button that shows only an image).
    QWidget* findNamed(const QString& objectName, int timeoutMs = 10000) const;
    bool tapNamed(const QString& objectName, int timeoutMs = 10000);
    // Waits until the status overlay (drawn, not a label) shows this text.
    bool waitOverlay(const QString& text, int timeoutMs = 10000) const;
    // Taps the back button of the top screen: the navigation bar's, or the screen's own bar's.
    bool tapBack();
    // Back to the first screen of every tab, with nothing presented.
    void reset();

    // The window as drawn, saved as docs/screens/<name>.png when KESTRELLE_SCREENS_DIR is set and a
    // name is given.
    QImage grab(const QString& name = QString()) const;
    // Grabs until check holds (a frame drawn with the expected content).
    bool waitDrawn(const std::function<bool(const QImage&)>& check, int timeoutMs = 15000) const;

    // Waits until two grabs a moment apart are the same (scrolling and animations have ended).
    bool waitStill(int timeoutMs = 5000) const;

    static bool waitFor(const std::function<bool()>& condition, int timeoutMs = 15000);
    static bool isAppeared(KSViewController* screen);
    // A widget's rectangle in window coordinates.
    QRect windowRect(QWidget* widget) const;
    // A point of the window (the device's screen, in points) where it is on the desktop window.
    QPoint onScreen(QPoint windowPos) const;

private:
    QWidget* findOnTop(const std::function<bool(QWidget*)>& matches, int timeoutMs) const;
    void dumpMiss() const;

    std::unique_ptr<VZAppServices> m_services;
    std::unique_ptr<AppDelegate> m_delegate;
    int m_exitStatus = -1;
    mutable int m_dumps = 0;
};

// Pixels of an image (a window grab) in a rectangle of window coordinates: the share that is near
// a colour, and how many different colours there are (text and pictures have many, an empty
// or black area one).
double shareNear(const QImage& image, const QRect& rect, const QColor& colour, int tolerance = 40);
int distinctColours(const QImage& image, const QRect& rect, int cap = 64);

// Keys and the wheel as the window system gives them: to the desktop window, through the frame,
// to whatever holds the keyboard focus or lies under the pointer (a point of the device's screen).
void keyThroughFrame(const AppDriver& app, Qt::Key key, Qt::KeyboardModifiers modifiers = {});
void wheelThroughFrame(
    const AppDriver& app, QPoint windowPos, int notches, Qt::KeyboardModifiers modifiers = {});
// A click of the mouse's back button at a point of the device's screen, through the frame.
void mouseBackThroughFrame(const AppDriver& app, QPoint windowPos);
