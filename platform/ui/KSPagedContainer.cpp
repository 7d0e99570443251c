/*
 * Shows pages side by side in a horizontally paging strip under a segmented title bar. An optional
 * header sits above the bar and is pushed out of sight as the current page's list scrolls.
 * Scrolling the strip moves the bar's indicator and can change the current page, which moves
 * appearance events to that page's screen. Each registered list gets top inset room for the
 * header, and the current list's offset sets the header's offset while the other lists follow.
 * Wheel turns over the header or bar, and drags on the header, go to the current list.
 */
#include "KSPagedContainer.h"

#include "KSCollectionView.h"
#include "KSSegmentTitleBar.h"
#include "KSViewController.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMouseEvent>
#include <QWheelEvent>

namespace {
// The strip of pages: places them at their offset whenever it scrolls.
class PageStrip : public KSScrollView {
public:
    using KSScrollView::KSScrollView;
    std::function<void()> onLayout;

protected:
    void layoutContent() override
    {
        if (onLayout)
            onLayout();
    }
};
}

KSPagedContainer::KSPagedContainer(QWidget* parent)
    : QWidget(parent)
    , m_bar(new KSSegmentTitleBar(this))
{
    auto* strip = new PageStrip(this);
    // Pages are plain children of the viewport, moved by hand to follow the strip's offset.
    strip->onLayout = [this] { placePages(); };
    m_scroller = strip;
    m_scroller->setPagingEnabled(true);
    connect(m_scroller, &KSScrollView::didScroll, this, &KSPagedContainer::scrolled);
    // The end of an animated jump lets scrolled track the current page again.
    connect(m_scroller, &KSScrollView::didEndScrollingAnimation, this, [this] { m_jumping = false; });
    connect(
        m_bar, &KSSegmentTitleBar::titleTapped, this, [this](int index) { setCurrentIndex(index, true); });
}

void KSPagedContainer::addPage(QWidget* page, const QString& title)
{
    // A screen loads its view before it becomes a page, so what it builds shows with it.
    if (auto* screen = qobject_cast<KSViewController*>(page))
        screen->loadViewIfNeeded();
    page->setParent(m_scroller->viewport());
    page->show();
    m_pages.append(page);
    // Without an owner, page screens get no appearance bookkeeping. With one, only the page at the
    // current index takes part, and it appears at once if the owner is already on screen.
    if (auto* screen = qobject_cast<KSViewController*>(page); screen && m_owner) {
        m_owner->addChildViewController(screen);
        const bool current = m_pages.size() - 1 == m_current;
        m_owner->setChildTakesPartInAppearance(screen, current);
        if (current && m_owner->appearance() == KSViewController::Appearance::Appeared)
            KSViewController::transitionAppearance(nullptr, screen, false);
    }
    QStringList titles = m_bar->titles();
    titles.append(title);
    m_bar->setTitles(titles);
    m_bar->setSelectedIndex(m_current);
    // The content is as wide as all pages together; three pages in a 390-wide strip give 1170.
    m_scroller->setContentSize(
        QSizeF(m_scroller->boundsSize().width() * m_pages.size(), m_scroller->boundsSize().height()));
    placePages();
}

QWidget* KSPagedContainer::page(int index) const
{
    return index >= 0 && index < m_pages.size() ? m_pages.at(index).data() : nullptr;
}

void KSPagedContainer::setCurrentIndex(int index, bool animated)
{
    if (index < 0 || index >= m_pages.size())
        return;
    m_scroller->setContentOffset(QPointF(index * m_scroller->boundsSize().width(), 0), animated);
    // Without animation the offset lands at once, and scrolled picks the page as a swipe would.
    if (!animated)
        scrolled();
    else if (index != m_current) {
        // The strip tells at once; the pages passed on the way do not count.
        m_jumping = true;
        changeCurrent(index);
    }
}

void KSPagedContainer::setTitleBarHeight(qreal height)
{
    m_barHeight = height;
    // Relayout is done by calling resizeEvent directly, which ignores its argument.
    resizeEvent(nullptr);
}

void KSPagedContainer::resizeEvent(QResizeEvent*)
{
    // The bar sits at the header's bottom; a 200 header scrolled by 50 puts it at 150.
    m_bar->setGeometry(0, int(m_headerHeight - m_headerOffset), width(), int(m_barHeight));
    m_bar->setVisible(m_barHeight > 0);
    // The strip starts only the bar's height down, so the header overlaps the pages; the lists'
    // top insets leave room for it.
    m_scroller->setGeometry(0, int(m_barHeight), width(), height() - int(m_barHeight));
    m_scroller->setContentSize(QSizeF(qreal(width()) * m_pages.size(), m_scroller->boundsSize().height()));
    // Keeps the current page in view after a width change.
    m_scroller->setContentOffset(QPointF(m_current * qreal(width()), 0));
    placePages();
    placeHeader();
}

void KSPagedContainer::setHeader(QWidget* header, qreal height)
{
    // A replaced header is deleted at once, while setting the same header again keeps it.
    if (m_header && m_header != header)
        delete m_header.data();
    m_header = header;
    m_headerHeight = header ? height : 0;
    m_headerOffset = 0;
    if (header) {
        header->setParent(this);
        header->installEventFilter(this);
        header->show();
        m_bar->installEventFilter(this);
    }
    // Every list's top inset follows the new header height.
    for (auto it = m_lists.begin(); it != m_lists.end(); ++it)
        if (it->view)
            fitListInsets(it->view);
    resizeEvent(nullptr);
}

void KSPagedContainer::setPageScrollView(int index, KSScrollView* list)
{
    if (!list)
        return;
    const QMarginsF own = list->contentInset();
    // The list's own insets are stored so header room is added to them, not stacked again. An own
    // top of 10 with a 200 header gives an inset of 210.
    m_lists.insert(index, { list, own.top(), own.bottom() });
    // Pinned section headers stop under the strip, not a header's height below it.
    if (auto* grid = qobject_cast<KSCollectionView*>(list))
        grid->setPinnedHeaderTop(own.top());
    fitListInsets(list);
    // The list starts where the header is now.
    m_syncing = true;
    // The offset -(own top + header) is the rest position with the header fully shown, and adding
    // the header's offset matches the other lists. With own top 0, a 200 header and offset 50, y
    // is -150. m_syncing keeps this scroll from moving the header.
    list->setContentOffset(QPointF(list->contentOffset().x(), m_headerOffset - (own.top() + m_headerHeight)));
    m_syncing = false;
    connect(list, &KSScrollView::didScroll, this, [this, list] { listScrolled(list); });
    connect(list, &KSScrollView::contentSizeChanged, this, [this, list] { fitListInsets(list); });
    connect(list, &KSScrollView::boundsChanged, this, [this, list] { fitListInsets(list); });
}

KSScrollView* KSPagedContainer::currentList() const
{
    // An index without a list yields a default entry whose view is null.
    return m_lists.value(m_current).view;
}

qreal KSPagedContainer::headerOffsetOf(KSScrollView* list) const
{
    for (auto it = m_lists.cbegin(); it != m_lists.cend(); ++it) {
        if (it->view == list)
            return qBound<qreal>(0, list->contentOffset().y() + it->top + m_headerHeight, m_headerHeight);
    }
    return 0;
}

void KSPagedContainer::fitListInsets(KSScrollView* list)
{
    for (auto it = m_lists.cbegin(); it != m_lists.cend(); ++it) {
        if (it->view != list)
            continue;
        const QMarginsF now = list->contentInset();
        // A short list still scrolls far enough for the header to go.
        const qreal room = list->boundsSize().height() - list->contentSize().height() - it->top;
        const QMarginsF wanted(now.left(), it->top + m_headerHeight, now.right(),
            m_headerHeight > 0 ? qMax(it->bottom, room) : it->bottom);
        // At rest the offset follows the insets; the header follows the offset.
        if (wanted != now)
            list->setContentInset(wanted);
        return;
    }
}

void KSPagedContainer::placeHeader()
{
    if (!m_header)
        return;
    // The header slides up by the offset, the bar follows its bottom, and both are raised above
    // the pages.
    m_header->setGeometry(0, int(qRound(-m_headerOffset)), width(), int(m_headerHeight));
    m_bar->move(0, int(qRound(m_headerHeight - m_headerOffset)));
    m_header->raise();
    m_bar->raise();
}

void KSPagedContainer::listScrolled(KSScrollView* list)
{
    // Scrolls made by this code (m_syncing) and scrolls of lists off the current page leave the
    // header alone.
    if (m_syncing || !m_header || list != currentList())
        return;
    m_headerOffset = headerOffsetOf(list);
    placeHeader();
    // The other pages follow, so that a swipe shows them under the header where it is.
    m_syncing = true;
    for (auto it = m_lists.cbegin(); it != m_lists.cend(); ++it) {
        KSScrollView* other = it->view;
        if (!other || other == list)
            continue;
        const qreal rest = -(it->top + m_headerHeight);
        // While the header is partly shown, every other list gets exactly the same header offset.
        // Once it is gone, only lists that would still show part of it are pushed to hide it; with
        // a 200 header, a list at 500 stays where it is.
        if (m_headerOffset < m_headerHeight)
            other->setContentOffset(QPointF(other->contentOffset().x(), rest + m_headerOffset));
        else if (other->contentOffset().y() < rest + m_headerHeight)
            other->setContentOffset(QPointF(other->contentOffset().x(), rest + m_headerHeight));
    }
    m_syncing = false;
}

bool KSPagedContainer::eventFilter(QObject* watched, QEvent* event)
{
    KSScrollView* list = currentList();
    // Events for other watched objects, or when there is no header or current list, take the usual
    // path.
    if (!m_header || !list || (watched != m_header && watched != m_bar))
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::Wheel) {
        QCoreApplication::sendEvent(list->viewport(), event);
        return true;
    }
    if (watched != m_header)
        return QWidget::eventFilter(watched, event);
    auto* mouse = dynamic_cast<QMouseEvent*>(event);
    if (!mouse)
        return QWidget::eventFilter(watched, event);
    // In points, so the list follows the finger also in a window shown scaled.
    const QPointF at = mapFromGlobal(mouse->globalPosition());
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // Presses on the header are consumed and only recorded; a drag begins later, on movement.
        m_dragFrom = m_dragLast = at;
        m_dragTime = now;
        m_dragSpeed = {};
        m_headerDragging = false;
        m_headerPressed = mouse->button() == Qt::LeftButton;
        return true;
    case QEvent::MouseMove:
        if (!m_headerPressed)
            break;
        if (!m_headerDragging) {
            const QPointF moved = at - m_dragFrom;
            // Under 4 points, or more sideways than vertical, is not yet a drag, but the events
            // are still consumed.
            if (qAbs(moved.y()) < 4 || qAbs(moved.y()) < qAbs(moved.x()))
                return true;
            m_headerDragging = true;
            list->beginTestDrag();
        }
        list->moveTestDrag(QPointF(0, at.y() - m_dragLast.y()));
        if (now > m_dragTime)
            m_dragSpeed = QPointF(0, (at.y() - m_dragLast.y()) * 1000.0 / qreal(now - m_dragTime));
        m_dragLast = at;
        m_dragTime = now;
        return true;
    case QEvent::MouseButtonRelease:
        m_headerPressed = false;
        if (m_headerDragging) {
            m_headerDragging = false;
            // A finger moving up moves the content up: the offset grows.
            list->endTestDrag(-m_dragSpeed);
        }
        return true;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void KSPagedContainer::placePages()
{
    const QSizeF b = m_scroller->boundsSize();
    // Each page sits one width further right, shifted by the strip's offset; page 2 at width 390
    // and offset 400 lands at x 380.
    for (int i = 0; i < m_pages.size(); ++i)
        if (QWidget* w = m_pages.at(i))
            w->setGeometry(
                QRectF(i * b.width() - m_scroller->contentOffset().x(), 0, b.width(), b.height()).toRect());
}

void KSPagedContainer::scrolled()
{
    const qreal w = m_scroller->boundsSize().width();
    if (w > 0)
        m_bar->setScrollPosition(m_scroller->contentOffset().x() / w);
    if (w <= 0 || m_pages.isEmpty() || m_jumping)
        return;
    // A page counts as current once it fills more than half the view.
    const int index = qBound(0, qRound(m_scroller->contentOffset().x() / w), int(m_pages.size()) - 1);
    if (index == m_current)
        return;
    changeCurrent(index);
}

void KSPagedContainer::changeCurrent(int index)
{
    auto* leaving = qobject_cast<KSViewController*>(page(m_current));
    auto* coming = qobject_cast<KSViewController*>(page(index));
    m_current = index;
    if (m_owner) {
        if (leaving)
            m_owner->setChildTakesPartInAppearance(leaving, false);
        if (coming)
            m_owner->setChildTakesPartInAppearance(coming, true);
        // Appearance moves from the leaving screen to the coming one, but the transition runs only
        // while the owner is fully on screen.
        if (m_owner->appearance() == KSViewController::Appearance::Appeared)
            KSViewController::transitionAppearance(leaving, coming, true);
    }
    m_bar->setSelectedIndex(index, true);
    // The header jumps to match the new current list's position at once.
    if (KSScrollView* list = currentList())
        listScrolled(list);
    emit currentIndexChanged(index);
}
