#pragma once

#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

#include "readers/novel/VZReadViewController.h"

// The paged view of the text reader: one page on screen, turned by a drag (or the arrow keys and
// the wheel) with a page-curl fold, a horizontal slide or a vertical slide. The data source gives
// the page before or after the one on screen, or null for none, which means no turn. The finished
// callback runs at the end of every turn the data source gave a page for, completed or not, with
// the page then on screen. There is always a page on screen once one was set: a null page is
// never taken.
class VZPageContainer : public QWidget {
    Q_OBJECT
public:
    enum class Transition { PageCurl, Scroll };
    enum class Orientation { Horizontal, Vertical };
    using PageSource = std::function<VZReadViewController*(VZReadViewController* current)>;
    using Finished = std::function<void(VZReadViewController* shown, bool completed)>;

    VZPageContainer(Transition transition, Orientation orientation, QWidget* parent = nullptr);
    ~VZPageContainer() override;

    Transition transition() const { return m_transition; }
    Orientation orientation() const { return m_orientation; }

    void setBeforeSource(PageSource source) { m_before = std::move(source); }
    void setAfterSource(PageSource source) { m_after = std::move(source); }
    void setFinished(Finished finished) { m_finished = std::move(finished); }
    // Runs when a turn starts (the reader hides its bars then).
    void setTurnStarted(std::function<void()> started) { m_started = std::move(started); }
    // A tap in the middle (the tap zone) runs this instead of turning.
    void setCenterTap(std::function<void()> tap) { m_centerTap = std::move(tap); }

    // Shows page (taking it over); a null page is ignored. Animated: a turn onto it, forward or back.
    void setViewController(VZReadViewController* page, bool animated = false, bool forward = true);
    VZReadViewController* currentPage() const { return m_current; }

    // A whole turn as a swipe would make it: asks the data source and, given a page, turns onto it
    // (complete) or back (not complete). False when the data source gave no page.
    bool turn(bool forward, bool complete = true);
    bool isTurning() const { return m_turning; }
    // Ends a running animation at once (tests).
    void finishAnimation();
    // Turn duration; 0 turns at once.
    void setAnimationDuration(int milliseconds) { m_duration = milliseconds; }

    // The fold line of a page curl at progress t (0 none, 1 the whole page) for a page of size:
    // the folded flap covers the page right of the line. Pure, for drawing and tests.
    static QLineF curlFold(const QSizeF& size, qreal t);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // A drag that far from the press belongs to the screen's back swipe, not to the pages.
    bool backSwipes(const QPointF& moved) const;
    bool beginTurn(bool forward);
    void animateTo(qreal target);
    void endTurn();
    void showOnly(VZReadViewController* page);
    void adoptPage(VZReadViewController* page);
    qreal dragExtent() const;
    void drawSlide(QPainter& p);
    void drawCurl(QPainter& p);

    Transition m_transition;
    Orientation m_orientation;
    PageSource m_before;
    PageSource m_after;
    Finished m_finished;
    std::function<void()> m_started;
    std::function<void()> m_centerTap;
    QPointer<VZReadViewController> m_current;
    QPointer<VZReadViewController> m_incoming;
    QPixmap m_currentShot;
    QPixmap m_incomingShot;
    QColor m_backColor = Qt::white; // the lifted page's back
    QVariantAnimation m_animation;
    bool m_turning = false;
    bool m_forward = true;
    bool m_notify = true; // programmatic page changes report nothing
    qreal m_progress = 0; // 0 old page, 1 new page
    int m_duration = 300;
    QPointF m_pressAt;
    bool m_pressed = false;
    bool m_dragging = false;
};
