#pragma once

#include "KSCollectionFlowLayout.h"
#include "KSCollectionReusableView.h"
#include "KSCollectionViewCell.h"
#include "KSScrollView.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <functional>

class KSCollectionView;

// What to show. numberOfSections defaults to 1; cellForItem must answer a cell taken from
// dequeueReusableCell. Header and footer views are optional (a section with a header size
// but no header view shows empty room).
struct KSCollectionViewDataSource {
    std::function<int()> numberOfSections;
    std::function<int(int section)> numberOfItems;
    std::function<KSCollectionViewCell*(KSCollectionView* view, const KSIndexPath& indexPath)> cellForItem;
    std::function<KSCollectionReusableView*(KSCollectionView* view, int section)> headerForSection;
    std::function<KSCollectionReusableView*(KSCollectionView* view, int section)> footerForSection;
};

// Sizes per section and item (each falls back to the view's flow defaults when unset), and the
// answers to selection.
struct KSCollectionViewDelegate {
    std::function<QSizeF(const KSIndexPath&)> sizeForItem;
    std::function<QSizeF(int section)> headerSize;
    std::function<QSizeF(int section)> footerSize;
    std::function<QMarginsF(int section)> insetForSection;
    std::function<qreal(int section)> lineSpacing;
    std::function<qreal(int section)> itemSpacing;
    std::function<bool(const KSIndexPath&)> shouldSelectItem;
    std::function<void(const KSIndexPath&)> didSelectItem;
    std::function<void(const KSIndexPath&)> didDeselectItem;
    std::function<void(KSCollectionViewCell*, const KSIndexPath&)> willDisplayCell;
};

// A scrolling grid of sections laid out by KSCollectionFlowLayout. Only cells in view exist as
// shown widgets; cells leaving the view go to a pool per reuse identifier and come back through
// dequeueReusableCell with their new index path.
class KSCollectionView : public KSScrollView {
    Q_OBJECT
public:
    using Direction = KSCollectionFlowLayout::Direction;
    enum class ScrollPosition { Top, CenteredVertically, Bottom, Left, CenteredHorizontally, Right };

    explicit KSCollectionView(QWidget* parent = nullptr);
    ~KSCollectionView() override;

    KSCollectionViewDataSource& dataSource() { return m_dataSource; }
    KSCollectionViewDelegate& delegate() { return m_delegate; }

    // Flow defaults, used where the delegate answers nothing.
    Direction scrollDirection() const { return m_direction; }
    void setScrollDirection(Direction direction);
    QSizeF itemSize() const { return m_itemSize; }
    void setItemSize(const QSizeF& size);
    QMarginsF sectionInset() const { return m_sectionInset; }
    void setSectionInset(const QMarginsF& inset);
    qreal minimumLineSpacing() const { return m_lineSpacing; }
    void setMinimumLineSpacing(qreal spacing);
    qreal minimumInteritemSpacing() const { return m_itemSpacing; }
    void setMinimumInteritemSpacing(qreal spacing);
    QSizeF headerReferenceSize() const { return m_headerSize; }
    void setHeaderReferenceSize(const QSizeF& size);
    QSizeF footerReferenceSize() const { return m_footerSize; }
    void setFooterReferenceSize(const QSizeF& size);
    // Headers stay at the top of the view while their section passes under it.
    bool sectionHeadersPinToVisibleBounds() const { return m_pinHeaders; }
    void setSectionHeadersPinToVisibleBounds(bool pin);
    // Where pinned headers stop, below the top of the view: the top content inset unless set
    // (a view whose top inset only makes room for something that scrolls away pins higher).
    void setPinnedHeaderTop(qreal top);

    // A view above all sections and one below them (as wide as the view when scrolling
    // vertically; their own height counts). The view takes them.
    QWidget* contentHeaderView() const { return m_contentHeader; }
    void setContentHeaderView(QWidget* view);
    QWidget* contentFooterView() const { return m_contentFooter; }
    void setContentFooterView(QWidget* view);

    // Items wider than the view make the content wider, so it scrolls across too (a zoomed page).
    bool widensToItems() const { return m_widensToItems; }
    void setWidensToItems(bool widens);

    QColor backgroundColor() const { return m_background; }
    void setBackgroundColor(const QColor& colour);

    // Reuse: a factory per identifier makes a cell when the pool has none.
    void registerCell(const QString& identifier, std::function<KSCollectionViewCell*()> factory);
    KSCollectionViewCell* dequeueReusableCell(const QString& identifier, const KSIndexPath& indexPath);
    void registerSupplementaryView(
        const QString& identifier, std::function<KSCollectionReusableView*()> factory);
    KSCollectionReusableView* dequeueReusableSupplementaryView(const QString& identifier, int section);

    // Asks the data source again for everything / for some items (sizes included).
    void reloadData();
    void reloadItems(const QList<KSIndexPath>& indexPaths);
    void reloadSections(const QList<int>& sections);
    // Computes the layout now if it is out of date and places the cells.
    void layoutIfNeeded();

    int numberOfSections();
    int numberOfItems(int section);
    QRectF frameForItem(const KSIndexPath& indexPath);
    QRectF frameForHeader(int section);
    // The visible cell at that position, or null.
    KSCollectionViewCell* cellForItem(const KSIndexPath& indexPath) const;
    QList<KSCollectionViewCell*> visibleCells() const;
    QList<KSIndexPath> indexPathsForVisibleItems() const;
    KSCollectionReusableView* headerForSection(int section) const;
    // The item under a point of the viewport, or section -1.
    KSIndexPath indexPathForItemAt(const QPointF& viewportPoint);

    void scrollToItem(const KSIndexPath& indexPath, ScrollPosition position, bool animated);

    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool allows) { m_allowsSelection = allows; }
    bool allowsMultipleSelection() const { return m_allowsMultiple; }
    void setAllowsMultipleSelection(bool allows) { m_allowsMultiple = allows; }
    QList<KSIndexPath> indexPathsForSelectedItems() const;
    // Selection from code does not call the delegate.
    void selectItem(const KSIndexPath& indexPath, bool animated = false);
    void deselectItem(const KSIndexPath& indexPath, bool animated = false);
    // What a tap on the item does: asks shouldSelectItem, selects, calls didSelectItem.
    void tapItem(const KSIndexPath& indexPath);

    // Lays out only the cells in the part of the view that its ancestors show: for a view taller
    // than the screen inside another scrolling view, whose holder calls layoutIfNeeded when that
    // view scrolls.
    void setLaysOutShownPartOnly(bool only);

signals:
    void didSelectItemAt(const KSIndexPath& indexPath);

protected:
    void layoutContent() override;
    bool viewportEvent(QEvent* event) override;
    // Subclasses (the table view) adjust a cell after the data source made it.
    virtual void configureCell(KSCollectionViewCell*, const KSIndexPath&) { }
    void invalidateLayout();
    KSCollectionFlowLayout::Section sectionLayout(int section) const;

private:
    void ensureLayout();
    void recycleCell(KSCollectionViewCell* cell);
    void recycleSupplementary(KSCollectionReusableView* view);
    void recycleAll();
    void placeHeaders(const QRectF& visible);
    void setContentView(QPointer<QWidget>& slot, QWidget* view);
    qreal extentOf(QWidget* view) const;
    bool eventFilter(QObject* watched, QEvent* event) override;

    KSCollectionViewDataSource m_dataSource;
    KSCollectionViewDelegate m_delegate;
    Direction m_direction = Direction::Vertical;
    QSizeF m_itemSize { 50, 50 };
    QMarginsF m_sectionInset;
    qreal m_lineSpacing = 10;
    qreal m_itemSpacing = 10;
    QSizeF m_headerSize { 0, 0 };
    QSizeF m_footerSize { 0, 0 };
    bool m_pinHeaders = false;
    bool m_widensToItems = false;
    bool m_pinTopSet = false;
    qreal m_pinTop = 0;
    QColor m_background;
    QPointer<QWidget> m_contentHeader;
    QPointer<QWidget> m_contentFooter;

    bool m_layoutValid = false;
    bool m_laying = false;
    QSizeF m_layoutBounds;
    KSCollectionFlowLayout::Result m_layout;

    QHash<QString, std::function<KSCollectionViewCell*()>> m_cellFactories;
    QHash<QString, std::function<KSCollectionReusableView*()>> m_viewFactories;
    QHash<QString, QList<KSCollectionViewCell*>> m_cellPool;
    QHash<QString, QList<KSCollectionReusableView*>> m_viewPool;
    QHash<KSIndexPath, KSCollectionViewCell*> m_visibleCells;
    QHash<int, KSCollectionReusableView*> m_visibleHeaders;
    QHash<int, KSCollectionReusableView*> m_visibleFooters;
    QSet<KSIndexPath> m_selected;
    bool m_allowsSelection = true;
    bool m_allowsMultiple = false;
    QPointF m_pressPos;
    bool m_pressed = false;
    bool m_shownPartOnly = false;
};
