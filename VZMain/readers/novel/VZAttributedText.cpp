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

namespace VZTextFlow {

namespace {

    // The characters from start up to end. Its first and last paragraph are laid out plain or not
    // as given: a piece cut from a paragraph cannot tell that from its own characters.
    VZAttributedText cut(const VZAttributedText& text, int start, int end, bool plainFirst, bool plainLast)
    {
        VZAttributedText part = text;
        part.text = text.text.mid(start, end - start);
        part.headLength = qBound(0, text.headLength - start, end - start);
        part.plainFirst.reset();
        part.plainLast.reset();
        if (start < end && text.text.at(start) != QLatin1Char('\n'))
            part.plainFirst = plainFirst;
        if (start < end && text.text.at(end - 1) != QLatin1Char('\n'))
            part.plainLast = plainLast;
        return part;
    }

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

    // A paragraph is laid out plain when it is longer than a window and has no break point at all.
    // It is looked at a window at a time, so ordinary text stops at its first break point.
    bool isPlainParagraph(const QString& s, int start, int end)
    {
        if (end - start <= kWindowChars)
            return false;
        for (int from = start; from < end - 1; from += kWindowChars - 1) {
            // Windows overlap by one character, so a break point between two is seen.
            if (hasBreakPoint(s, from, qMin(end, from + kWindowChars)))
                return false;
        }
        return true;
    }

    // Whether the paragraph of text holding position at is laid out plain: as its whole text says
    // when it is whole, as the text it was cut from said when it is a piece.
    bool isPlainAt(const VZAttributedText& text, int at)
    {
        const QString& s = text.text;
        const int start = at > 0 ? int(s.lastIndexOf(QLatin1Char('\n'), at - 1)) + 1 : 0;
        int end = int(s.indexOf(QLatin1Char('\n'), at));
        if (end < 0)
            end = int(s.size());
        if (start == 0 && text.plainFirst)
            return *text.plainFirst;
        if (end == s.size() && text.plainLast)
            return *text.plainLast;
        return isPlainParagraph(s, start, end);
    }

    struct Paragraph {
        const QString& text;
        int start;
        int end;
        const QFont& font;
        qreal spacing;
        bool plain;
    };

    // Lays one paragraph out; answers false when visit stopped.
    bool walkParagraph(
        const Paragraph& p, QTextOption option, qreal width, const std::function<bool(const Line&)>& visit)
    {
        const bool windowed = p.end - p.start > kWindowChars;
        QFont font = p.font;
        if (p.plain) {
            // Every piece of it, a page or a block, breaks anywhere too: its lines stay the same.
            option.setWrapMode(QTextOption::WrapAnywhere);
            font.setStyleStrategy(QFont::PreferNoShaping);
        }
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
                if (!p.plain && !hasBreakPoint(p.text, from, to))
                    windowOption.setWrapMode(QTextOption::WrapAnywhere);
            }
            QTextLayout layout(p.text.mid(from, to - from), font);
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
                if (!visit(Line { &line, p.start, from + line.textStart(), line.height(),
                        line.height() + p.spacing, p.plain }))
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
        const bool plain = start == 0 && text.plainFirst ? *text.plainFirst
            : end == size && text.plainLast              ? *text.plainLast
                                                         : isPlainParagraph(s, start, end);
        const Paragraph paragraph { s, start, end, head ? headFont : bodyFont,
            qreal(head ? text.lineSpaceNum + 15 : text.lineSpaceNum), plain };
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
            out.append(Block { l.start, size, y, y, l.plain, l.plain });
        }
        y += l.advance;
        out.last().bottom = y;
        out.last().plainLast = l.plain;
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
        draw(painter, cut(text, it->start, it->end, it->plainFirst, it->plainLast),
            QRectF(origin.x(), top, width, it->bottom - it->top + 1));
    }
}

int offsetAt(const VZAttributedText& text, const QList<Block>& blocks, qreal width, qreal y)
{
    const int size = int(text.text.size());
    const auto it = std::lower_bound(
        blocks.cbegin(), blocks.cend(), y, [](const Block& b, qreal at) { return b.bottom <= at; });
    if (it == blocks.cend())
        return size;
    int found = it->end;
    qreal top = it->top;
    walkLines(cut(text, it->start, it->end, it->plainFirst, it->plainLast), width, [&](const Line& l) {
        if (top + l.height / 2 > y) {
            found = it->start + l.start + qMax(0, l.line->textLength() - 1);
            return false;
        }
        top += l.advance;
        return true;
    });
    return qMin(found, size);
}

qreal topOf(const VZAttributedText& text, const QList<Block>& blocks, qreal width, int offset)
{
    auto it = std::upper_bound(
        blocks.cbegin(), blocks.cend(), offset, [](int at, const Block& b) { return at < b.start; });
    if (it == blocks.cbegin())
        return 0;
    --it;
    qreal top = it->top;
    qreal found = top;
    walkLines(cut(text, it->start, it->end, it->plainFirst, it->plainLast), width, [&](const Line& l) {
        if (it->start + l.start > offset)
            return false;
        found = top;
        top += l.advance;
        return true;
    });
    return found;
}

}

VZAttributedText VZAttributedText::mid(int start, int end) const
{
    start = qBound(0, start, int(text.size()));
    end = qBound(start, end, int(text.size()));
    if (start == end)
        return VZTextFlow::cut(*this, start, end, false, false);
    const bool plainFirst = VZTextFlow::isPlainAt(*this, start);
    const bool oneParagraph = !QStringView(text).mid(start, end - start).contains(QLatin1Char('\n'));
    return VZTextFlow::cut(
        *this, start, end, plainFirst, oneParagraph ? plainFirst : VZTextFlow::isPlainAt(*this, end - 1));
}

VZAttributedText VZAttributedText::mid(int start, int end, bool plainFirst, bool plainLast) const
{
    start = qBound(0, start, int(text.size()));
    end = qBound(start, end, int(text.size()));
    return VZTextFlow::cut(*this, start, end, plainFirst, plainLast);
}
