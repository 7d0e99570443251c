#include "readers/novel/VZAttributedText.h"

#include <QPainter>
#include <QTextOption>

QFont VZAttributedText::font(bool head) const
{
    QFont f;
    if (!family.isEmpty())
        f.setFamily(family);
    f.setPixelSize(qMax(1, head ? fontNum + 5 : fontNum));
    return f;
}

VZAttributedText VZAttributedText::mid(int start, int end) const
{
    VZAttributedText part = *this;
    start = qBound(0, start, int(text.size()));
    end = qBound(start, end, int(text.size()));
    part.text = text.mid(start, end - start);
    part.headLength = qBound(0, headLength - start, end - start);
    return part;
}

namespace VZTextFlow {

void walkLines(const VZAttributedText& text, qreal width, const std::function<bool(const Line&)>& visit)
{
    const QString& s = text.text;
    const int size = int(s.size());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    const QFont bodyFont = text.font(false);
    const QFont headFont = text.headLength > 0 ? text.font(true) : bodyFont;
    int start = 0;
    while (start <= size) {
        int end = int(s.indexOf(QLatin1Char('\n'), start));
        if (end < 0)
            end = size;
        // A text ending in a line break has no empty last paragraph to lay out.
        if (start == size && start > 0)
            break;
        const bool head = start < text.headLength;
        QTextLayout layout(s.mid(start, end - start), head ? headFont : bodyFont);
        layout.setTextOption(option);
        layout.setCacheEnabled(false);
        const qreal spacing = head ? text.lineSpaceNum + 15 : text.lineSpaceNum;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
            line.setLineWidth(width);
        layout.endLayout();
        bool more = true;
        for (int i = 0, n = layout.lineCount(); i < n && more; ++i) {
            const QTextLine line = layout.lineAt(i);
            more = visit(
                Line { &line, start, start + line.textStart(), line.height(), line.height() + spacing });
        }
        if (!more || end >= size)
            break;
        start = end + 1;
    }
}

qreal height(const VZAttributedText& text, qreal width)
{
    qreal y = 0;
    qreal lastSpacing = 0;
    walkLines(text, width, [&](const Line& l) {
        y += l.advance;
        lastSpacing = l.advance - l.height;
        return true;
    });
    return qMax<qreal>(0, y - lastSpacing);
}

void draw(QPainter* painter, const VZAttributedText& text, const QRectF& rect)
{
    painter->save();
    painter->setPen(text.color);
    qreal y = rect.top();
    walkLines(text, rect.width(), [&](const Line& l) {
        if (y > rect.top() && y + l.height > rect.bottom() + 0.5)
            return false;
        l.line->draw(painter, QPointF(rect.left(), y));
        y += l.advance;
        return true;
    });
    painter->restore();
}

QList<Block> blocks(const VZAttributedText& text, qreal width, qreal* height)
{
    QList<Block> out;
    qreal y = 0;
    qreal lastSpacing = 0;
    const int size = int(text.text.size());
    walkLines(text, width, [&](const Line& l) {
        if (out.isEmpty() || out.last().start != l.paragraph) {
            if (!out.isEmpty())
                out.last().end = l.paragraph;
            out.append(Block { l.paragraph, size, y, y });
        }
        y += l.advance;
        out.last().bottom = y;
        lastSpacing = l.advance - l.height;
        return true;
    });
    if (height)
        *height = qMax<qreal>(0, y - lastSpacing);
    return out;
}

void drawBlocks(QPainter* painter, const VZAttributedText& text, const QList<Block>& blocks,
    const QPointF& origin, qreal width, const QRectF& clip)
{
    for (const Block& b : blocks) {
        const qreal top = origin.y() + b.top;
        const qreal bottom = origin.y() + b.bottom;
        if (bottom < clip.top() || top > clip.bottom())
            continue;
        draw(painter, text.mid(b.start, b.end), QRectF(origin.x(), top, width, b.bottom - b.top + 1));
    }
}

}
