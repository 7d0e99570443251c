#pragma once

#include <QMouseEvent>
#include <QObject>
#include <QPointF>
#include <QPointer>

#include <memory>

class KSNavigationController;
class QWindow;

// The full-screen back swipe: a drag to the right that starts anywhere on a navigation
// controller's top screen pops that screen when the controller allows it. One filter on the
// application watches the mouse for every navigation controller; it never eats an event there.
//
// A view that scrolls with QScroller takes the press before any widget sees it, so a drag over
// it never reaches that watch. A press in the band along the left edge is therefore taken at the
// window, before the view: a drag to the right from there is the swipe; anything else (a tap, a
// drag up, down or to the left) gives the press back to the window and goes on as usual.
class KSBackSwipe : public QObject {
    Q_OBJECT
public:
    static void installOnce();
    // How far right (at least) a drag must go to count, for a controller of that width.
    static int threshold(int width) { return qMax(60, width / 4); }
    // The band along the left edge of a controller where a press over a scrolling view is held.
    static constexpr int kEdgeWidth = 24;
    // How far a held press may move before it is known to be a swipe or not.
    static constexpr int kEdgeSlop = 10;

    ~KSBackSwipe() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;

    bool windowEvent(QWindow* window, QMouseEvent* mouse);
    void giveBack(QWindow* window);
    void widgetEvent(QWidget* widget, QMouseEvent* mouse);

    QPointer<KSNavigationController> m_navigation;
    QPointF m_start;
    quint64 m_pressStamp = 0;

    // A press held at the window, and whether its drag is known to be the swipe.
    QPointer<KSNavigationController> m_edgeNavigation;
    std::unique_ptr<QMouseEvent> m_heldPress;
    QPointF m_edgeStart;
    bool m_edgeSwiping = false;
    bool m_givingBack = false;
};
