#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>

class KSNavigationController;

// The full-screen back swipe: a drag to the right that starts anywhere on a navigation
// controller's top screen pops that screen when the controller allows it. One filter on the
// application watches the mouse for every navigation controller; it never eats an event.
class KSBackSwipe : public QObject {
    Q_OBJECT
public:
    static void installOnce();
    // How far right (at least) a drag must go to count, for a controller of that width.
    static int threshold(int width) { return qMax(60, width / 4); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;

    QPointer<KSNavigationController> m_navigation;
    QPointF m_start;
    quint64 m_pressStamp = 0;
};
