/*
 * Shows one reading page at a time and animates turns between pages as a slide or a page curl. A
 * turn starts from a drag, tap, key, wheel or setViewController. beginTurn asks the before or
 * after source for the next page, snapshots both pages and hides them. Painting then draws the
 * snapshots at m_progress, and endTurn keeps one page, schedules the other for deletion and
 * reports through the finished callback. Only one turn runs at a time: new input first settles the
 * running one through finishAnimation.
 */
#include "readers/novel/VZPageContainer.h"

#include "readers/novel/VZNovelGeometry.h"
#include "readers/novel/VZReadViewController.h"
#include "ui/KSBackSwipe.h"
#include "ui/KSNavigationController.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

namespace {

constexpr qreal kDragStart = 8; // pixels before a press becomes a drag
constexpr qreal kCompleteAt = 0.25; // share of the page a released drag must have turned

// The reflection across a line: move p1 to the origin, reflect with the matrix built from the
// doubled angle of the unit direction, move back. Worked: a horizontal line gives a = 1, b = 0, so
// (x, y) maps to (x, -y) about it.
QTransform reflection(const QLineF& line)
{
    const QPointF d = (line.p2() - line.p1()) / qMax<qreal>(line.length(), 1e-6);
    const qreal a = d.x() * d.x() - d.y() * d.y();
    const qreal b = 2 * d.x() * d.y();
    const QPointF p = line.p1();
    return QTransform::fromTranslate(-p.x(), -p.y()) * QTransform(a, b, b, -a, 0, 0)
        * QTransform::fromTranslate(p.x(), p.y());
}

// The part of rect on the far (right) side of the fold line.
QPolygonF beyondFold(const QRectF& r, const QLineF& fold)
{
    // Far enough that the half-plane polygon covers the whole rect whatever the fold's position,
    // so the intersection is exactly the part beyond the fold.
    const qreal far = (r.width() + r.height()) * 4;
    const qreal length = qMax<qreal>(fold.length(), 1e-6);
    const QPointF u = (fold.p2() - fold.p1()) / length * far;
    // The normal is flipped to point towards larger x, so the half-plane always lies on the right
    // of the fold.
    QPointF n = QPointF(fold.dy(), -fold.dx()) / length * far;
    if (n.x() < 0)
        n = -n;
    QPolygonF half;
    half << fold.p1() - u << fold.p2() + u << fold.p2() + u + n << fold.p1() - u + n;
    return QPolygonF(r).intersected(half);
}

}

// Strong focus lets the page keys reach keyPressEvent. The animation only moves m_progress and
// repaints; its end settles the turn.
VZPageContainer::VZPageContainer(Transition transition, Orientation orientation, QWidget* parent)
    : QWidget(parent)
    , m_transition(transition)
    , m_orientation(orientation)
{
    setFocusPolicy(Qt::StrongFocus);
    m_animation.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_progress = v.toReal();
        update();
    });
    connect(&m_animation, &QVariantAnimation::finished, this, [this] { endTurn(); });
}

VZPageContainer::~VZPageContainer()
{
    m_animation.stop();
}

// Worked with width 100: k is 30. At t = 0 the bottom point is 100 and the top is 130, so nothing
// lies beyond the fold. At t = 0.5 the bottom is 35 and the top is 50. At t = 1 both are -30, so
// the whole page lies beyond it.
QLineF VZPageContainer::curlFold(const QSizeF& size, qreal t)
{
    const qreal w = size.width();
    const qreal k = 0.3 * w; // the bottom corner leads the top edge by this much at the start
    const qreal bottom = w - t * (w + k);
    const qreal top = bottom + k * (1 - t);
    return QLineF(QPointF(top, 0), QPointF(bottom, size.height()));
}

void VZPageContainer::adoptPage(VZReadViewController* page)
{
    page->setParent(this);
    page->setGeometry(rect());
    // Lowered beneath its siblings, so it sits under anything else in the container.
    page->lower();
}

void VZPageContainer::showOnly(VZReadViewController* page)
{
    adoptPage(page);
    page->show();
    m_current = page;
}

void VZPageContainer::setViewController(VZReadViewController* page, bool animated, bool forward)
{
    if (!page)
        return;
    // A running turn is settled first, so its pages are in place before this one replaces them.
    if (m_turning)
        finishAnimation();
    if (!animated || !m_current || m_duration <= 0) {
        VZReadViewController* old = m_current;
        showOnly(page);
        if (old && old != page)
            old->deleteLater();
        return;
    }
    // A programmatic turn onto the page; it reports nothing.
    PageSource& source = forward ? m_after : m_before;
    // The source is swapped for one that answers the given page, so beginTurn takes it. Notifying
    // is switched off so neither the start nor the finished callback fires, and the source is put
    // back at once.
    const PageSource keep = source;
    source = [page](VZReadViewController*) { return page; };
    m_notify = false;
    const bool began = beginTurn(forward);
    source = keep;
    if (began) {
        animateTo(1);
        return;
    }
    // The turn could not begin: notifying is restored and the page is swapped in without
    // animation.
    m_notify = true;
    VZReadViewController* old = m_current;
    showOnly(page);
    if (old && old != page)
        old->deleteLater();
}

bool VZPageContainer::beginTurn(bool forward)
{
    if (m_turning || !m_current)
        return false;
    const PageSource& source = forward ? m_after : m_before;
    VZReadViewController* page = source ? source(m_current) : nullptr;
    if (!page)
        return false;
    if (m_started && m_notify)
        m_started();
    adoptPage(page);
    page->hide();
    m_incoming = page;
    m_forward = forward;
    // Both pages are captured before they are hidden; from here until endTurn only these pictures
    // are painted.
    m_currentShot = m_current->grab();
    m_incomingShot = page->grab();
    // The back colour comes from the page that is lifted in the curl: the current one going
    // forward, the incoming one going back.
    m_backColor = (forward ? m_current.data() : page)->backColor();
    m_current->hide();
    m_turning = true;
    m_progress = 0;
    update();
    return true;
}

void VZPageContainer::animateTo(qreal target)
{
    m_animation.stop();
    if (m_duration <= 0) {
        m_progress = target;
        endTurn();
        return;
    }
    m_animation.setStartValue(m_progress);
    m_animation.setEndValue(target);
    // The time scales with the distance left. Worked: with a 300 ms duration and progress 0.25,
    // animating to 1 takes 225 ms; it never drops below 1 ms.
    m_animation.setDuration(qMax(1, int(m_duration * qAbs(target - m_progress))));
    m_animation.start();
}

void VZPageContainer::finishAnimation()
{
    if (!m_turning)
        return;
    // A running animation jumps to its end value. A turn held mid-drag settles by halves: 0.5 and
    // above completes, below returns.
    const qreal target = m_animation.state() == QAbstractAnimation::Running ? m_animation.endValue().toReal()
                                                                            : (m_progress >= 0.5 ? 1.0 : 0.0);
    m_animation.stop();
    m_progress = target;
    endTurn();
}

void VZPageContainer::endTurn()
{
    if (!m_turning)
        return;
    // Release and finishAnimation leave progress at 0 or 1, so the 0.5 test only splits those two
    // ends.
    const bool completed = m_progress >= 0.5;
    m_turning = false;
    VZReadViewController* leaving = completed ? m_current.data() : m_incoming.data();
    VZReadViewController* staying = completed ? m_incoming.data() : m_current.data();
    m_incoming = nullptr;
    m_currentShot = {};
    m_incomingShot = {};
    if (staying)
        showOnly(staying);
    if (leaving && leaving != staying)
        leaving->deleteLater();
    update();
    // The flag is reset before the callback, because the callback may replace this container.
    const bool notify = m_notify;
    m_notify = true;
    // The callback may replace this whole container: nothing touches members after it.
    if (notify && m_finished && staying)
        m_finished(staying, completed);
}

bool VZPageContainer::turn(bool forward, bool complete)
{
    if (!beginTurn(forward))
        return false;
    if (complete)
        animateTo(1);
    else {
        // An incomplete turn starts slightly in and animates back to 0: a short nudge that ends
        // with the current page kept.
        m_progress = 0.1;
        animateTo(0);
    }
    return true;
}

qreal VZPageContainer::dragExtent() const
{
    return m_orientation == Orientation::Vertical ? height() : width();
}

void VZPageContainer::resizeEvent(QResizeEvent*)
{
    if (m_current && !m_turning)
        m_current->setGeometry(rect());
}

void VZPageContainer::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setFocus();
    if (m_turning)
        finishAnimation();
    m_pressAt = event->position();
    m_pressed = true;
    m_dragging = false;
}

void VZPageContainer::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return;
    const QPointF delta = event->position() - m_pressAt;
    const qreal along = m_orientation == Orientation::Vertical ? delta.y() : delta.x();
    if (!m_dragging && backSwipes(delta)) {
        m_pressed = false;
        return;
    }
    if (!m_dragging) {
        if (qAbs(along) < kDragStart)
            return;
        m_dragging = true;
        // A drag left or up asks for the page after; right or down, the page before.
        if (!beginTurn(along < 0)) {
            m_pressed = false; // no page that way: no turn
            return;
        }
    }
    if (!m_turning)
        return;
    // Worked: going forward on a page 400 wide, a drag of -100 gives progress 0.25, which a
    // release would complete.
    const qreal signedProgress = (m_forward ? -along : along) / qMax<qreal>(dragExtent(), 1);
    m_progress = qBound<qreal>(0, signedProgress, 1);
    update();
}

bool VZPageContainer::backSwipes(const QPointF& moved) const
{
    // From the left edge, where the screen may be swiped away, a drag to the right is that swipe.
    if (m_pressAt.x() >= KSBackSwipe::kEdgeWidth || moved.x() < kDragStart || qAbs(moved.y()) >= moved.x())
        return false;
    // The nearest navigation controller up the parent chain decides whether the swipe is enabled.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* nav = qobject_cast<KSNavigationController*>(w))
            return nav->isInteractivePopGestureEnabled();
    }
    return false;
}

void VZPageContainer::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return;
    m_pressed = false;
    if (m_dragging) {
        if (m_turning)
            animateTo(m_progress >= kCompleteAt ? 1 : 0);
        return;
    }
    if (VZNovelGeometry::tapZone(size()).contains(event->position())) {
        if (m_centerTap)
            m_centerTap();
        return;
    }
    // A tap near an edge turns as the platform's paged view does.
    const qreal at = m_orientation == Orientation::Vertical ? event->position().y() : event->position().x();
    // The outer thirds turn pages. Worked: on a width of 300, a tap at 80 turns back and one at
    // 250 turns forward; the middle third turns nothing.
    if (at < dragExtent() / 3)
        turn(false);
    else if (at > dragExtent() * 2 / 3)
        turn(true);
}

void VZPageContainer::keyPressEvent(QKeyEvent* event)
{
    bool forward = true;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_PageUp:
        forward = false;
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_PageDown:
    case Qt::Key_Space:
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // A press while a turn still runs ends that turn and turns again: every press turns a page.
    // Ending it reports the turn, whose callback may replace this container.
    const QPointer<VZPageContainer> self(this);
    finishAnimation();
    if (self)
        turn(forward);
}

void VZPageContainer::wheelEvent(QWheelEvent* event)
{
    const int dy = event->angleDelta().y();
    // Wheel input during a turn is dropped rather than queued; a wheel turned towards the user
    // turns forward.
    if (dy == 0 || m_turning)
        return;
    turn(dy < 0);
}

void VZPageContainer::paintEvent(QPaintEvent*)
{
    // Outside a turn the page widget paints itself; the container draws only the two pictures
    // while turning.
    if (!m_turning)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_transition == Transition::PageCurl)
        drawCurl(p);
    else
        drawSlide(p);
}

void VZPageContainer::drawSlide(QPainter& p)
{
    const bool vertical = m_orientation == Orientation::Vertical;
    const qreal extent = dragExtent();
    // Worked: going forward on a width of 400 at progress 0.5, the current page is drawn at -200
    // and the incoming one at 200.
    const qreal shift = m_progress * extent * (m_forward ? -1 : 1);
    const qreal incomingAt = (m_forward ? extent : -extent) + shift;
    const QPointF currentPos = vertical ? QPointF(0, shift) : QPointF(shift, 0);
    const QPointF incomingPos = vertical ? QPointF(0, incomingAt) : QPointF(incomingAt, 0);
    p.drawPixmap(currentPos, m_currentShot);
    p.drawPixmap(incomingPos, m_incomingShot);
}

void VZPageContainer::drawCurl(QPainter& p)
{
    // Forward: the page on screen lifts from its bottom-right corner and folds over to the left,
    // uncovering the next one. Backward: the same picture run in reverse with the pages swapped.
    const QPixmap& top = m_forward ? m_currentShot : m_incomingShot;
    const QPixmap& under = m_forward ? m_incomingShot : m_currentShot;
    const qreal t = m_forward ? m_progress : 1 - m_progress;
    const QRectF page(rect());
    const QLineF fold = curlFold(page.size(), t);
    const QPolygonF beyond = beyondFold(page, fold);

    QPainterPath topPath;
    topPath.addRect(page);
    QPainterPath beyondPath;
    beyondPath.addPolygon(beyond);
    beyondPath.closeSubpath();
    topPath = topPath.subtracted(beyondPath);

    p.save();
    // The page beneath shows only beyond the fold, with a shadow fading over 30 pixels from the
    // fold onto it.
    p.setClipPath(beyondPath);
    p.drawPixmap(0, 0, under);
    // Shadow the lifted page throws on the one beneath.
    QPointF normal = QPointF(fold.dy(), -fold.dx()) / qMax<qreal>(fold.length(), 1e-6);
    if (normal.x() < 0)
        normal = -normal; // towards the page beneath
    QLinearGradient shade(fold.pointAt(0.5), fold.pointAt(0.5) + normal * 30);
    shade.setColorAt(0, QColor(0, 0, 0, 90));
    shade.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(page, shade);
    p.restore();

    p.save();
    // The lifted page is drawn only on the near side of the fold.
    p.setClipPath(topPath);
    p.drawPixmap(0, 0, top);
    p.restore();

    // The flap: the lifted part seen from behind, mirrored over the fold.
    const QTransform mirror = reflection(fold);
    // Mirroring turns the outline round; a fresh polygon keeps the clip from coming out empty.
    QPainterPath flap;
    flap.addPolygon(mirror.map(beyond));
    flap.closeSubpath();
    flap.setFillRule(Qt::WindingFill);
    p.save();
    p.setClipPath(flap);
    // The flap is filled with a slightly lighter back colour, then the lifted page is drawn
    // mirrored at low opacity, as text showing through from behind.
    p.fillRect(page, m_backColor.lighter(104));
    p.setTransform(mirror, true);
    p.setOpacity(0.12);
    p.drawPixmap(0, 0, top);
    p.restore();
    p.save();
    p.setClipPath(flap);
    // A second gradient darkens the flap over 40 pixels from the fold, the opposite way from the
    // shadow beneath.
    QLinearGradient edge(fold.pointAt(0.5), fold.pointAt(0.5) - normal * 40);
    edge.setColorAt(0, QColor(0, 0, 0, 60));
    edge.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(page, edge);
    p.restore();
}
