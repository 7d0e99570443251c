/*
 * Builds a single-column table on the collection view by filling its data source and delegate with
 * lambdas that forward to the table's own callbacks, with defaults when one is unset. Rows span
 * the full width at a fixed or per-row height, and section headers come from a delegate view, a
 * pooled title header, or nothing. Edit state lives in m_editing and m_swiped; showsDelete
 * combines them, and updateDeleteButtons and configureCell push the result to cells.
 * Swipe-to-delete reads presses and releases from the native window through an event filter, while
 * context menus and taps on the viewport reveal or hide a row's button.
 */
#include "KSTableView.h"

#include "KSWindowFrame.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>

namespace {
const QString kTitleHeader = QStringLiteral("KSTableView.titleHeader");

// The plain header made from titleForHeader.
class TitleHeader : public KSCollectionReusableView {
public:
    TitleHeader()
        : m_label(new QLabel(this))
    {
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QColor(0xF7, 0xF7, 0xF7));
        setPalette(pal);
        m_label->setTextFormat(Qt::PlainText);
        QFont f = m_label->font();
        f.setPixelSize(13);
        f.setBold(true);
        m_label->setFont(f);
        QPalette lp = m_label->palette();
        lp.setColor(QPalette::WindowText, QColor(0x6D, 0x6D, 0x72));
        m_label->setPalette(lp);
    }
    QLabel* label() const { return m_label; }

protected:
    // The label is inset 15 on each side: a 320-wide header gives a 290-wide label.
    void resizeEvent(QResizeEvent*) override { m_label->setGeometry(15, 0, width() - 30, height()); }

private:
    QLabel* m_label;
};

// Hands the window's mouse events to the table, and lets them go on.
class WindowFilter : public QObject {
public:
    WindowFilter(QObject* parent, std::function<void(QEvent*)> seen)
        : QObject(parent)
        , m_seen(std::move(seen))
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)
            m_seen(event);
        // Returning false lets the window handle the event as usual; the filter only observes.
        return false;
    }

private:
    std::function<void(QEvent*)> m_seen;
};
}

KSTableView::KSTableView(QWidget* parent)
    : KSCollectionView(parent)
{
    // No gaps, so rows stack edge to edge.
    setMinimumLineSpacing(0);
    setMinimumInteritemSpacing(0);
    setSectionHeadersPinToVisibleBounds(true);
    registerSupplementaryView(kTitleHeader, [] { return new TitleHeader; });

    KSCollectionViewDataSource& ds = dataSource();
    ds.numberOfSections
        = [this]() { return m_tableSource.numberOfSections ? m_tableSource.numberOfSections() : 1; };
    ds.numberOfItems
        = [this](int s) { return m_tableSource.numberOfRows ? m_tableSource.numberOfRows(s) : 0; };
    ds.cellForItem = [this](KSCollectionView*, const KSIndexPath& ip) -> KSCollectionViewCell* {
        return m_tableSource.cellForRow ? m_tableSource.cellForRow(this, ip) : nullptr;
    };
    ds.headerForSection = [this](KSCollectionView*, int s) -> KSCollectionReusableView* {
        // A delegate header view wins over titleForHeader; with neither, the section has no header
        // view.
        if (m_tableDelegate.viewForHeader)
            return m_tableDelegate.viewForHeader(this, s);
        if (!m_tableSource.titleForHeader)
            return nullptr;
        // The cast holds because kTitleHeader is registered only with the TitleHeader factory.
        auto* header = static_cast<TitleHeader*>(dequeueReusableSupplementaryView(kTitleHeader, s));
        header->label()->setText(m_tableSource.titleForHeader(s));
        return header;
    };
    KSCollectionViewDelegate& dg = delegate();
    dg.sizeForItem = [this](const KSIndexPath& ip) {
        // Every row is the view's width; height is per row or m_rowHeight.
        return QSizeF(boundsSize().width(),
            m_tableDelegate.heightForRow ? m_tableDelegate.heightForRow(ip) : m_rowHeight);
    };
    dg.headerSize = [this](int s) {
        qreal h = 0;
        if (m_tableDelegate.heightForHeader)
            h = m_tableDelegate.heightForHeader(s);
        else if (m_tableSource.titleForHeader && !m_tableSource.titleForHeader(s).isEmpty())
            h = m_headerHeight;
        return QSizeF(0, h);
    };
    dg.footerSize = [this](int s) {
        return QSizeF(0, m_tableDelegate.heightForFooter ? m_tableDelegate.heightForFooter(s) : 0);
    };
    dg.didSelectItem = [this](const KSIndexPath& ip) {
        if (m_tableDelegate.didSelectRow)
            m_tableDelegate.didSelectRow(ip);
    };
    dg.didDeselectItem = [this](const KSIndexPath& ip) {
        if (m_tableDelegate.didDeselectRow)
            m_tableDelegate.didDeselectRow(ip);
    };
}

void KSTableView::setRowHeight(qreal height)
{
    m_rowHeight = height;
    invalidateLayout();
}

void KSTableView::setSectionHeaderHeight(qreal height)
{
    m_headerHeight = height;
    invalidateLayout();
}

void KSTableView::setShowsSeparators(bool shows)
{
    m_separators = shows;
    // Separators are set in configureCell, so cells need a reload rather than a relayout.
    reloadData();
}

void KSTableView::registerCell(const QString& identifier, std::function<KSTableViewCell*()> factory)
{
    // Wraps the typed factory for the base pool; dequeueReusableCell casts back and gives null for
    // a cell of another type.
    KSCollectionView::registerCell(identifier, [factory]() -> KSCollectionViewCell* { return factory(); });
}

KSTableViewCell* KSTableView::dequeueReusableCell(const QString& identifier, const KSIndexPath& indexPath)
{
    return qobject_cast<KSTableViewCell*>(KSCollectionView::dequeueReusableCell(identifier, indexPath));
}

KSTableViewCell* KSTableView::cellForRow(const KSIndexPath& indexPath) const
{
    return qobject_cast<KSTableViewCell*>(cellForItem(indexPath));
}

void KSTableView::scrollToRow(const KSIndexPath& indexPath, ScrollPosition position, bool animated)
{
    scrollToItem(indexPath, position, animated);
}

KSIndexPath KSTableView::indexPathForSelectedRow() const
{
    const QList<KSIndexPath> selected = indexPathsForSelectedItems();
    // Only the first selected item is reported; no selection gives section and row -1.
    return selected.isEmpty() ? KSIndexPath { -1, -1 } : selected.first();
}

bool KSTableView::canEdit(const KSIndexPath& indexPath) const
{
    // Without canEditRow every row is editable.
    return !m_tableSource.canEditRow || m_tableSource.canEditRow(indexPath);
}

bool KSTableView::showsDelete(const KSIndexPath& indexPath) const
{
    // A row shows its button in edit mode or as the one swiped row, and only if editable.
    return (m_editing || m_swiped == indexPath) && canEdit(indexPath);
}

void KSTableView::updateDeleteButtons()
{
    // Only visible cells are updated here; cells configured later get their state in
    // configureCell.
    for (KSCollectionViewCell* c : visibleCells())
        if (auto* cell = qobject_cast<KSTableViewCell*>(c))
            cell->setEditing(showsDelete(cell->indexPath()));
}

void KSTableView::setEditing(bool editing, bool)
{
    // Any swipe is dropped even when the mode is unchanged, so buttons are refreshed on both
    // paths.
    m_swiped.reset();
    if (m_editing == editing) {
        updateDeleteButtons();
        return;
    }
    m_editing = editing;
    updateDeleteButtons();
    emit editingChanged(editing);
}

void KSTableView::swipeRow(const KSIndexPath& indexPath)
{
    // Swiping a non-editable row clears the current swipe rather than keeping it.
    if (canEdit(indexPath))
        m_swiped = indexPath;
    else
        m_swiped.reset();
    updateDeleteButtons();
}

void KSTableView::endSwipe()
{
    if (!m_swiped)
        return;
    m_swiped.reset();
    updateDeleteButtons();
}

void KSTableView::setSwipeToDelete(bool enabled)
{
    m_swipeToDelete = enabled;
    if (!enabled)
        endSwipe();
    watchWindow();
}

void KSTableView::watchWindow()
{
    // Null when swiping is off, which detaches the filter from any watched window.
    QWindow* handle = m_swipeToDelete ? KSWindowFrame::nativeWindowOf(this) : nullptr;
    if (handle == m_watched)
        return;
    // Created once, parented to the table, then moved between windows as the table's window
    // changes.
    if (!m_windowFilter)
        m_windowFilter = new WindowFilter(this, [this](QEvent* event) { windowMouseEvent(event); });
    if (m_watched)
        m_watched->removeEventFilter(m_windowFilter);
    m_watched = handle;
    if (handle)
        handle->installEventFilter(m_windowFilter);
}

void KSTableView::showEvent(QShowEvent* event)
{
    KSCollectionView::showEvent(event);
    // The table's native window may exist or change only once it is shown, so it is looked up
    // again.
    watchWindow();
}

bool KSTableView::showsRowsAt(const QPointF& globalPos) const
{
    if (!isVisible() || !window())
        return false;
    // Hit-tests the whole window, so a press on a view covering the table is not taken as a swipe.
    QWidget* hit = window()->childAt(window()->mapFromGlobal(globalPos.toPoint()));
    return hit && (hit == viewport() || viewport()->isAncestorOf(hit));
}

void KSTableView::windowMouseEvent(QEvent* event)
{
    if (m_swipeToDelete) {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* me = static_cast<QMouseEvent*>(event);
            // Each press resets the start, so a release counts only after a press on the rows.
            m_swipeStart.reset();
            if (me->button() == Qt::LeftButton && showsRowsAt(me->globalPosition()))
                m_swipeStart = me->globalPosition();
        } else if (event->type() == QEvent::MouseButtonRelease && m_swipeStart) {
            const QPointF start = *m_swipeStart;
            // In points: the window may be shown scaled.
            const QPointF delta
                = mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition()) - mapFromGlobal(start);
            m_swipeStart.reset();
            // A swipe must be mostly horizontal: under 24 vertically and over 40 sideways. Start
            // (300,100), end (240,110) gives (-60,10) and reveals the row under the start point;
            // (+60,10) hides it.
            if (qAbs(delta.y()) < 24 && delta.x() < -40) {
                const KSIndexPath row = indexPathForItemAt(viewport()->mapFromGlobal(start));
                // A negative section means the press was not on a row.
                if (row.section >= 0)
                    swipeRow(row);
            } else if (qAbs(delta.y()) < 24 && delta.x() > 40) {
                endSwipe();
            }
        }
    }
}

bool KSTableView::viewportEvent(QEvent* event)
{
    if (m_swipeToDelete) {
        // The context menu toggles the row's button and is consumed, so no menu appears.
        if (event->type() == QEvent::ContextMenu) {
            const KSIndexPath row = indexPathForItemAt(static_cast<QContextMenuEvent*>(event)->pos());
            if (row.section >= 0) {
                if (m_swiped == row)
                    endSwipe();
                else
                    swipeRow(row);
            }
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress)
            m_tapStart = static_cast<QMouseEvent*>(event)->position();
        // A tap while a row shows its button only hides the button.
        if (event->type() == QEvent::MouseButtonRelease && m_swiped
            && (static_cast<QMouseEvent*>(event)->position() - m_tapStart).manhattanLength() < 8) {
            endSwipe();
            return true;
        }
    }
    return KSCollectionView::viewportEvent(event);
}

void KSTableView::deleteRowAt(const KSIndexPath& indexPath)
{
    // Ignored unless the row currently shows its button and commitDelete is set.
    if (!showsDelete(indexPath) || !m_tableSource.commitDelete)
        return;
    m_tableSource.commitDelete(indexPath);
}

void KSTableView::deleteRows(const QList<KSIndexPath>&, bool)
{
    // The swiped row is gone, and with it the swipe.
    m_swiped.reset();
    reloadData();
}

void KSTableView::insertRows(const QList<KSIndexPath>&, bool)
{
    // Rows shift after an insert, so a kept swipe could mark the wrong row.
    m_swiped.reset();
    reloadData();
}

void KSTableView::configureCell(KSCollectionViewCell* c, const KSIndexPath& indexPath)
{
    auto* cell = qobject_cast<KSTableViewCell*>(c);
    if (!cell)
        return;
    // Recomputed per configured cell, so a reused cell drops the button state of its previous row.
    cell->setEditing(showsDelete(indexPath));
    if (!m_separators)
        cell->setSeparatorHidden(true);
    // The button reads the cell's position when pressed: the cell may show another row by then.
    QPointer<KSTableViewCell> guard(cell);
    // The guard makes a press after the cell is destroyed do nothing.
    cell->m_onDelete = [this, guard] {
        if (guard)
            deleteRowAt(guard->indexPath());
    };
}
