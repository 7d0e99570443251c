#pragma once

#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

// What a scroll view shows at one moment; the input of every pull-control formula.
struct KSScrollMetrics {
    QSizeF contentSize;
    QPointF contentOffset;
    QMarginsF contentInset;
    QSizeF boundsSize;
    bool pagingEnabled = false;
};

// The edge a pull control sits on. Top and Bottom pull along y, Left and Right along x.
enum class KSEdge { Top, Left, Bottom, Right };

// The state machine of a pull control, free of widgets. Each offset change is fed with the
// distance pulled beyond the edge and whether the person is still dragging.
class KSPullState {
public:
    enum State { Idle, Pulling, WillRefresh, Refreshing, NoMoreData };

    struct Rules {
        // Letting go beyond this distance (strictly) starts the load.
        qreal threshold = 50;
        // Dragging back under the threshold while refreshing goes back to idle (side controls).
        bool dragBackCancels = false;
    };

    static State next(State state, bool dragging, qreal pulled, const Rules& rules);

    // Edge formulas, all in content coordinates. `saved` is the inset the view had before the
    // control widened it; `depth` the control's size across its edge.

    // How far the content is pulled beyond the edge (negative while short of it), measured
    // against m.contentInset.
    static qreal pullDistance(KSEdge edge, const KSScrollMetrics& m);
    // The inset on the control's edge that keeps it in view while refreshing; a trailing control
    // also covers the room left empty when the content is shorter than the view.
    static qreal refreshingInset(KSEdge edge, const KSScrollMetrics& m, const QMarginsF& saved, qreal depth);
    // The offset along the edge's axis that shows the whole control while refreshing.
    static qreal refreshingOffset(KSEdge edge, const KSScrollMetrics& m, const QMarginsF& saved, qreal depth);
    // Where the control sits: just outside the content (and the saved inset) on its edge; a
    // trailing control of content shorter than the view sits at the view's far edge.
    static QRectF controlFrame(KSEdge edge, const KSScrollMetrics& m, const QMarginsF& saved, qreal depth);
    // The offset at which the trailing end of the content meets the end of the view.
    static qreal trailingEnd(KSEdge edge, const KSScrollMetrics& m, const QMarginsF& insets);

    static bool isVertical(KSEdge edge) { return edge == KSEdge::Top || edge == KSEdge::Bottom; }
    static bool isLeading(KSEdge edge) { return edge == KSEdge::Top || edge == KSEdge::Left; }
};
