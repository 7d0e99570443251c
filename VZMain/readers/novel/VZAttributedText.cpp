#include "readers/novel/VZAttributedText.h"

#include <QPainter>
#include <QStringView>
#include <QTextBoundaryFinder>
#include <QTextOption>

#include <algorithm>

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

namespace {

    // Whether a line may break somewhere strictly inside s[from, to). Qt's layout also breaks after
    // any white space, even where the line break rules say not to (a space between long numbers).
    bool hasBreakPoint(const QString& s, int from, int to)
    {
        bool lettersAndDigits = true; // ASCII ones never break between them
        for (int i = from; i < to; ++i) {
            const QChar c = s.at(i);
            if (c.isSpace())
                return true;
            lettersAndDigits = lettersAndDigits && c.unicode() < 128 && c.isLetterOrNumber();
        }
        if (lettersAndDigits)
            return false;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Line, s.constData() + from, to - from);
        const qsizetype next = finder.toNextBoundary();
        return next > 0 && next < to - from;
    }

    // Moves a window's end back to the start of a character (not inside a surrogate pair, nor before
    // one of a few combining marks), so that a forced break never splits one.
    int characterBoundary(const QString& s, int from, int to)
    {
        int end = to;
        for (int steps = 0; steps < 32 && end > from + 1 && s.at(end).isMark(); ++steps)
            --end;
        if (end > from + 1 && s.at(end).isLowSurrogate())
            --end;
        return end;
    }

    struct Paragraph {
        const QString& text;
        int start;
        int end;
        const QFont& font;
        qreal spacing;
    };

    // Lays one paragraph out; answers false when visit stopped.
    bool walkParagraph(
        const Paragraph& p, QTextOption option, qreal width, const std::function<bool(const Line&)>& visit)
    {
        const bool windowed = p.end - p.start > kWindowChars;
        if (windowed) {
            // Every window takes the whole paragraph's direction, not that of its own first letter.
            const bool rtl = QStringView(p.text).mid(p.start, p.end - p.start).isRightToLeft();
            option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        }
        int from = p.start;
        do {
            int to = qMin(p.end, from + kWindowChars);
            const bool last = to >= p.end;
            QTextOption windowOption = option;
            if (!last) {
                to = characterBoundary(p.text, from, to);
                // With no break point Qt looks for one to the end of the text on every line; breaking
                // anywhere gives the same lines at once.
                if (!hasBreakPoint(p.text, from, to))
                    windowOption.setWrapMode(QTextOption::WrapAnywhere);
            }
            QTextLayout layout(p.text.mid(from, to - from), p.font);
            layout.setTextOption(windowOption);
            layout.setCacheEnabled(false);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
                line.setLineWidth(width);
            layout.endLayout();
            const int count = layout.lineCount();
            // The last line of a window may be cut short by the window's end: it is laid out again
            // at the start of the next window. A line that would hold half a window or more (no break
            // point, or characters that take no room) ends where the window is cut instead, so every
            // window moves on by half its length at least.
            const bool again = !last && count > 1 && layout.lineAt(count - 1).textStart() >= (to - from) / 2;
            const int keep = again ? count - 1 : count;
            for (int i = 0; i < keep; ++i) {
                const QTextLine line = layout.lineAt(i);
                if (!visit(Line {
                        &line, p.start, from + line.textStart(), line.height(), line.height() + p.spacing }))
                    return false;
            }
            const int next = keep < count ? from + layout.lineAt(keep).textStart() : to;
            from = next > from ? next : to;
        } while (from < p.end);
        return true;
    }

}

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
        const Paragraph paragraph { s, start, end, head ? headFont : bodyFont,
            qreal(head ? text.lineSpaceNum + 15 : text.lineSpaceNum) };
        if (!walkParagraph(paragraph, option, width, visit) || end >= size)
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

QList<Block> blocks(
    const VZAttributedText& text, qreal width, qreal* height, const std::atomic_bool* cancelled)
{
    QList<Block> out;
    qreal y = 0;
    qreal lastSpacing = 0;
    const int size = int(text.text.size());
    walkLines(text, width, [&](const Line& l) {
        if (out.isEmpty() || l.start - out.last().start >= kBlockChars) {
            if (cancelled && cancelled->load(std::memory_order_relaxed))
                return false;
            if (!out.isEmpty())
                out.last().end = l.start;
            out.append(Block { l.start, size, y, y });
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
    // Blocks are in order: skip to the first one that reaches into clip.
    auto it = std::lower_bound(blocks.cbegin(), blocks.cend(), clip.top() - origin.y(),
        [](const Block& b, qreal top) { return b.bottom < top; });
    for (; it != blocks.cend(); ++it) {
        const qreal top = origin.y() + it->top;
        if (top > clip.bottom())
            break;
        draw(painter, text.mid(it->start, it->end), QRectF(origin.x(), top, width, it->bottom - it->top + 1));
    }
}

}
