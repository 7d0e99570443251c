/*
 * Builds a tab strip from its delegate. config deletes the old tab cells, makes one equal-width
 * cell per title, lays them out and places the blue mark. Each cell is a plain widget tagged with
 * its index and filtered by the bar, so a release inside it selects the tab and tells the
 * delegate. The mark's frame comes from the selected label's mapped position, so layoutCells must
 * run before updateMarkFrame. moveMark and colourTitles let the owner slide the mark and recolour
 * titles during a swipe without touching the selection.
 */
#include "unlinked/update/VZSelectBar.h"

#include "ui/KSDevice.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

const QColor VZSelectBar::selectedColour(0x42, 0x9D, 0xD2);

namespace {

constexpr int kTitlePixelSize = 16;

void setTitleColour(QLabel* label, const QColor& colour)
{
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name()));
}

}

VZSelectBar::VZSelectBar(QWidget* parent)
    : QWidget(parent)
{
}

void VZSelectBar::setDelegate(VZSelectBarDelegate* delegate)
{
    m_delegate = delegate;
    config();
}

void VZSelectBar::setSelectIndex(qint64 index)
{
    if (index != m_selectIndex)
        m_selectIndex = index;
}

QLabel* VZSelectBar::titleLabel(qint64 index) const
{
    if (index < 0 || index >= m_itemContainers.size())
        return nullptr;
    // The title is the cell's only direct QLabel child, made in labelWithTitle.
    return m_itemContainers.at(index)->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
}

QWidget* VZSelectBar::markView()
{
    if (!m_markView) {
        m_markView = new QWidget(this);
        m_markView->setAttribute(Qt::WA_StyledBackground);
        m_markView->setStyleSheet(QStringLiteral("background: %1;").arg(selectedColour.name()));
    }
    return m_markView;
}

qreal VZSelectBar::markWidthFor(qreal labelWidth, qreal screenWidth, qint64 count)
{
    // Example: a 40-wide title on a 375-wide screen with 7 tabs gives min(80, 375/7 − 15 ≈ 38.6),
    // so the mark is about 38.6 wide; with no tabs it is just twice the title.
    const qreal width = 2 * labelWidth;
    if (count <= 0)
        return width;
    return qMin(width, screenWidth / qreal(count) - 15);
}

qreal VZSelectBar::markXFor(qreal labelX, qreal labelWidth, qreal markWidth)
{
    // Example: a 40-wide title at x 10 under an 80-wide mark would start at −10, so the mark is
    // clamped to 7.5.
    return qMax(labelX - (markWidth - labelWidth) / 2, 7.5);
}

void VZSelectBar::config()
{
    qDeleteAll(m_itemContainers);
    m_itemContainers.clear();
    const qint64 count = m_delegate ? m_delegate->numberInSelectBar(this) : 0;
    for (qint64 i = 0; i < count; ++i) {
        QWidget* cell = labelWithTitle(m_delegate->selectBar_itemsAtIndex(this, i), i);
        cell->show();
        m_itemContainers.append(cell);
    }
    markView()->show();
    markView()->raise();
    layoutCells();
    updateMarkFrame();
}

QWidget* VZSelectBar::labelWithTitle(const QString& title, qint64 tag)
{
    auto* cell = new QWidget(this);
    cell->setProperty("tag", tag);
    auto* label = new QLabel(cell);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPixelSize(kTitlePixelSize);
    label->setFont(font);
    label->setText(title);
    label->adjustSize();
    cell->installEventFilter(this);
    // The label ignores the mouse so presses and releases land on the cell, which the bar filters.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return cell;
}

bool VZSelectBar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* cell = qobject_cast<QWidget*>(watched);
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Only a tap that ends on the cell counts, as a recognizer that has ended.
        if (cell && m_itemContainers.contains(cell) && cell->rect().contains(mouse->position().toPoint())) {
            clickTap(cell);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void VZSelectBar::clickTap(QWidget* cell)
{
    const qint64 index = cell->property("tag").toLongLong();
    setSelectIndex(index);
    if (m_delegate)
        m_delegate->selectBar_didSelectItem(this, index);
}

void VZSelectBar::resizeEvent(QResizeEvent*)
{
    layoutCells();
    updateMarkFrame();
}

void VZSelectBar::layoutCells()
{
    const qint64 count = m_itemContainers.size();
    if (count == 0)
        return;
    // Cells are cut from the bar's width in floating point and rounded per cell, so 7 tabs on 350
    // pixels are 50 each.
    const qreal cellWidth = qreal(width()) / qreal(count);
    for (qint64 i = 0; i < count; ++i) {
        QWidget* cell = m_itemContainers.at(i);
        cell->setGeometry(QRectF(cellWidth * i, 0, cellWidth, height()).toRect());
        QLabel* label = titleLabel(i);
        QFont font = label->font();
        font.setPixelSize(kTitlePixelSize);
        label->setFont(font);
        label->adjustSize();
        QSize size = label->size();
        if (size.width() > cell->width()) {
            // Too long for its tab: shrink the font to the tab's width less 10.
            size = QSize(qMax(1, cell->width() - 10), cell->height());
            // Example: a 70-wide title in a 53-wide tab aims for 43 and drops one pixel size at a
            // time from 16 until it fits or reaches 6; the label then takes the tab's full height
            // and is centred across.
            while (font.pixelSize() > 6 && QFontMetrics(font).horizontalAdvance(label->text()) > size.width())
                font.setPixelSize(font.pixelSize() - 1);
            label->setFont(font);
        }
        label->setGeometry(
            QRect(QPoint((cell->width() - size.width()) / 2, (cell->height() - size.height()) / 2), size));
    }
}

void VZSelectBar::updateMarkFrame()
{
    QLabel* label = titleLabel(m_selectIndex);
    if (!label)
        return;
    // The label's top-left is mapped into the bar's coordinates, which is only right after
    // layoutCells has placed the cells.
    const QRectF frame(label->mapTo(this, QPoint(0, 0)), label->size());
    const qreal w = markWidthFor(frame.width(), KSDevice::screenSize().width(), m_itemContainers.size());
    const qreal x = markXFor(frame.x(), frame.width(), w);
    markView()->setGeometry(QRectF(x, height() - markHeight, w, markHeight).toRect());
    colourTitles(m_selectIndex);
}

void VZSelectBar::moveMark(qreal x)
{
    QWidget* mark = markView();
    mark->move(qRound(x), mark->y());
}

void VZSelectBar::colourTitles(qint64 index)
{
    for (qint64 i = 0; i < m_itemContainers.size(); ++i)
        setTitleColour(titleLabel(i), i == index ? selectedColour : QColor(Qt::black));
}
