#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QTextLayout>

#include <atomic>
#include <functional>
#include <optional>

class QPainter;

// Styled chapter text: one font size, one line spacing and one colour over the whole text, except
// an optional head (the chapter name of a scroll-mode row) one step larger with extra spacing.
// Plain text only: nothing in it is ever read as markup.
struct VZAttributedText {
    QString text;
    int fontNum = 20; // pixel size
    int lineSpaceNum = 10; // added below every line
    QColor color = Qt::black;
    int headLength = 0; // leading characters drawn at fontNum + 5 with lineSpaceNum + 15
    QString family; // empty: the application font
    // When the first or the last paragraph is a piece cut from a paragraph of a longer text: whether
    // that paragraph is laid out plain (see VZTextFlow). Unset: told by the piece's own characters.
    std::optional<bool> plainFirst;
    std::optional<bool> plainLast;

    bool isEmpty() const { return text.isEmpty(); }
    QFont font(bool head = false) const;
    // The characters from start up to end, with the same styles (the head shifts with them) and
    // laid out as they are in the whole text.
    VZAttributedText mid(int start, int end) const;
    // The same, told how the paragraphs at its ends are laid out (as pagination found them): it
    // looks at no character outside the piece, however long the paragraph it is cut from.
    VZAttributedText mid(int start, int end, bool plainFirst, bool plainLast) const;
};

// Lays a styled text out in lines, one QTextLayout per paragraph, exactly the same way for
// pagination, drawing and measuring, so a page drawn holds the lines it was cut with. A long
// paragraph is laid out a bounded window at a time, ending each window on a line break the whole
// paragraph would also make, so the cost grows with the length and not faster. A long paragraph
// with no break point anywhere (a pasted blob, not prose) is laid out plain: broken anywhere, its
// glyphs taken from the font without shaping, which is most of the cost of laying such a run out.
// Any thread.
namespace VZTextFlow {

// Characters laid out at once in a long paragraph. A line that would hold half of this or more
// (characters that take no room, with no break point) is broken where the window ends.
constexpr int kWindowChars = 512;
// Characters of one drawing block, so that drawing any part of a long text lays out little.
constexpr int kBlockChars = 1024;

struct Line {
    const QTextLine* line;
    int paragraph; // offset of the line's paragraph in the whole text
    int start; // offset of the line's first character in the whole text
    qreal height; // the line's own height
    qreal advance; // height plus the spacing below it
    bool plain; // its paragraph is laid out plain
};

// Calls visit for each line in order, the line laid out at width; visit answers false to stop.
void walkLines(const VZAttributedText& text, qreal width, const std::function<bool(const Line&)>& visit);
// Height of the whole text laid out at width (no spacing after the last line).
qreal height(const VZAttributedText& text, qreal width);
// Draws the text from the top-left of rect in its colour; lines past the bottom are not drawn.
void draw(QPainter* painter, const VZAttributedText& text, const QRectF& rect);

// A long text cut into runs of whole lines of about kBlockChars with their tops, so that a tall
// view draws only those in sight. A block laid out alone gives the lines it was cut with.
struct Block {
    int start; // a line's first character
    int end; // the next block's start, or the text's end
    qreal top;
    qreal bottom;
    bool plainFirst; // whether the paragraphs of its first and last line are laid out plain
    bool plainLast;
};
// Stops early (the answer is then incomplete) once *cancelled turns true.
QList<Block> blocks(const VZAttributedText& text, qreal width, qreal* height = nullptr,
    const std::atomic_bool* cancelled = nullptr);
// Draws the blocks that meet clip, the text's top-left at origin.
void drawBlocks(QPainter* painter, const VZAttributedText& text, const QList<Block>& blocks,
    const QPointF& origin, qreal width, const QRectF& clip);
// The last character of the line at height y of a text cut into blocks at width: the first line
// more than half of which lies below y. The text's length past the end.
int offsetAt(const VZAttributedText& text, const QList<Block>& blocks, qreal width, qreal y);
// The top of the line holding character offset.
qreal topOf(const VZAttributedText& text, const QList<Block>& blocks, qreal width, int offset);

}
