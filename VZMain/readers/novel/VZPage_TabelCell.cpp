/*
 * Lays out and draws one chapter row of the scroll mode. heightWithModel builds the row's line
 * blocks once per text width and stores them, with the height, in the row. The cell's inner
 * RowText draws those stored blocks inside the exposed rectangle, and draws nothing while the row
 * has no height. The cell keeps only a pointer to the row, so the row has to outlive its display.
 */
#include "readers/novel/VZPage_TabelCell.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace {

constexpr qreal kSideInset = 15;

qreal labelWidth(qreal tableWidth)
{
    // The text width is the table width less 15 on each side, and at least 1; for example, a table
    // of 320 gives 290.
    return qMax<qreal>(1, tableWidth - 2 * kSideInset);
}

class RowText : public QWidget {
public:
    explicit RowText(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    const VZPageTableModel* row = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (!row || !row->cellHeight)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        // At the width the blocks were made for, until those for a new width arrive.
        VZTextFlow::drawBlocks(
            &p, row->bodyAttribute, row->blocks, QPointF(0, 0), row->measuredWidth, event->rect());
    }
};

}

VZPage_TabelCell::VZPage_TabelCell(QWidget* parent)
    : KSTableViewCell(Style::Default, parent)
{
    setSelectionStyle(SelectionStyle::None);
    setSeparatorHidden(true);
    setBackgroundColor(Qt::transparent);
    m_contentLab = new RowText(contentView());
}

bool VZPage_TabelCell::isMeasured(const VZPageTableModel& row, qreal tableWidth)
{
    // The width must match exactly, so a table resized to any other width measures the row again.
    return row.cellHeight && row.measuredWidth == labelWidth(tableWidth);
}

qreal VZPage_TabelCell::heightWithModel(
    VZPageTableModel& row, qreal tableWidth, const std::atomic_bool* cancelled)
{
    if (!isMeasured(row, tableWidth)) {
        const qreal width = labelWidth(tableWidth);
        qreal height = 0;
        QList<VZTextFlow::Block> blocks = VZTextFlow::blocks(row.bodyAttribute, width, &height, cancelled);
        // A cancelled run throws its partial blocks away and returns the earlier height, or 0 if
        // there was none.
        if (cancelled && cancelled->load())
            return row.cellHeight.value_or(0);
        row.blocks = std::move(blocks);
        // The height is rounded up so the cell is never shorter than its text; for example, 1234.2
        // becomes 1235.
        row.cellHeight = std::ceil(height);
        row.measuredWidth = width;
    }
    return *row.cellHeight;
}

void VZPage_TabelCell::setContent(const VZPageTableModel* row)
{
    m_row = row;
    // The drawing view reads the same row through its own pointer.
    static_cast<RowText*>(m_contentLab)->row = row;
    m_contentLab->update();
}

void VZPage_TabelCell::resizeEvent(QResizeEvent* event)
{
    KSTableViewCell::resizeEvent(event);
    // The text view is inset by the same 15 on each side as labelWidth, so it draws at the width
    // it was measured at.
    m_contentLab->setGeometry(QRectF(kSideInset, 0, width() - 2 * kSideInset, height()).toRect());
}
