#include "readers/novel/VZPage_TabelCell.h"

#include <QPaintEvent>
#include <QPainter>

namespace {

constexpr qreal kSideInset = 15;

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
        if (!row)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        VZTextFlow::drawBlocks(&p, row->bodyAttribute, row->blocks, QPointF(0, 0), width(), event->rect());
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

qreal VZPage_TabelCell::heightWithModel(VZPageTableModel& row, qreal tableWidth)
{
    const qreal width = qMax<qreal>(1, tableWidth - 2 * kSideInset);
    if (!row.cellHeight || row.measuredWidth != width) {
        qreal height = 0;
        row.blocks = VZTextFlow::blocks(row.bodyAttribute, width, &height);
        row.cellHeight = std::ceil(height);
        row.measuredWidth = width;
    }
    return *row.cellHeight;
}

void VZPage_TabelCell::setContent(const VZPageTableModel* row)
{
    m_row = row;
    static_cast<RowText*>(m_contentLab)->row = row;
    m_contentLab->update();
}

void VZPage_TabelCell::resizeEvent(QResizeEvent* event)
{
    KSTableViewCell::resizeEvent(event);
    m_contentLab->setGeometry(QRectF(kSideInset, 0, width() - 2 * kSideInset, height()).toRect());
}
