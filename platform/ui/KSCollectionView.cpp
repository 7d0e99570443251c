/*
 * Shows a scrolling grid of cells, creating widgets only for items whose frames meet the visible
 * area. ensureLayout asks the data source and delegate callbacks for counts and sizes, computes
 * frames with KSCollectionFlowLayout and shifts them past an optional content header widget.
 * layoutContent then recycles off-screen cells into per-identifier pools, asks cellForItem for
 * newly visible ones, positions every shown cell, places section headers and footers, and places
 * the content header and footer. The data source's cellForItem is expected to call
 * dequeueReusableCell, which hands back a pooled view or a new one from the registered factory.
 * Setters that change geometry call invalidateLayout. Selection is a set of index paths, mirrored
 * onto visible cells, and taps are recognised in viewportEvent.
 */
#include "KSCollectionView.h"

#include <QMouseEvent>
#include <QResizeEvent>

namespace {
// A press that moves less than this is a tap.
const qreal kTapSlop = 8;
}

KSCollectionView::KSCollectionView(QWidget* parent)
    : KSScrollView(parent)
{
    // New views start white. setBackgroundColor with an invalid colour makes the viewport
    // transparent and stops it filling its background.
    setBackgroundColor(Qt::white);
}

KSCollectionView::~KSCollectionView() = default;

void KSCollectionView::setScrollDirection(Direction direction)
{
    m_direction = direction;
    invalidateLayout();
}

void KSCollectionView::setItemSize(const QSizeF& size)
{
    m_itemSize = size;
    invalidateLayout();
}

void KSCollectionView::setSectionInset(const QMarginsF& inset)
{
    m_sectionInset = inset;
    invalidateLayout();
}

void KSCollectionView::setMinimumLineSpacing(qreal spacing)
{
    m_lineSpacing = spacing;
    invalidateLayout();
}

void KSCollectionView::setMinimumInteritemSpacing(qreal spacing)
{
    m_itemSpacing = spacing;
    invalidateLayout();
}

void KSCollectionView::setHeaderReferenceSize(const QSizeF& size)
{
    m_headerSize = size;
    invalidateLayout();
}

void KSCollectionView::setFooterReferenceSize(const QSizeF& size)
{
    m_footerSize = size;
    invalidateLayout();
}

void KSCollectionView::setSectionHeadersPinToVisibleBounds(bool pin)
{
    m_pinHeaders = pin;
    // Pinning moves only headers, not frames, so the layout is re-placed but not recomputed.
    layoutContent();
}

void KSCollectionView::setWidensToItems(bool widens)
{
    m_widensToItems = widens;
    invalidateLayout();
}

void KSCollectionView::setBackgroundColor(const QColor& colour)
{
    m_background = colour;
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, colour.isValid() ? colour : QColor(Qt::transparent));
    pal.setColor(QPalette::Base, colour.isValid() ? colour : QColor(Qt::transparent));
    viewport()->setPalette(pal);
    viewport()->setAutoFillBackground(colour.isValid() && colour.alpha() > 0);
}

void KSCollectionView::setContentHeaderView(QWidget* view)
{
    setContentView(m_contentHeader, view);
}

void KSCollectionView::setContentFooterView(QWidget* view)
{
    setContentView(m_contentFooter, view);
}

void KSCollectionView::setContentView(QPointer<QWidget>& slot, QWidget* view)
{
    // Setting the view already held does nothing. Any other value deletes the previous view, which
    // is owned by the viewport, including when null is passed.
    if (slot == view)
        return;
    delete slot.data();
    slot = view;
    if (view) {
        // A view nobody sized is as big as its contents (nothing, for a bare widget), not the
        // 640x480 every new widget starts with: the blank would scroll below the rows.
        if (!view->testAttribute(Qt::WA_Resized))
            view->resize(view->sizeHint().expandedTo(QSize(0, 0)));
        view->setParent(viewport());
        // The filter lets a later size change of the view reach eventFilter.
        view->installEventFilter(this);
        view->show();
    }
    invalidateLayout();
}

qreal KSCollectionView::extentOf(QWidget* view) const
{
    if (!view)
        return 0;
    // Only the size along the scrolling axis takes room from the items.
    return m_direction == Direction::Vertical ? view->height() : view->width();
}

bool KSCollectionView::eventFilter(QObject* watched, QEvent* event)
{
    // A header or footer view that changes its height moves everything after it.
    if (event->type() == QEvent::Resize && (watched == m_contentHeader || watched == m_contentFooter)
        && !m_laying) {
        const QSizeF now = static_cast<QResizeEvent*>(event)->size();
        const QSizeF before = static_cast<QResizeEvent*>(event)->oldSize();
        if ((m_direction == Direction::Vertical ? now.height() != before.height()
                                                : now.width() != before.width()))
            invalidateLayout();
    }
    return KSScrollView::eventFilter(watched, event);
}

void KSCollectionView::registerCell(const QString& identifier, std::function<KSCollectionViewCell*()> factory)
{
    // Registering an identifier again replaces its factory for views made later; pooled views are
    // unaffected.
    m_cellFactories.insert(identifier, std::move(factory));
}

void KSCollectionView::registerSupplementaryView(
    const QString& identifier, std::function<KSCollectionReusableView*()> factory)
{
    m_viewFactories.insert(identifier, std::move(factory));
}

KSCollectionViewCell* KSCollectionView::dequeueReusableCell(
    const QString& identifier, const KSIndexPath& indexPath)
{
    KSCollectionViewCell* cell = nullptr;
    QList<KSCollectionViewCell*>& pool = m_cellPool[identifier];
    // Pools are taken from the end, so the most recently recycled view comes back first. A reused
    // view gets its new position before prepareForReuse runs.
    if (!pool.isEmpty()) {
        cell = pool.takeLast();
        cell->m_indexPath = indexPath;
        cell->prepareForReuse();
    } else {
        const auto factory = m_cellFactories.value(identifier);
        Q_ASSERT_X(factory, "dequeueReusableCell", "no cell registered for the identifier");
        // A missing factory asserts in debug builds; otherwise a plain cell is made.
        cell = factory ? factory() : new KSCollectionViewCell;
        cell->setParent(viewport());
        cell->m_reuseIdentifier = identifier;
        cell->m_indexPath = indexPath;
    }
    // Pooled and new cells alike take their selection from m_selected and start unhighlighted.
    cell->setSelected(m_selected.contains(indexPath));
    cell->setHighlighted(false);
    return cell;
}

KSCollectionReusableView* KSCollectionView::dequeueReusableSupplementaryView(
    const QString& identifier, int section)
{
    KSCollectionReusableView* view = nullptr;
    QList<KSCollectionReusableView*>& pool = m_viewPool[identifier];
    if (!pool.isEmpty()) {
        view = pool.takeLast();
        view->m_indexPath = { section, 0 };
        view->prepareForReuse();
    } else {
        const auto factory = m_viewFactories.value(identifier);
        Q_ASSERT_X(factory, "dequeueReusableSupplementaryView", "no view registered for the identifier");
        view = factory ? factory() : new KSCollectionReusableView;
        view->setParent(viewport());
        view->m_reuseIdentifier = identifier;
        view->m_indexPath = { section, 0 };
    }
    return view;
}

void KSCollectionView::recycleCell(KSCollectionViewCell* cell)
{
    // Recycled views are hidden, not deleted, and stay children of the viewport. Callers remove
    // them from the visible hash themselves.
    cell->hide();
    m_cellPool[cell->reuseIdentifier()].append(cell);
}

void KSCollectionView::recycleSupplementary(KSCollectionReusableView* view)
{
    view->hide();
    m_viewPool[view->reuseIdentifier()].append(view);
}

void KSCollectionView::recycleAll()
{
    for (KSCollectionViewCell* cell : std::as_const(m_visibleCells))
        recycleCell(cell);
    m_visibleCells.clear();
    for (KSCollectionReusableView* v : std::as_const(m_visibleHeaders))
        recycleSupplementary(v);
    m_visibleHeaders.clear();
    for (KSCollectionReusableView* v : std::as_const(m_visibleFooters))
        recycleSupplementary(v);
    m_visibleFooters.clear();
}

void KSCollectionView::reloadData()
{
    recycleAll();
    // Selections of rows that may be gone do not carry over.
    m_selected.clear();
    invalidateLayout();
}

void KSCollectionView::reloadItems(const QList<KSIndexPath>& indexPaths)
{
    // Only visible cells are dropped; the layout pass that follows asks the data source again for
    // those positions.
    for (const KSIndexPath& ip : indexPaths)
        if (KSCollectionViewCell* cell = m_visibleCells.take(ip))
            recycleCell(cell);
    invalidateLayout();
}

void KSCollectionView::reloadSections(const QList<int>& sections)
{
    // The keys are copied first because take() changes the hash during the loop.
    const QList<KSIndexPath> shown = m_visibleCells.keys();
    for (const KSIndexPath& ip : shown)
        if (sections.contains(ip.section))
            recycleCell(m_visibleCells.take(ip));
    for (int s : sections) {
        if (KSCollectionReusableView* v = m_visibleHeaders.take(s))
            recycleSupplementary(v);
        if (KSCollectionReusableView* v = m_visibleFooters.take(s))
            recycleSupplementary(v);
    }
    invalidateLayout();
}

void KSCollectionView::invalidateLayout()
{
    m_layoutValid = false;
    layoutContent();
}

void KSCollectionView::layoutIfNeeded()
{
    layoutContent();
}

KSCollectionFlowLayout::Section KSCollectionView::sectionLayout(int section) const
{
    KSCollectionFlowLayout::Section s;
    // Without a numberOfItems callback a section has no items; negative counts become zero.
    const int count = m_dataSource.numberOfItems ? qMax(0, m_dataSource.numberOfItems(section)) : 0;
    s.itemSizes.reserve(count);
    for (int i = 0; i < count; ++i)
        s.itemSizes.append(m_delegate.sizeForItem ? m_delegate.sizeForItem({ section, i }) : m_itemSize);
    s.inset = m_delegate.insetForSection ? m_delegate.insetForSection(section) : m_sectionInset;
    s.lineSpacing = m_delegate.lineSpacing ? m_delegate.lineSpacing(section) : m_lineSpacing;
    s.itemSpacing = m_delegate.itemSpacing ? m_delegate.itemSpacing(section) : m_itemSpacing;
    s.headerSize = m_delegate.headerSize ? m_delegate.headerSize(section) : m_headerSize;
    s.footerSize = m_delegate.footerSize ? m_delegate.footerSize(section) : m_footerSize;
    return s;
}

void KSCollectionView::ensureLayout()
{
    const QSizeF bounds = boundsSize();
    if (m_layoutValid && bounds == m_layoutBounds)
        return;
    // Example for vertical scrolling: a height change, such as a keyboard, keeps the frames and
    // only records the new bounds; a width change recomputes them.
    if (m_layoutValid && bounds != m_layoutBounds) {
        // Only a change across the scrolling axis moves items.
        const bool across = m_direction == Direction::Vertical ? bounds.width() != m_layoutBounds.width()
                                                               : bounds.height() != m_layoutBounds.height();
        m_layoutBounds = bounds;
        if (!across)
            return;
    }
    m_layoutValid = true;
    m_layoutBounds = bounds;
    QList<KSCollectionFlowLayout::Section> sections;
    // Without a numberOfSections callback there is exactly one section.
    const int count = m_dataSource.numberOfSections ? qMax(0, m_dataSource.numberOfSections()) : 1;
    sections.reserve(count);
    for (int s = 0; s < count; ++s)
        sections.append(sectionLayout(s));
    m_layout = KSCollectionFlowLayout::compute(sections, bounds, m_direction, m_widensToItems);
    const qreal lead = extentOf(m_contentHeader);
    const qreal trail = extentOf(m_contentFooter);
    // The flow layout starts at zero, so every frame moves past the content header along the
    // scrolling axis. The footer's room is added only to the content size.
    if (lead > 0) {
        const QPointF shift = m_direction == Direction::Vertical ? QPointF(0, lead) : QPointF(lead, 0);
        for (QList<QRectF>& frames : m_layout.itemFrames)
            for (QRectF& f : frames)
                f.translate(shift);
        for (QRectF& f : m_layout.headerFrames)
            f.translate(shift);
        for (QRectF& f : m_layout.footerFrames)
            f.translate(shift);
    }
    if (m_direction == Direction::Vertical)
        m_layout.contentSize.rheight() += lead + trail;
    else
        m_layout.contentSize.rwidth() += lead + trail;
    // Items that no longer exist leave the screen.
    const QList<KSIndexPath> shown = m_visibleCells.keys();
    // This must happen here: layoutContent looks up the frame of every visible key and would read
    // past the new counts.
    for (const KSIndexPath& ip : shown)
        if (ip.section >= m_layout.itemFrames.size() || ip.item >= m_layout.itemFrames.at(ip.section).size())
            recycleCell(m_visibleCells.take(ip));
    setContentSize(m_layout.contentSize);
}

int KSCollectionView::numberOfSections()
{
    ensureLayout();
    // Counts come from the last computed layout, not straight from the data source.
    return int(m_layout.itemFrames.size());
}

int KSCollectionView::numberOfItems(int section)
{
    ensureLayout();
    return section >= 0 && section < m_layout.itemFrames.size() ? int(m_layout.itemFrames.at(section).size())
                                                                : 0;
}

QRectF KSCollectionView::frameForItem(const KSIndexPath& ip)
{
    // numberOfItems also brings the layout up to date and checks the section. An item out of range
    // gives a null rect, which scrollToItem treats as nothing to scroll to.
    if (ip.item < 0 || ip.item >= numberOfItems(ip.section))
        return {};
    return m_layout.itemFrames.at(ip.section).at(ip.item);
}

QRectF KSCollectionView::frameForHeader(int section)
{
    ensureLayout();
    return section >= 0 && section < m_layout.headerFrames.size() ? m_layout.headerFrames.at(section)
                                                                  : QRectF();
}

KSCollectionViewCell* KSCollectionView::cellForItem(const KSIndexPath& indexPath) const
{
    return m_visibleCells.value(indexPath);
}

QList<KSCollectionViewCell*> KSCollectionView::visibleCells() const
{
    QList<KSIndexPath> keys = m_visibleCells.keys();
    // Returned in index path order, not in the hash's order.
    std::sort(keys.begin(), keys.end());
    QList<KSCollectionViewCell*> cells;
    for (const KSIndexPath& ip : keys)
        cells.append(m_visibleCells.value(ip));
    return cells;
}

QList<KSIndexPath> KSCollectionView::indexPathsForVisibleItems() const
{
    QList<KSIndexPath> keys = m_visibleCells.keys();
    std::sort(keys.begin(), keys.end());
    return keys;
}

KSCollectionReusableView* KSCollectionView::headerForSection(int section) const
{
    return m_visibleHeaders.value(section);
}

KSIndexPath KSCollectionView::indexPathForItemAt(const QPointF& viewportPoint)
{
    ensureLayout();
    const QPointF p = viewportToContent(viewportPoint);
    // The point is in viewport coordinates and is mapped to content first. The first frame
    // containing it wins, and {-1, -1} means none.
    for (int s = 0; s < m_layout.itemFrames.size(); ++s) {
        const QList<QRectF>& frames = m_layout.itemFrames.at(s);
        for (int i = 0; i < frames.size(); ++i)
            if (frames.at(i).contains(p))
                return { s, i };
    }
    return { -1, -1 };
}

void KSCollectionView::layoutContent()
{
    // Data source and delegate callbacks called from here may trigger another layout; the guard
    // turns such nested calls into no-ops.
    if (m_laying)
        return;
    m_laying = true;
    ensureLayout();
    QRectF visible(contentOffset(), boundsSize());
    if (m_shownPartOnly) {
        // The viewport's rectangle cut by each ancestor's, up to the window.
        QRect shown = viewport()->rect();
        QPoint origin;
        // origin is the viewport's position in the current parent's coordinates, so each parent's
        // rectangle, moved back by origin, clips in the viewport's own coordinates.
        for (QWidget* w = viewport(); w->parentWidget() && !w->isWindow(); w = w->parentWidget()) {
            origin += w->pos();
            shown &= w->parentWidget()->rect().translated(-origin);
        }
        visible &= QRectF(shown).translated(contentOffset());
    }

    // Cells that left the view go back to their pool first, so the new ones can reuse them.
    const QList<KSIndexPath> shown = m_visibleCells.keys();
    for (const KSIndexPath& ip : shown) {
        const QRectF frame = m_layout.itemFrames.at(ip.section).at(ip.item);
        if (!frame.intersects(visible))
            recycleCell(m_visibleCells.take(ip));
    }
    for (int s = 0; s < m_layout.itemFrames.size(); ++s) {
        const QList<QRectF>& frames = m_layout.itemFrames.at(s);
        for (int i = 0; i < frames.size(); ++i) {
            const QRectF& frame = frames.at(i);
            // Zero-size items never get a cell.
            if (!frame.intersects(visible) || frame.isEmpty())
                continue;
            const KSIndexPath ip { s, i };
            KSCollectionViewCell* cell = m_visibleCells.value(ip);
            if (!cell) {
                // With no cellForItem nothing is shown. A null cell is skipped and asked for again
                // on the next pass.
                if (!m_dataSource.cellForItem)
                    continue;
                cell = m_dataSource.cellForItem(this, ip);
                if (!cell)
                    continue;
                // Setup and willDisplayCell run only when a cell is newly placed; cells already
                // shown are only moved.
                cell->m_indexPath = ip;
                configureCell(cell, ip);
                m_visibleCells.insert(ip, cell);
                if (m_delegate.willDisplayCell)
                    m_delegate.willDisplayCell(cell, ip);
            }
            cell->setGeometry(contentToViewport(frame).toAlignedRect());
            cell->show();
        }
    }
    placeHeaders(visible);
    const QSizeF b = boundsSize();
    const bool vertical = m_direction == Direction::Vertical;
    if (m_contentHeader) {
        // The content header spans the view across the scrolling axis and sits at the content
        // origin, so it scrolls with the items.
        const QRectF frame = vertical ? QRectF(0, 0, b.width(), m_contentHeader->height())
                                      : QRectF(0, 0, m_contentHeader->width(), b.height());
        m_contentHeader->setGeometry(contentToViewport(frame).toAlignedRect());
    }
    if (m_contentFooter) {
        const QSizeF c = contentSize();
        // The footer is placed at the far end of the content size, inside the room ensureLayout
        // added for it.
        const QRectF frame = vertical
            ? QRectF(0, c.height() - m_contentFooter->height(), b.width(), m_contentFooter->height())
            : QRectF(c.width() - m_contentFooter->width(), 0, m_contentFooter->width(), b.height());
        m_contentFooter->setGeometry(contentToViewport(frame).toAlignedRect());
    }
    m_laying = false;
}

void KSCollectionView::setPinnedHeaderTop(qreal top)
{
    // Once set, this line replaces the top content inset for pinning for the rest of the view's
    // life.
    m_pinTopSet = true;
    m_pinTop = top;
    layoutContent();
}

void KSCollectionView::placeHeaders(const QRectF& visible)
{
    auto place
        = [&](QHash<int, KSCollectionReusableView*>& shownViews, const QList<QRectF>& frames,
              const std::function<KSCollectionReusableView*(KSCollectionView*, int)>& make, bool header) {
              for (int s = 0; s < frames.size(); ++s) {
                  QRectF frame = frames.at(s);
                  // Example: a header at 100, 30 high, offset 250, inset 0, its section's footer
                  // starting at 270. min(250, 270 − 30) = 240 and max(100, 240) = 240, so the end
                  // of the section pushes the header up.
                  if (header && m_pinHeaders && m_direction == Direction::Vertical && !frame.isEmpty()) {
                      // Pinned: at the top of the view, pushed up by the end of its section.
                      const qreal top = contentOffset().y() + (m_pinTopSet ? m_pinTop : contentInset().top());
                      const qreal sectionEnd = m_layout.footerFrames.at(s).top();
                      frame.moveTop(qMax(frame.top(), qMin(top, sectionEnd - frame.height())));
                  }
                  // Without a header or footer callback, views of that kind are never created, and
                  // any already shown are recycled.
                  const bool wanted = !frame.isEmpty() && frame.intersects(visible) && make;
                  KSCollectionReusableView* v = shownViews.value(s);
                  if (!wanted) {
                      if (v)
                          recycleSupplementary(shownViews.take(s));
                      continue;
                  }
                  if (!v) {
                      v = make(this, s);
                      if (!v)
                          continue;
                      v->m_indexPath = { s, 0 };
                      shownViews.insert(s, v);
                  }
                  v->setGeometry(contentToViewport(frame).toAlignedRect());
                  v->show();
                  // Raised so a pinned header stays above the cells scrolling under it.
                  if (header && m_pinHeaders)
                      v->raise();
              }
          };
    place(m_visibleHeaders, m_layout.headerFrames, m_dataSource.headerForSection, true);
    place(m_visibleFooters, m_layout.footerFrames, m_dataSource.footerForSection, false);
}

void KSCollectionView::scrollToItem(const KSIndexPath& indexPath, ScrollPosition position, bool animated)
{
    const QRectF frame = frameForItem(indexPath);
    if (frame.isNull())
        return;
    const QSizeF b = boundsSize();
    // Only the coordinate for the chosen position changes; the other keeps the current offset, and
    // the target is clamped to the scrollable range.
    QPointF target = contentOffset();
    switch (position) {
    case ScrollPosition::Top:
        target.setY(frame.top() - contentInset().top());
        break;
    case ScrollPosition::CenteredVertically:
        target.setY(frame.center().y() - b.height() / 2);
        break;
    case ScrollPosition::Bottom:
        target.setY(frame.bottom() - b.height() + contentInset().bottom());
        break;
    case ScrollPosition::Left:
        target.setX(frame.left() - contentInset().left());
        break;
    case ScrollPosition::CenteredHorizontally:
        target.setX(frame.center().x() - b.width() / 2);
        break;
    case ScrollPosition::Right:
        target.setX(frame.right() - b.width() + contentInset().right());
        break;
    }
    setContentOffset(clampedOffset(target), animated);
}

QList<KSIndexPath> KSCollectionView::indexPathsForSelectedItems() const
{
    QList<KSIndexPath> list = m_selected.values();
    std::sort(list.begin(), list.end());
    return list;
}

void KSCollectionView::selectItem(const KSIndexPath& indexPath, bool)
{
    // In single selection the old selection is cleared, and its visible cells turned off, before
    // the new path is added.
    if (!m_allowsMultiple) {
        for (const KSIndexPath& ip : std::as_const(m_selected))
            if (KSCollectionViewCell* cell = m_visibleCells.value(ip))
                cell->setSelected(false);
        m_selected.clear();
    }
    m_selected.insert(indexPath);
    if (KSCollectionViewCell* cell = m_visibleCells.value(indexPath))
        cell->setSelected(true);
}

void KSCollectionView::deselectItem(const KSIndexPath& indexPath, bool)
{
    m_selected.remove(indexPath);
    if (KSCollectionViewCell* cell = m_visibleCells.value(indexPath))
        cell->setSelected(false);
}

void KSCollectionView::tapItem(const KSIndexPath& indexPath)
{
    if (!m_allowsSelection || indexPath.item < 0 || indexPath.item >= numberOfItems(indexPath.section))
        return;
    if (m_delegate.shouldSelectItem && !m_delegate.shouldSelectItem(indexPath))
        return;
    // With multiple selection, tapping a selected item deselects it and reports only the
    // deselection.
    if (m_allowsMultiple && m_selected.contains(indexPath)) {
        deselectItem(indexPath);
        if (m_delegate.didDeselectItem)
            m_delegate.didDeselectItem(indexPath);
        return;
    }
    // In single selection, deselections of the previous items are reported before the selection.
    // Tapping the item already selected selects it again and reports it again.
    const QList<KSIndexPath> before = indexPathsForSelectedItems();
    selectItem(indexPath);
    if (m_delegate.didDeselectItem && !m_allowsMultiple)
        for (const KSIndexPath& ip : before)
            if (ip != indexPath)
                m_delegate.didDeselectItem(ip);
    // The delegate may reload or leave the screen; nothing of this view is touched after it.
    emit didSelectItemAt(indexPath);
    if (m_delegate.didSelectItem)
        m_delegate.didSelectItem(indexPath);
}

bool KSCollectionView::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton) {
            // The press is only recorded; it still goes on to the scroll view.
            m_pressed = true;
            m_pressPos = me->position();
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(event);
        // Example: a release 3 right and 4 down of the press has Manhattan length 7, below 8, so
        // it is a tap. The release is then eaten, even when it hit no item.
        if (m_pressed && me->button() == Qt::LeftButton && !isDragging()
            && (me->position() - m_pressPos).manhattanLength() < kTapSlop) {
            m_pressed = false;
            const KSIndexPath ip = indexPathForItemAt(me->position());
            if (ip.section >= 0)
                tapItem(ip);
            return true;
        }
        m_pressed = false;
        break;
    }
    default:
        break;
    }
    return KSScrollView::viewportEvent(event);
}

void KSCollectionView::setLaysOutShownPartOnly(bool only)
{
    m_shownPartOnly = only;
    layoutContent();
}
