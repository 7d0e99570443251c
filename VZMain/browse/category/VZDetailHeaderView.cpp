/*
 * Shows a source's category names in a collection view that fills the widget, and reports a tap
 * through clickBlock after marking that name as selected. The data source and the size delegate
 * read m_config each time they are asked, so setVzSconfig only has to reload. The widget installs
 * an event filter on each new parent and lays out the visible part again when that parent moves or
 * is shown.
 */
#include "browse/category/VZDetailHeaderView.h"

#include "browse/category/VZClassListCollectionCell.h"
#include "ui/KSCollectionView.h"
#include "ui/KSDevice.h"

#include <QEvent>

#include <cmath>

VZDetailHeaderView::VZDetailHeaderView(QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    collectionVIew = new KSCollectionView(this);
    collectionVIew->setBackgroundColor(Qt::white);
    // The bar is as tall as all its names, most of them off screen for a source of thousands:
    // only the names the grid shows are laid out.
    collectionVIew->setLaysOutShownPartOnly(true);
    collectionVIew->setSectionInset(QMarginsF(5, 10, 5, 10));
    collectionVIew->setMinimumInteritemSpacing(5);
    collectionVIew->setMinimumLineSpacing(5);
    collectionVIew->registerCell(
        VZClassListCollectionCell::identifier(), [] { return new VZClassListCollectionCell; });
    collectionVIew->dataSource().numberOfItems
        = [this](int) { return m_config ? int(m_config->vzclass_Column->vzurl_Arr.size()) : 0; };
    collectionVIew->dataSource().cellForItem = [this](KSCollectionView* view, const KSIndexPath& path) {
        auto* cell = static_cast<VZClassListCollectionCell*>(
            view->dequeueReusableCell(VZClassListCollectionCell::identifier(), path));
        cell->setItem(m_config->vzclass_Column->vzurl_Arr.at(path.item));
        // The selection colour is chosen when the cell is made, which is why tapItem reloads after
        // changing selectIndex.
        cell->setTextColor(path.item == selectIndex ? QColor(0xDD, 0x53, 0x43) : QColor(Qt::black));
        return cell;
    };
    collectionVIew->delegate().sizeForItem = [this](const KSIndexPath&) {
        // Before the first resize the width is 0, so the screen width is used instead. On a
        // 390-wide phone each name is (390 - 40) / 7 = 50 wide.
        const qreal w = width() > 0 ? width() : KSDevice::screenSize().width();
        return QSizeF(KSDevice::isPad() ? (w - 40) / 8 : (w - 40) / 7, 35);
    };
    collectionVIew->delegate().didSelectItem = [this](const KSIndexPath& path) { tapItem(path.item); };
}

qreal VZDetailHeaderView::heightFor(qsizetype categories)
{
    // For 15 categories: ceil(15 / 7) = 3 rows, and 3 × 40 + 10 = 130. The row count always
    // assumes seven names a row, on a tablet too.
    return 40 * std::ceil(double(categories) / 7.0) + 10;
}

void VZDetailHeaderView::setVzSconfig(const VZConfigPtr& config)
{
    m_config = config;
    collectionVIew->reloadData();
}

void VZDetailHeaderView::tapItem(qint64 k)
{
    // A tap without a handler, without a source or out of range changes nothing, the selection
    // included.
    if (!clickBlock || !m_config || k < 0 || k >= m_config->vzclass_Column->vzurl_Arr.size())
        return;
    selectIndex = k;
    collectionVIew->reloadData();
    clickBlock(k, m_config->vzclass_Column->vzurl_Arr.at(k)->vzname_Str);
}

void VZDetailHeaderView::showMovedPart()
{
    collectionVIew->layoutIfNeeded();
}

bool VZDetailHeaderView::event(QEvent* event)
{
    // The filter follows the widget: it is removed from the old parent before reparenting and
    // installed on the new one afterwards, so a former parent's moves are no longer watched.
    if (event->type() == QEvent::ParentAboutToChange && parentWidget())
        parentWidget()->removeEventFilter(this);
    else if (event->type() == QEvent::ParentChange && parentWidget())
        parentWidget()->installEventFilter(this);
    return QWidget::event(event);
}

bool VZDetailHeaderView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && (event->type() == QEvent::Move || event->type() == QEvent::Show))
        showMovedPart();
    return QWidget::eventFilter(watched, event);
}

void VZDetailHeaderView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    collectionVIew->setGeometry(rect());
    // Item widths depend on width(), so a resize needs a full reload and not only new geometry.
    collectionVIew->reloadData();
}
