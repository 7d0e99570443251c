#include "KSTableView.h"

#include <QLabel>
#include <QPointer>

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
    void resizeEvent(QResizeEvent*) override { m_label->setGeometry(15, 0, width() - 30, height()); }

private:
    QLabel* m_label;
};
}

KSTableView::KSTableView(QWidget* parent)
    : KSCollectionView(parent)
{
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
        if (m_tableDelegate.viewForHeader)
            return m_tableDelegate.viewForHeader(this, s);
        if (!m_tableSource.titleForHeader)
            return nullptr;
        auto* header = static_cast<TitleHeader*>(dequeueReusableSupplementaryView(kTitleHeader, s));
        header->label()->setText(m_tableSource.titleForHeader(s));
        return header;
    };
    KSCollectionViewDelegate& dg = delegate();
    dg.sizeForItem = [this](const KSIndexPath& ip) {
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
    reloadData();
}

void KSTableView::registerCell(const QString& identifier, std::function<KSTableViewCell*()> factory)
{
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
    return selected.isEmpty() ? KSIndexPath { -1, -1 } : selected.first();
}

bool KSTableView::canEdit(const KSIndexPath& indexPath) const
{
    return !m_tableSource.canEditRow || m_tableSource.canEditRow(indexPath);
}

bool KSTableView::showsDelete(const KSIndexPath& indexPath) const
{
    return (m_editing || m_swiped == indexPath) && canEdit(indexPath);
}

void KSTableView::updateDeleteButtons()
{
    for (KSCollectionViewCell* c : visibleCells())
        if (auto* cell = qobject_cast<KSTableViewCell*>(c))
            cell->setEditing(showsDelete(cell->indexPath()));
}

void KSTableView::setEditing(bool editing, bool)
{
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

void KSTableView::deleteRowAt(const KSIndexPath& indexPath)
{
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
    m_swiped.reset();
    reloadData();
}

void KSTableView::configureCell(KSCollectionViewCell* c, const KSIndexPath& indexPath)
{
    auto* cell = qobject_cast<KSTableViewCell*>(c);
    if (!cell)
        return;
    cell->setEditing(showsDelete(indexPath));
    if (!m_separators)
        cell->setSeparatorHidden(true);
    // The button reads the cell's position when pressed: the cell may show another row by then.
    QPointer<KSTableViewCell> guard(cell);
    cell->m_onDelete = [this, guard] {
        if (guard)
            deleteRowAt(guard->indexPath());
    };
}
