#pragma once

#include "KSCollectionView.h"
#include "KSTableViewCell.h"

#include <QPointF>
#include <QPointer>

#include <optional>

class QWindow;

class KSTableView;

struct KSTableViewDataSource {
    std::function<int()> numberOfSections;
    std::function<int(int section)> numberOfRows;
    std::function<KSTableViewCell*(KSTableView* table, const KSIndexPath& indexPath)> cellForRow;
    // A plain header with this text when the delegate gives no header view.
    std::function<QString(int section)> titleForHeader;
    // Rows are deletable in edit mode unless this says no.
    std::function<bool(const KSIndexPath&)> canEditRow;
    // The delete button of a row was pressed: remove the row's data, then call deleteRows.
    std::function<void(const KSIndexPath&)> commitDelete;
};

struct KSTableViewDelegate {
    std::function<qreal(const KSIndexPath&)> heightForRow;
    std::function<qreal(int section)> heightForHeader;
    std::function<qreal(int section)> heightForFooter;
    std::function<KSCollectionReusableView*(KSTableView* table, int section)> viewForHeader;
    std::function<void(const KSIndexPath&)> didSelectRow;
    std::function<void(const KSIndexPath&)> didDeselectRow;
};

// One column of rows in sections, on the collection view's core (reuse, insets, pull controls,
// signals). Plain style: section headers stay pinned at the top while their section scrolls.
class KSTableView : public KSCollectionView {
    Q_OBJECT
public:
    explicit KSTableView(QWidget* parent = nullptr);

    KSTableViewDataSource& tableDataSource() { return m_tableSource; }
    KSTableViewDelegate& tableDelegate() { return m_tableDelegate; }

    qreal rowHeight() const { return m_rowHeight; }
    void setRowHeight(qreal height);
    qreal sectionHeaderHeight() const { return m_headerHeight; }
    void setSectionHeaderHeight(qreal height);
    bool showsSeparators() const { return m_separators; }
    void setShowsSeparators(bool shows);

    // Above the first section / below the last; an empty footer view just ends the list.
    void setTableHeaderView(QWidget* view) { setContentHeaderView(view); }
    QWidget* tableHeaderView() const { return contentHeaderView(); }
    void setTableFooterView(QWidget* view) { setContentFooterView(view); }
    QWidget* tableFooterView() const { return contentFooterView(); }

    void registerCell(const QString& identifier, std::function<KSTableViewCell*()> factory);
    KSTableViewCell* dequeueReusableCell(const QString& identifier, const KSIndexPath& indexPath);

    int numberOfRows(int section) { return numberOfItems(section); }
    KSTableViewCell* cellForRow(const KSIndexPath& indexPath) const;
    QRectF rectForRow(const KSIndexPath& indexPath) { return frameForItem(indexPath); }
    void scrollToRow(const KSIndexPath& indexPath, ScrollPosition position, bool animated);
    KSIndexPath indexPathForSelectedRow() const;
    void selectRow(const KSIndexPath& indexPath, bool animated = false) { selectItem(indexPath, animated); }
    void deselectRow(const KSIndexPath& indexPath, bool animated = false)
    {
        deselectItem(indexPath, animated);
    }

    bool isEditing() const { return m_editing; }
    void setEditing(bool editing, bool animated = false);
    // A swipe reveals the delete button of that one row (a row that cannot be edited reveals
    // nothing); the swipe ends with a delete, another swipe, or endSwipe.
    std::optional<KSIndexPath> swipedRow() const { return m_swiped; }
    void swipeRow(const KSIndexPath& indexPath);
    void endSwipe();
    // A leftward swipe across a row (or its context menu) reveals its button; a swipe back or a
    // tap on any row hides it again, and that tap selects nothing.
    void setSwipeToDelete(bool enabled);
    bool swipeToDelete() const { return m_swipeToDelete; }
    // What the delete button of a row does (asks the data source to commit the delete).
    void deleteRowAt(const KSIndexPath& indexPath);
    // The data already lost these rows: show the new state.
    void deleteRows(const QList<KSIndexPath>& indexPaths, bool animated = false);
    void insertRows(const QList<KSIndexPath>& indexPaths, bool animated = false);
    void reloadRows(const QList<KSIndexPath>& indexPaths) { reloadItems(indexPaths); }

signals:
    void editingChanged(bool editing);

protected:
    void configureCell(KSCollectionViewCell* cell, const KSIndexPath& indexPath) override;
    bool viewportEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool canEdit(const KSIndexPath& indexPath) const;
    bool showsDelete(const KSIndexPath& indexPath) const;
    void updateDeleteButtons();
    void watchWindow();
    void windowMouseEvent(QEvent* event);
    // True when the window point shows this table's rows (not a screen or alert above them).
    bool showsRowsAt(const QPointF& globalPos) const;

    KSTableViewDataSource m_tableSource;
    KSTableViewDelegate m_tableDelegate;
    qreal m_rowHeight = 44;
    qreal m_headerHeight = 28;
    bool m_separators = true;
    bool m_editing = false;
    std::optional<KSIndexPath> m_swiped;
    bool m_swipeToDelete = false;
    // Swipes are read from the window: the kinetic scroller takes a drag from the rows' own events.
    QPointer<QWindow> m_watched;
    QObject* m_windowFilter = nullptr;
    std::optional<QPointF> m_swipeStart; // global position of a press on the rows
    QPointF m_tapStart;
};
