/*
 * Holds the widget-free core of the pull controls: a state step and the edge formulas, all in
 * content coordinates. Its helpers project points, sizes and margins onto the edge's axis, with
 * top or left as leading and bottom or right as trailing.
 */
#include "KSPullState.h"

namespace {

qreal along(KSEdge edge, const QPointF& p)
{
    return KSPullState::isVertical(edge) ? p.y() : p.x();
}
qreal along(KSEdge edge, const QSizeF& s)
{
    return KSPullState::isVertical(edge) ? s.height() : s.width();
}
qreal leadingInset(KSEdge edge, const QMarginsF& m)
{
    return KSPullState::isVertical(edge) ? m.top() : m.left();
}
qreal trailingInset(KSEdge edge, const QMarginsF& m)
{
    return KSPullState::isVertical(edge) ? m.bottom() : m.right();
}

}

KSPullState::State KSPullState::next(State state, bool dragging, qreal pulled, const Rules& rules)
{
    // NoMoreData is left only through an explicit reset.
    if (state == NoMoreData)
        return state;
    // With a threshold of 50, a pull of exactly 50 is only Pulling, while 50.1 is ready.
    const bool ready = pulled > rules.threshold;
    if (state == Refreshing)
        return dragging && !ready && rules.dragBackCancels ? Idle : Refreshing;
    if (dragging)
        return ready ? WillRefresh : pulled > 0 ? Pulling : Idle;
    // Letting go while ready starts the load. Letting go from Pulling returns to Idle.
    return state == WillRefresh ? Refreshing : Idle;
}

qreal KSPullState::trailingEnd(KSEdge edge, const KSScrollMetrics& m, const QMarginsF& insets)
{
    // Content of 300 with bounds of 500, bottom inset 0 and top inset 20 gives max(−200, −20),
    // which is −20. Short content therefore ends at its resting offset.
    return qMax(along(edge, m.contentSize) + trailingInset(edge, insets) - along(edge, m.boundsSize),
        -leadingInset(edge, insets));
}

qreal KSPullState::pullDistance(KSEdge edge, const KSScrollMetrics& m)
{
    const qreal offset = along(edge, m.contentOffset);
    if (isLeading(edge))
        return -offset - leadingInset(edge, m.contentInset);
    // For example, an offset of −80 with a top inset of 20 gives a pull of 60.
    return offset - trailingEnd(edge, m, m.contentInset);
}

qreal KSPullState::refreshingInset(KSEdge edge, const KSScrollMetrics& m, const QMarginsF& saved, qreal depth)
{
    if (isLeading(edge))
        return leadingInset(edge, saved) + depth;
    // For example, bounds of 500, top inset 20, content 300 and depth 54 leave 180 uncovered, so
    // the inset is 234. The band at 480–534 then fits the largest offset of 34.
    const qreal uncovered = along(edge, m.boundsSize) - leadingInset(edge, saved) - along(edge, m.contentSize)
        - trailingInset(edge, saved);
    return trailingInset(edge, saved) + depth + qMax<qreal>(0, uncovered);
}

qreal KSPullState::refreshingOffset(
    KSEdge edge, const KSScrollMetrics& m, const QMarginsF& saved, qreal depth)
{
    if (isLeading(edge))
        return -(leadingInset(edge, saved) + depth);
    return trailingEnd(edge, m, saved) + depth;
}

QRectF KSPullState::controlFrame(KSEdge edge, const KSScrollMetrics& m, const QMarginsF& saved, qreal depth)
{
    const qreal across = isVertical(edge) ? m.boundsSize.width() : m.boundsSize.height();
    qreal start;
    if (isLeading(edge))
        start = -(leadingInset(edge, saved) + depth);
    else
        start = qMax(along(edge, m.contentSize) + trailingInset(edge, saved),
            along(edge, m.boundsSize) - leadingInset(edge, saved));
    // Across the edge the control follows the view, so it stays in sight.
    return isVertical(edge) ? QRectF(m.contentOffset.x(), start, across, depth)
                            : QRectF(start, m.contentOffset.y(), depth, across);
}
