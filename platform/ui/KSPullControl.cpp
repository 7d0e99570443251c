/*
 * Keeps a pull control on one edge of a KSScrollView and reacts to it. attach() parents the
 * control to the view's viewport and connects to its scroll, drag-end, size and inset signals.
 * Each offset change goes through KSPullState::next, and setState applies the result: it saves the
 * inset and paging, widens or restores this edge's inset, runs the spinner and emits stateChanged.
 * It runs the refreshing action last. placeSelf() places the band again after every change, using
 * content coordinates mapped to the viewport.
 */
#include "KSPullControl.h"

#include "KSActivityIndicator.h"
#include "KSScrollView.h"

#include <QLabel>
#include <QPainter>

KSPullControl::KSPullControl(KSEdge edge, qreal depth, QWidget* parent)
    : QWidget(parent)
    , m_edge(edge)
    , m_depth(depth)
    , m_label(new QLabel(this))
    , m_indicator(new KSActivityIndicator(this))
{
    // By default the load starts only when the band is pulled strictly past its own full depth.
    m_rules.threshold = depth;
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignCenter);
    QFont f = m_label->font();
    f.setPixelSize(14);
    m_label->setFont(f);
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, QColor(0x66, 0x66, 0x66));
    m_label->setPalette(pal);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // Stays hidden until attach() places it on a view.
    hide();
}

// The view may be half destroyed by now (its viewport deletes this control): leave it alone.
KSPullControl::~KSPullControl() = default;

void KSPullControl::attach(KSScrollView* view)
{
    // Attaching the same view again would otherwise save an inset that this control may already
    // have widened.
    if (view == m_view)
        return;
    // Detaching first gives the old view back its own edge inset if a load is still running.
    detach();
    m_view = view;
    if (!view)
        return;
    setParent(view->viewport());
    // This is the baseline that later refreshes restore and measure against.
    m_saved = view->targetContentInset();
    m_savedPaging = view->isPagingEnabled();
    // Lets content shorter than the view still be pulled past its edge.
    if (KSPullState::isVertical(m_edge))
        view->setAlwaysBounceVertical(true);
    else
        view->setAlwaysBounceHorizontal(true);
    // The handles are kept so that detach() cuts only these links and leaves any others between
    // the two objects.
    m_connections << connect(view, &KSScrollView::didScroll, this, &KSPullControl::offsetChanged);
    m_connections << connect(view, &KSScrollView::didEndDragging, this, &KSPullControl::dragEnded);
    m_connections << connect(view, &KSScrollView::contentSizeChanged, this, &KSPullControl::placeSelf);
    m_connections << connect(view, &KSScrollView::boundsChanged, this, &KSPullControl::placeSelf);
    m_connections << connect(view, &KSScrollView::contentInsetChanged, this, &KSPullControl::placeSelf);
    placeSelf();
    show();
}

void KSPullControl::detach()
{
    for (const QMetaObject::Connection& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    // Only a running refresh has widened this edge, so only then is it put back. The view's
    // current insets on the other edges are kept.
    if (m_view && m_state == KSPullState::Refreshing)
        m_view->setContentInset(withEdgeInset(m_view->targetContentInset(), edgeInset(m_saved)));
    m_view = nullptr;
    // The state is reset directly rather than through setState, so no signal is emitted and the
    // action does not run.
    m_state = KSPullState::Idle;
    m_indicator->stopAnimating();
    if (parent())
        setParent(nullptr);
}

qreal KSPullControl::edgeInset(const QMarginsF& m) const
{
    switch (m_edge) {
    case KSEdge::Top:
        return m.top();
    case KSEdge::Left:
        return m.left();
    case KSEdge::Bottom:
        return m.bottom();
    case KSEdge::Right:
        return m.right();
    }
    return 0;
}

QMarginsF KSPullControl::withEdgeInset(const QMarginsF& m, qreal value) const
{
    QMarginsF r = m;
    switch (m_edge) {
    case KSEdge::Top:
        r.setTop(value);
        break;
    case KSEdge::Left:
        r.setLeft(value);
        break;
    case KSEdge::Bottom:
        r.setBottom(value);
        break;
    case KSEdge::Right:
        r.setRight(value);
        break;
    }
    return r;
}

void KSPullControl::offsetChanged()
{
    if (!m_view)
        return;
    const KSScrollMetrics m = m_view->metrics();
    // The distance is measured against the live inset, which is the widened one while refreshing.
    // This is what lets dragBackCancels see a drag back under the threshold.
    const State next
        = KSPullState::next(m_state, m_view->isDragging(), KSPullState::pullDistance(m_edge, m), m_rules);
    if (next != m_state)
        setState(next);
    else if (m_state == KSPullState::Refreshing && !m_view->isDragging() && m_holdsOffsetWhilePaging
        && m_savedPaging && m_view->contentSize() == m_refreshingContentSize) {
        // Held only until the load arrives: new content at the edge is the owner's to place.
        QPointF offset = m_view->contentOffset();
        const qreal hold = KSPullState::refreshingOffset(m_edge, m, m_saved, m_depth);
        if (KSPullState::isVertical(m_edge))
            offset.setY(hold);
        else
            offset.setX(hold);
        m_view->setContentOffset(offset);
    }
    // The frame follows the content offset across the edge, so it is placed again on every scroll.
    placeSelf();
}

void KSPullControl::dragEnded()
{
    // Letting go decides at once; the spring back that follows only moves the offset.
    if (m_view && m_state == KSPullState::WillRefresh)
        setState(KSPullState::Refreshing);
    else if (m_view && m_state == KSPullState::Pulling)
        setState(KSPullState::Idle);
}

void KSPullControl::beginRefreshing()
{
    setState(KSPullState::Refreshing, false);
}

void KSPullControl::endRefreshing()
{
    setState(KSPullState::Idle);
}

void KSPullControl::endRefreshingWithNoMoreData()
{
    setState(KSPullState::NoMoreData);
}

void KSPullControl::resetNoMoreData()
{
    if (m_state == KSPullState::NoMoreData)
        setState(KSPullState::Idle);
}

void KSPullControl::setState(State state, bool fromUser)
{
    const State old = m_state;
    m_state = state;
    const bool wasRefreshing = old == KSPullState::Refreshing;
    if (state == KSPullState::Refreshing) {
        if (m_view) {
            // Entering refreshing again saves nothing, because the current inset is already
            // widened.
            if (!wasRefreshing) {
                m_saved = m_view->targetContentInset();
                m_savedPaging = m_view->isPagingEnabled();
                // The offset hold in offsetChanged lasts only while the content keeps this size.
                m_refreshingContentSize = m_view->contentSize();
            }
            if (m_holdsOffsetWhilePaging)
                m_view->setPagingEnabled(false);
            const KSScrollMetrics metrics = m_view->metrics();
            // Only this control's edge of the target inset changes, so a header and a footer can
            // widen theirs at once.
            m_view->setContentInset(withEdgeInset(m_view->targetContentInset(),
                                        KSPullState::refreshingInset(m_edge, metrics, m_saved, m_depth)),
                true);
            // Begun from code: bring a leading control into view, as a pull would have.
            if (!fromUser && KSPullState::isLeading(m_edge) && !m_view->isDragging()) {
                QPointF offset = m_view->contentOffset();
                const qreal show = KSPullState::refreshingOffset(m_edge, metrics, m_saved, m_depth);
                if (KSPullState::isVertical(m_edge))
                    offset.setY(show);
                else
                    offset.setX(show);
                m_view->setContentOffset(offset, true);
            }
        }
        m_indicator->startAnimating();
    } else if (wasRefreshing) {
        if (m_view) {
            if (m_holdsOffsetWhilePaging)
                m_view->setPagingEnabled(m_savedPaging);
            m_view->setContentInset(withEdgeInset(m_view->targetContentInset(), edgeInset(m_saved)), true);
        }
        m_indicator->stopAnimating();
    }
    m_label->setText(currentTitle());
    layoutParts();
    m_previous = old;
    // A repeated entry into refreshing still emits, in step with the action running again.
    if (old != state || state == KSPullState::Refreshing)
        emit stateChanged(int(state));
    // The action may end the refresh at once; it runs last.
    if (state == KSPullState::Refreshing && m_action && m_view)
        m_action();
}

void KSPullControl::setTitle(const QString& title, State state)
{
    m_titles.insert(int(state), title);
    // Pulling with no text of its own shows the idle text, so new idle text also refreshes the
    // label while pulling.
    if (state == m_state || (state == KSPullState::Idle && m_state == KSPullState::Pulling)) {
        m_label->setText(currentTitle());
        layoutParts();
    }
}

QString KSPullControl::title(State state) const
{
    // A title stored for Pulling is used even when it is empty, instead of the idle fallback.
    if (m_titles.contains(int(state)))
        return m_titles.value(int(state));
    // Pulling short of the threshold shows the idle text unless it has its own.
    return state == KSPullState::Pulling ? m_titles.value(int(KSPullState::Idle)) : QString();
}

QString KSPullControl::currentTitle() const
{
    return title(m_state);
}

void KSPullControl::placeSelf()
{
    if (!m_view)
        return;
    const KSScrollMetrics m = m_view->metrics();
    // While refreshing, the live inset includes this control's own room, so the saved one keeps
    // the band where it was.
    const QMarginsF saved = m_state == KSPullState::Refreshing ? m_saved : m_view->contentInset();
    const QRectF frame = KSPullState::controlFrame(m_edge, m, saved, m_depth);
    // toAlignedRect rounds outward, so the band never ends up a pixel short.
    setGeometry(m_view->contentToViewport(frame).toAlignedRect());
    if (isHidden())
        show();
}

void KSPullControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutParts();
}

void KSPullControl::layoutParts()
{
    // Text centred; the wheel sits just before it.
    const QFontMetrics fm(m_label->font());
    // The widest of all titles is used, so the wheel does not shift when the text changes.
    int textWidth = 0;
    for (const QString& t : std::as_const(m_titles))
        textWidth = qMax(textWidth, fm.horizontalAdvance(t));
    m_label->setGeometry(rect());
    // For example, a width of 375 and text 100 wide give 275/2 − 30, which is 107. The result
    // never goes below 0.
    const int x = qMax(0, (width() - textWidth) / 2 - 30);
    m_indicator->setGeometry(x, (height() - 20) / 2, 20, 20);
}

void KSPullControl::paintEvent(QPaintEvent*)
{
    if (!m_view)
        return;
    QPainter p(this);
    const QColor bg = m_view->viewport()->palette().color(QPalette::Window);
    // The band takes the viewport's background only when the viewport fills its own background.
    // Otherwise it stays see-through.
    if (m_view->viewport()->autoFillBackground())
        p.fillRect(rect(), bg);
}
