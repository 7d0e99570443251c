#pragma once

#include "KSPullState.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QMarginsF>
#include <QPointF>
#include <QSizeF>

#include <functional>
#include <optional>

class QScroller;
class QTimer;
class QVariantAnimation;

// A scrolling surface with an offset, size and insets of its own. The offset may pass the ends
// while a person pulls (the pull controls read that overshoot) and springs back on release.
// Kinetic scrolling comes from QScroller (mouse drag) and the wheel; the signals are emitted
// directly, in the order a person's drag produces them:
//   willBeginDragging, didScroll..., didEndDragging(willDecelerate), [didScroll..., didEndDecelerating]
// so a receiver of didScroll can ask isDragging() at that moment. The test drag hooks go through
// the same path.
class KSScrollView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit KSScrollView(QWidget* parent = nullptr);
    ~KSScrollView() override;

    QPointF contentOffset() const { return m_offset; }
    // Not clamped: an offset beyond the ends stays until the next drag or settle.
    void setContentOffset(const QPointF& offset, bool animated = false);
    // Content was put in or taken out before what is in view: the offset moves by delta with it,
    // and a glide, spring back or drag under way goes on from the moved place.
    void moveWithContent(const QPointF& delta);
    QSizeF contentSize() const { return m_contentSize; }
    void setContentSize(const QSizeF& size);
    QMarginsF contentInset() const { return m_inset; }
    // Animated insets move one number per edge over 0.3 s.
    void setContentInset(const QMarginsF& inset, bool animated = false);
    // Where a running inset animation is going (the inset itself when none runs).
    QMarginsF targetContentInset() const { return m_insetTo; }
    // The size of the visible area (the viewport).
    QSizeF boundsSize() const;
    KSScrollMetrics metrics() const;

    // The range an offset at rest stays in.
    QPointF minimumContentOffset() const;
    QPointF maximumContentOffset() const;
    QPointF clampedOffset(const QPointF& offset) const;

    bool isPagingEnabled() const { return m_paging; }
    void setPagingEnabled(bool enabled);
    // Sideways content read from right to left: the wheel and the keys that read on (Page Down,
    // Space, End) move it leftwards, towards what follows; the arrow keys keep their side.
    bool readsRightToLeft() const { return m_rightToLeft; }
    void setReadsRightToLeft(bool rightToLeft) { m_rightToLeft = rightToLeft; }
    // Pulls past the ends even when the content fits (the pull controls need it).
    bool alwaysBounceVertical() const { return m_bounceVertical; }
    void setAlwaysBounceVertical(bool bounce);
    bool alwaysBounceHorizontal() const { return m_bounceHorizontal; }
    void setAlwaysBounceHorizontal(bool bounce);
    // Thin bars that show where the view is while it moves.
    bool showsScrollIndicators() const { return m_showsIndicators; }
    void setShowsScrollIndicators(bool shows);
    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled);

    // A press on content that still glides stops it; in a list that is all it does. When set, such
    // a press let go in place is a tap as well and reports tappedWhileGliding (a page of text,
    // where every tap shows or hides the bars).
    bool tapsWhileGliding() const { return m_tapsWhileGliding; }
    void setTapsWhileGliding(bool taps) { m_tapsWhileGliding = taps; }

    bool isDragging() const { return m_dragging; }
    bool isDecelerating() const { return m_decelerating; }

    // Scrolls the least distance that shows the rectangle (content coordinates).
    void scrollRectToVisible(const QRectF& rect, bool animated);
    // Maps content coordinates to the viewport and back.
    QPointF contentToViewport(const QPointF& p) const { return p - m_offset; }
    QRectF contentToViewport(const QRectF& r) const { return r.translated(-m_offset); }
    QPointF viewportToContent(const QPointF& p) const { return p + m_offset; }

    // Drag as a person would, without a mouse: the finger moves by `delta` (a finger moving
    // down pulls the content down, so the offset falls). End with a release speed in points per
    // second along each axis; a paging view snaps by it.
    void beginTestDrag();
    void moveTestDrag(const QPointF& fingerDelta);
    void endTestDrag(const QPointF& velocity = {});
    // Finishes a running settle or offset animation at once (tests, view changes).
    void finishScrollAnimations();
    // Lets go of a pull the wheel holds past an end now rather than when the wheel rests: a pull
    // control decides on it at once.
    void endWheelPull();

    QScroller* scroller() const;

signals:
    void didScroll();
    void tappedWhileGliding();
    void willBeginDragging();
    void didEndDragging(bool willDecelerate);
    void willBeginDecelerating();
    void didEndDecelerating();
    void didEndScrollingAnimation();
    void contentSizeChanged();
    void contentInsetChanged();
    void boundsChanged();

protected:
    // Called whenever the offset, the insets or the bounds change; subclasses place their
    // children there.
    virtual void layoutContent() { }

    bool viewportEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int, int) override { }

private:
    void applyOffset(const QPointF& offset);
    void applyInset(const QMarginsF& inset);
    void scrollerStateChanged(int state);
    void settle(const QPointF& velocity, bool decelerating);
    QPointF restingOffset(const QPointF& offset, const QPointF& velocity) const;
    // Towards target, or the nearest place at rest to it when clamped.
    void animateOffsetTo(const QPointF& target, bool clamped, bool decelerating);
    QPointF animationTarget() const;
    bool canScrollVertically() const;
    bool canScrollHorizontally() const;
    void takeOverFromScroller();
    void updateScrollerSnap();

    QPointF m_offset;
    QSizeF m_contentSize;
    QMarginsF m_inset;
    QMarginsF m_insetFrom;
    QMarginsF m_insetTo;
    bool m_paging = false;
    bool m_rightToLeft = false;
    bool m_bounceVertical = false;
    bool m_bounceHorizontal = false;
    bool m_scrollEnabled = true;
    bool m_dragging = false;
    bool m_decelerating = false;
    bool m_scrollerActive = false;
    int m_scrollerState = 0;
    bool m_wheelPulling = false;
    bool m_handingOver = false;
    bool m_tapsWhileGliding = false;
    // The press under way stopped a glide.
    bool m_caught = false;
    QPointF m_dragStartOffset;
    QVariantAnimation* m_offsetAnimation = nullptr;
    QVariantAnimation* m_insetAnimation = nullptr;
    QPointF m_animationFrom;
    std::optional<QPointF> m_animationTarget;
    bool m_animationClamps = false;
    bool m_animationDecelerates = false;
    QTimer* m_wheelTimer = nullptr;
    QWidget* m_indicators = nullptr;
    QTimer* m_indicatorTimer = nullptr;
    bool m_showsIndicators = true;
};
