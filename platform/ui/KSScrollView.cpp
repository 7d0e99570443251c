#include "KSScrollView.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollEvent>
#include <QScrollPrepareEvent>
#include <QScroller>
#include <QScrollerProperties>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QtMath>

namespace {
const int kSettleMs = 300;
const int kInsetMs = 300;
// A wheel turn that goes past an end pulls by its whole length: one notch at the end of a list
// pulls a load-more footer past its threshold, as a drag does.
const qreal kWheelPullFactor = 1.0;
const int kWheelPullEndMs = 200;
// However long the wheel turns on past an end, it pulls no further than a finger can (QScroller's
// overshoot for a drag) and lets go there: the content stays in sight, and a pull control loads
// while the wheel still turns.
const qreal kWheelPullReach = 0.35;
// One wheel notch scrolls this far.
const qreal kWheelStep = 48;
// A press that moves less than this before it is let go is a tap.
const qreal kTapSlop = 8;
// A release faster than this (points per second) turns the page even short of its middle.
const qreal kPageFlickSpeed = 200;

qreal lerp(qreal a, qreal b, qreal t)
{
    return a + (b - a) * t;
}

// A line of the keyboard's arrows.
const qreal kKeyStep = 40;
const int kIndicatorShowMs = 800;

// The bars over the viewport that show the visible part of the content.
class ScrollIndicators : public QWidget {
public:
    ScrollIndicators(KSScrollView* view, QWidget* parent)
        : QWidget(parent)
        , m_view(view)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 90));
        const QSizeF b = m_view->boundsSize();
        const QSizeF c = m_view->contentSize();
        const QMarginsF in = m_view->contentInset();
        const QPointF o = m_view->contentOffset();
        auto bar = [](qreal visible, qreal total, qreal pos, qreal length) -> QPair<qreal, qreal> {
            const qreal size = qMax<qreal>(24, length * visible / total);
            const qreal range = qMax<qreal>(1, total - visible);
            const qreal start = qBound<qreal>(0, pos / range, 1) * (length - size);
            return { start, size };
        };
        const qreal totalH = c.height() + in.top() + in.bottom();
        if (totalH > b.height() + 1) {
            const auto [y, h] = bar(b.height(), totalH, o.y() + in.top(), b.height() - 6);
            p.drawRoundedRect(QRectF(b.width() - 5, 3 + y, 3, h), 1.5, 1.5);
        }
        const qreal totalW = c.width() + in.left() + in.right();
        if (totalW > b.width() + 1) {
            const auto [x, w] = bar(b.width(), totalW, o.x() + in.left(), b.width() - 6);
            p.drawRoundedRect(QRectF(3 + x, b.height() - 5, w, 3), 1.5, 1.5);
        }
    }

private:
    KSScrollView* m_view;
};
}

KSScrollView::KSScrollView(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::WheelFocus);

    m_offsetAnimation = new QVariantAnimation(this);
    m_offsetAnimation->setStartValue(0.0);
    m_offsetAnimation->setEndValue(1.0);
    m_offsetAnimation->setDuration(kSettleMs);
    m_offsetAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_offsetAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        if (!m_animationTarget)
            return;
        const QPointF target = animationTarget();
        const qreal t = v.toReal();
        applyOffset(
            QPointF(lerp(m_animationFrom.x(), target.x(), t), lerp(m_animationFrom.y(), target.y(), t)));
    });
    connect(m_offsetAnimation, &QVariantAnimation::finished, this, [this] {
        if (m_animationTarget)
            applyOffset(animationTarget());
        m_animationTarget = {};
        // The ends moved while it ran (a pull control ended meanwhile): spring back into them.
        const QPointF rest = clampedOffset(m_offset);
        if (!m_dragging && rest != m_offset) {
            animateOffsetTo(rest, true, m_animationDecelerates);
            return;
        }
        if (m_animationDecelerates) {
            m_decelerating = false;
            emit didEndDecelerating();
        } else {
            emit didEndScrollingAnimation();
        }
    });

    m_insetAnimation = new QVariantAnimation(this);
    m_insetAnimation->setStartValue(0.0);
    m_insetAnimation->setEndValue(1.0);
    m_insetAnimation->setDuration(kInsetMs);
    m_insetAnimation->setEasingCurve(QEasingCurve::OutCubic);
    // QVariantAnimation cannot interpolate margins: one number per edge.
    connect(m_insetAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const qreal t = v.toReal();
        applyInset(QMarginsF(lerp(m_insetFrom.left(), m_insetTo.left(), t),
            lerp(m_insetFrom.top(), m_insetTo.top(), t), lerp(m_insetFrom.right(), m_insetTo.right(), t),
            lerp(m_insetFrom.bottom(), m_insetTo.bottom(), t)));
    });
    connect(m_insetAnimation, &QVariantAnimation::finished, this, [this] { applyInset(m_insetTo); });

    m_wheelTimer = new QTimer(this);
    m_wheelTimer->setSingleShot(true);
    m_wheelTimer->setInterval(kWheelPullEndMs);
    connect(m_wheelTimer, &QTimer::timeout, this, &KSScrollView::endWheelPull);

    m_indicators = new ScrollIndicators(this, viewport());
    m_indicators->hide();
    m_indicatorTimer = new QTimer(this);
    m_indicatorTimer->setSingleShot(true);
    m_indicatorTimer->setInterval(kIndicatorShowMs);
    connect(m_indicatorTimer, &QTimer::timeout, m_indicators, &QWidget::hide);

    QScroller::grabGesture(viewport(), QScroller::LeftMouseButtonGesture);
    QScroller* s = QScroller::scroller(viewport());
    QScrollerProperties props = s->scrollerProperties();
    props.setScrollMetric(QScrollerProperties::OvershootDragResistanceFactor, 0.5);
    props.setScrollMetric(QScrollerProperties::OvershootDragDistanceFactor, 0.35);
    props.setScrollMetric(QScrollerProperties::OvershootScrollDistanceFactor, 0.1);
    props.setScrollMetric(QScrollerProperties::DragStartDistance, 0.002);
    s->setScrollerProperties(props);
    connect(
        s, &QScroller::stateChanged, this, [this](QScroller::State st) { scrollerStateChanged(int(st)); });
}

KSScrollView::~KSScrollView() = default;

QScroller* KSScrollView::scroller() const
{
    return QScroller::scroller(viewport());
}

QSizeF KSScrollView::boundsSize() const
{
    return viewport()->size();
}

KSScrollMetrics KSScrollView::metrics() const
{
    return { m_contentSize, m_offset, m_inset, boundsSize(), m_paging };
}

QPointF KSScrollView::minimumContentOffset() const
{
    return QPointF(-m_inset.left(), -m_inset.top());
}

QPointF KSScrollView::maximumContentOffset() const
{
    const QSizeF b = boundsSize();
    return QPointF(qMax(m_contentSize.width() + m_inset.right() - b.width(), -m_inset.left()),
        qMax(m_contentSize.height() + m_inset.bottom() - b.height(), -m_inset.top()));
}

QPointF KSScrollView::clampedOffset(const QPointF& offset) const
{
    const QPointF lo = minimumContentOffset();
    const QPointF hi = maximumContentOffset();
    return QPointF(qBound(lo.x(), offset.x(), hi.x()), qBound(lo.y(), offset.y(), hi.y()));
}

bool KSScrollView::canScrollVertically() const
{
    return m_scrollEnabled && (m_bounceVertical || maximumContentOffset().y() > minimumContentOffset().y());
}

bool KSScrollView::canScrollHorizontally() const
{
    return m_scrollEnabled && (m_bounceHorizontal || maximumContentOffset().x() > minimumContentOffset().x());
}

void KSScrollView::setContentOffset(const QPointF& offset, bool animated)
{
    if (!animated) {
        m_offsetAnimation->stop();
        m_animationTarget = {};
        applyOffset(offset);
        return;
    }
    animateOffsetTo(offset, false, false);
}

void KSScrollView::moveWithContent(const QPointF& delta)
{
    if (delta.isNull())
        return;
    // QScroller glides among the places it was prepared with: the glide goes on here instead.
    if (scroller()->state() == QScroller::Scrolling)
        takeOverFromScroller();
    // Content taken out before the view (a page above measured shorter) may leave nothing to keep
    // in place: the view stops at the leading end instead of passing it and springing back.
    const QPointF lo = minimumContentOffset();
    const auto moved = [&](const QPointF& from) {
        const QPointF to = from + delta;
        if (m_dragging)
            return to;
        return QPointF(qMax(to.x(), qMin(from.x(), lo.x())), qMax(to.y(), qMin(from.y(), lo.y())));
    };
    if (m_offsetAnimation->state() == QAbstractAnimation::Running && m_animationTarget) {
        m_animationFrom = moved(m_animationFrom);
        QPointF target = *m_animationTarget;
        // The leading ends stay put in the view while the content moves (the trailing ones move
        // with it): a spring back to one aims at the content it would have shown.
        if (m_animationClamps)
            target = QPointF(qMax(target.x(), lo.x()), qMax(target.y(), lo.y()));
        m_animationTarget = moved(target);
    }
    m_dragStartOffset += delta;
    applyOffset(moved(m_offset));
    if (scroller()->state() == QScroller::Dragging)
        scroller()->resendPrepareEvent();
}

void KSScrollView::applyOffset(const QPointF& offset)
{
    if (offset == m_offset)
        return;
    m_offset = offset;
    layoutContent();
    if (m_showsIndicators) {
        m_indicators->setGeometry(viewport()->rect());
        m_indicators->raise();
        m_indicators->show();
        m_indicators->update();
        m_indicatorTimer->start();
    }
    emit didScroll();
}

void KSScrollView::setShowsScrollIndicators(bool shows)
{
    m_showsIndicators = shows;
    if (!shows)
        m_indicators->hide();
}

void KSScrollView::keyPressEvent(QKeyEvent* event)
{
    if (!m_scrollEnabled) {
        event->ignore();
        return;
    }
    const QSizeF b = boundsSize();
    const bool vertical = canScrollVertically();
    const qreal page = vertical ? b.height() : b.width();
    qreal step = 0;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        step = m_paging ? -page : -kKeyStep;
        break;
    case Qt::Key_Down:
    case Qt::Key_Right:
        step = m_paging ? page : kKeyStep;
        break;
    case Qt::Key_PageUp:
        step = -page;
        break;
    case Qt::Key_PageDown:
    case Qt::Key_Space:
        step = page;
        break;
    case Qt::Key_Home:
        step = -1e9;
        break;
    case Qt::Key_End:
        step = 1e9;
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const bool arrow = event->key() == Qt::Key_Left || event->key() == Qt::Key_Right
        || event->key() == Qt::Key_Up || event->key() == Qt::Key_Down;
    if (m_rightToLeft && !vertical && !arrow)
        step = -step;
    event->accept();
    if (m_offsetAnimation->state() == QAbstractAnimation::Running)
        finishScrollAnimations();
    QPointF target = m_offset + (vertical ? QPointF(0, step) : QPointF(step, 0));
    if (m_paging && qAbs(step) < 1e8)
        target = vertical ? QPointF(target.x(), qRound(target.y() / page) * page)
                          : QPointF(qRound(target.x() / page) * page, target.y());
    target = clampedOffset(target);
    if (target == m_offset)
        return;
    // Keys move as a short deceleration, so page watchers hear didEndDecelerating.
    m_decelerating = true;
    emit willBeginDecelerating();
    animateOffsetTo(target, true, true);
}

void KSScrollView::setContentSize(const QSizeF& size)
{
    if (size == m_contentSize)
        return;
    m_contentSize = size;
    emit contentSizeChanged();
    updateScrollerSnap();
    if (!m_dragging && !m_decelerating && m_offsetAnimation->state() != QAbstractAnimation::Running)
        applyOffset(clampedOffset(m_offset));
    layoutContent();
}

void KSScrollView::setContentInset(const QMarginsF& inset, bool animated)
{
    m_insetAnimation->stop();
    if (!animated) {
        m_insetTo = inset;
        applyInset(inset);
        return;
    }
    m_insetFrom = m_inset;
    m_insetTo = inset;
    m_insetAnimation->start();
}

void KSScrollView::applyInset(const QMarginsF& inset)
{
    if (inset == m_inset)
        return;
    m_inset = inset;
    emit contentInsetChanged();
    // At rest the offset follows the insets, as when a pull control shows or hides itself.
    if (!m_dragging && !m_decelerating && m_offsetAnimation->state() != QAbstractAnimation::Running)
        applyOffset(clampedOffset(m_offset));
    if (scroller()->state() == QScroller::Dragging)
        scroller()->resendPrepareEvent();
    else if (scroller()->state() == QScroller::Scrolling)
        // QScroller keeps the ends it was prepared with: settle here instead, towards the new ones.
        QTimer::singleShot(0, this, &KSScrollView::takeOverFromScroller);
    layoutContent();
}

void KSScrollView::takeOverFromScroller()
{
    if (scroller()->state() != QScroller::Scrolling)
        return;
    // stop() reports a last position of its own; where the content was is what counts.
    const QPointF from = m_offset;
    m_handingOver = true;
    scroller()->stop();
    m_handingOver = false;
    applyOffset(from);
    m_decelerating = true;
    animateOffsetTo(from, true, true);
}

void KSScrollView::setPagingEnabled(bool enabled)
{
    m_paging = enabled;
    updateScrollerSnap();
}

void KSScrollView::setAlwaysBounceVertical(bool bounce)
{
    m_bounceVertical = bounce;
    QScrollerProperties props = scroller()->scrollerProperties();
    props.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
        QVariant::fromValue(
            bounce ? QScrollerProperties::OvershootAlwaysOn : QScrollerProperties::OvershootWhenScrollable));
    scroller()->setScrollerProperties(props);
}

void KSScrollView::setAlwaysBounceHorizontal(bool bounce)
{
    m_bounceHorizontal = bounce;
    QScrollerProperties props = scroller()->scrollerProperties();
    props.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
        QVariant::fromValue(
            bounce ? QScrollerProperties::OvershootAlwaysOn : QScrollerProperties::OvershootWhenScrollable));
    scroller()->setScrollerProperties(props);
}

void KSScrollView::setScrollEnabled(bool enabled)
{
    m_scrollEnabled = enabled;
    if (!enabled)
        scroller()->stop();
}

void KSScrollView::updateScrollerSnap()
{
    QScroller* s = scroller();
    if (!m_paging) {
        s->setSnapPositionsX({});
        s->setSnapPositionsY({});
        return;
    }
    const QSizeF b = boundsSize();
    if (b.width() > 0)
        s->setSnapPositionsX(0, b.width());
    if (b.height() > 0)
        s->setSnapPositionsY(0, b.height());
}

void KSScrollView::scrollRectToVisible(const QRectF& rect, bool animated)
{
    const QSizeF b = boundsSize();
    QPointF target = m_offset;
    if (rect.left() < m_offset.x())
        target.setX(rect.left());
    else if (rect.right() > m_offset.x() + b.width())
        target.setX(rect.right() - b.width());
    if (rect.top() < m_offset.y())
        target.setY(rect.top());
    else if (rect.bottom() > m_offset.y() + b.height())
        target.setY(rect.bottom() - b.height());
    setContentOffset(clampedOffset(target), animated);
}

void KSScrollView::beginTestDrag()
{
    if (m_dragging)
        return;
    m_offsetAnimation->stop();
    m_animationTarget = {};
    m_decelerating = false;
    m_dragging = true;
    m_dragStartOffset = m_offset;
    emit willBeginDragging();
}

void KSScrollView::moveTestDrag(const QPointF& fingerDelta)
{
    if (!m_dragging)
        return;
    QPointF next = m_offset;
    if (canScrollHorizontally())
        next.rx() -= fingerDelta.x();
    if (canScrollVertically())
        next.ry() -= fingerDelta.y();
    applyOffset(next);
}

void KSScrollView::endTestDrag(const QPointF& velocity)
{
    if (!m_dragging)
        return;
    m_dragging = false;
    settle(velocity, true);
}

void KSScrollView::finishScrollAnimations()
{
    if (m_insetAnimation->state() == QAbstractAnimation::Running) {
        m_insetAnimation->stop();
        applyInset(m_insetTo);
    }
    // A finished animation may start a spring back: finish that too.
    for (int i = 0; i < 3 && m_offsetAnimation->state() == QAbstractAnimation::Running; ++i)
        m_offsetAnimation->setCurrentTime(m_offsetAnimation->duration());
}

QPointF KSScrollView::restingOffset(const QPointF& offset, const QPointF& velocity) const
{
    // Not clamped here: the ends may move while the view settles (a pull control's inset).
    if (!m_paging)
        return offset + velocity * 0.3;
    const QSizeF b = boundsSize();
    auto snap = [](qreal pos, qreal start, qreal v, qreal page) {
        if (page <= 0)
            return pos;
        const qreal startPage = qRound(start / page);
        qreal target = qRound(pos / page);
        if (v > kPageFlickSpeed)
            target = startPage + 1;
        else if (v < -kPageFlickSpeed)
            target = startPage - 1;
        return target * page;
    };
    return QPointF(snap(offset.x(), m_dragStartOffset.x(), velocity.x(), b.width()),
        snap(offset.y(), m_dragStartOffset.y(), velocity.y(), b.height()));
}

void KSScrollView::settle(const QPointF& velocity, bool decelerating)
{
    const QPointF target = restingOffset(m_offset, velocity);
    const bool moves = clampedOffset(target) != m_offset;
    emit didEndDragging(moves);
    if (!moves)
        return;
    m_decelerating = true;
    emit willBeginDecelerating();
    animateOffsetTo(target, true, decelerating);
}

void KSScrollView::animateOffsetTo(const QPointF& target, bool clamped, bool decelerating)
{
    m_offsetAnimation->stop();
    m_animationFrom = m_offset;
    m_animationTarget = target;
    m_animationClamps = clamped;
    m_animationDecelerates = decelerating;
    m_offsetAnimation->start();
}

QPointF KSScrollView::animationTarget() const
{
    // A clamped target reads the ends on every frame, so that insets changed meanwhile (a pull
    // control that starts loading on release) are honoured.
    return m_animationClamps ? clampedOffset(*m_animationTarget) : *m_animationTarget;
}

void KSScrollView::scrollerStateChanged(int state)
{
    const int previous = m_scrollerState;
    m_scrollerState = state;
    // A press that stopped a glide and is let go in place (the content may still spring back).
    const bool tapped = previous == QScroller::Dragging && m_caught && m_tapsWhileGliding
        && (m_offset - m_dragStartOffset).manhattanLength() < kTapSlop;
    switch (QScroller::State(state)) {
    case QScroller::Pressed:
        // QScroller takes a press on gliding content as a new drag: the glide is over.
        m_caught = previous == QScroller::Scrolling;
        if (m_caught)
            m_decelerating = false;
        m_scrollerActive = true;
        m_offsetAnimation->stop();
        m_animationTarget = {};
        break;
    case QScroller::Dragging:
        m_scrollerActive = true;
        m_dragging = true;
        m_dragStartOffset = m_offset;
        emit willBeginDragging();
        break;
    case QScroller::Scrolling:
        m_caught = false;
        if (previous == QScroller::Dragging) {
            m_dragging = false;
            emit didEndDragging(true);
        }
        m_decelerating = true;
        emit willBeginDecelerating();
        break;
    case QScroller::Inactive:
        m_scrollerActive = false;
        if (previous == QScroller::Dragging) {
            // Let go without speed: QScroller leaves an overshoot or a half page as it is.
            m_dragging = false;
            settle({}, true);
        } else if (previous == QScroller::Scrolling && !m_handingOver) {
            m_decelerating = false;
            emit didEndDecelerating();
        }
        m_caught = false;
        break;
    }
    // Once QScroller has handled the release: the tap may reload or leave the screen.
    if (tapped)
        QTimer::singleShot(0, this, &KSScrollView::tappedWhileGliding);
}

bool KSScrollView::viewportEvent(QEvent* e)
{
    switch (e->type()) {
    case QEvent::ScrollPrepare:
    case QEvent::Scroll:
        return event(e);
    default:
        return QAbstractScrollArea::viewportEvent(e);
    }
}

bool KSScrollView::event(QEvent* e)
{
    if (e->type() == QEvent::ScrollPrepare) {
        auto* se = static_cast<QScrollPrepareEvent*>(e);
        if (!m_scrollEnabled) {
            se->ignore();
            return false;
        }
        const QPointF lo = minimumContentOffset();
        const QPointF hi = maximumContentOffset();
        se->setViewportSize(boundsSize());
        se->setContentPosRange(QRectF(lo.x(), lo.y(), canScrollHorizontally() ? hi.x() - lo.x() : 0,
            canScrollVertically() ? hi.y() - lo.y() : 0));
        se->setContentPos(clampedOffset(m_offset));
        se->accept();
        return true;
    }
    if (e->type() == QEvent::Scroll) {
        auto* se = static_cast<QScrollEvent*>(e);
        // QScroller reports the part beyond the ends only as overshoot; the offset carries both.
        applyOffset(se->contentPos() + se->overshootDistance());
        return true;
    }
    return QAbstractScrollArea::event(e);
}

void KSScrollView::wheelEvent(QWheelEvent* event)
{
    if (!m_scrollEnabled) {
        event->ignore();
        return;
    }
    QPointF delta = event->pixelDelta().isNull() ? QPointF(event->angleDelta()) / 120.0 * kWheelStep
                                                 : QPointF(event->pixelDelta());
    // A plain wheel scrolls a view that only moves sideways, towards what follows when turned
    // towards the reader.
    if (!canScrollVertically() && canScrollHorizontally() && qFuzzyIsNull(delta.x()))
        delta = QPointF(m_rightToLeft ? -delta.y() : delta.y(), 0);
    if (!canScrollVertically())
        delta.setY(0);
    if (!canScrollHorizontally())
        delta.setX(0);
    event->accept();
    if (delta.isNull())
        return;
    // Moves a wheel pull on, no further past the ends than a finger could pull, and lets go there.
    const auto wheelPull = [this](const QPointF& fingerDelta) {
        moveTestDrag(fingerDelta);
        const QSizeF b = boundsSize();
        const QPointF reach(qMax(2 * kWheelStep, b.width() * kWheelPullReach),
            qMax(2 * kWheelStep, b.height() * kWheelPullReach));
        const QPointF lo = minimumContentOffset() - reach;
        const QPointF hi = maximumContentOffset() + reach;
        const QPointF held(qBound(lo.x(), m_offset.x(), hi.x()), qBound(lo.y(), m_offset.y(), hi.y()));
        if (held == m_offset) {
            m_wheelTimer->start();
            return;
        }
        applyOffset(held);
        m_wheelTimer->stop();
        endWheelPull();
    };
    if (m_wheelPulling) {
        wheelPull(delta * kWheelPullFactor);
        return;
    }
    // A notch while a pull springs back takes the pull up again from where it is, so notches
    // turned one at a time add up as a longer pull does.
    const QPointF over = m_offset - clampedOffset(m_offset);
    const bool onward = (over.y() > 0 && delta.y() < 0) || (over.y() < 0 && delta.y() > 0)
        || (over.x() > 0 && delta.x() < 0) || (over.x() < 0 && delta.x() > 0);
    if (onward && !m_dragging && m_offsetAnimation->state() == QAbstractAnimation::Running) {
        m_wheelPulling = true;
        beginTestDrag();
        wheelPull(delta * kWheelPullFactor);
        return;
    }
    if (m_paging) {
        if (m_offsetAnimation->state() == QAbstractAnimation::Running)
            return;
        const QSizeF b = boundsSize();
        const QPointF dir(delta.x() > 0 ? -1
                : delta.x() < 0         ? 1
                                        : 0,
            delta.y() > 0       ? -1
                : delta.y() < 0 ? 1
                                : 0);
        const QPointF page(qRound(m_offset.x() / qMax<qreal>(1, b.width())) + dir.x(),
            qRound(m_offset.y() / qMax<qreal>(1, b.height())) + dir.y());
        const QPointF target = clampedOffset(QPointF(page.x() * b.width(), page.y() * b.height()));
        if (target != m_offset) {
            m_decelerating = true;
            animateOffsetTo(target, true, true);
            return;
        }
    }
    // A notch while the view settles (a pull control closing, a spring back) counts from where
    // the settle ends instead of being lost to it.
    if (!m_paging && !m_dragging)
        finishScrollAnimations();
    const QPointF wanted = m_offset - delta;
    const QPointF clamped = clampedOffset(wanted);
    if (!m_paging)
        applyOffset(clamped);
    const QPointF beyond = wanted - clamped;
    // Turning on past an end pulls, as a finger would, so pull controls work with a wheel; a notch
    // back from beyond an end only brings the content back.
    const bool outward = (beyond.y() > 0 && delta.y() < 0) || (beyond.y() < 0 && delta.y() > 0)
        || (beyond.x() > 0 && delta.x() < 0) || (beyond.x() < 0 && delta.x() > 0);
    if (outward && m_offsetAnimation->state() != QAbstractAnimation::Running) {
        m_wheelPulling = true;
        beginTestDrag();
        wheelPull(-beyond * kWheelPullFactor);
    }
}

void KSScrollView::endWheelPull()
{
    if (!m_wheelPulling)
        return;
    m_wheelPulling = false;
    endTestDrag();
}

void KSScrollView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    m_indicators->setGeometry(viewport()->rect());
    updateScrollerSnap();
    emit boundsChanged();
    layoutContent();
}
