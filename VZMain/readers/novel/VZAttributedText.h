#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QTextLayout>

#include <functional>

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

    bool isEmpty() const { return text.isEmpty(); }
    QFont font(bool head = false) const;
    // The characters from start up to end, with the same styles (the head shifts with them).
    VZAttributedText mid(int start, int end) const;
};

// Lays a styled text out in lines, one QTextLayout per paragraph, exactly the same way for
// pagination, drawing and measuring, so a page drawn holds the lines it was cut with. Any thread.
namespace VZTextFlow {

struct Line {
    const QTextLine* line;
    int paragraph; // offset of the line's paragraph in the whole text
    int start; // offset of the line's first character in the whole text
    qreal height; // the line's own height
    qreal advance; // height plus the spacing below it
};

// Calls visit for each line in order, the line laid out at width; visit answers false to stop.
void walkLines(const VZAttributedText& text, qreal width, const std::function<bool(const Line&)>& visit);
// Height of the whole text laid out at width (no spacing after the last line).
qreal height(const VZAttributedText& text, qreal width);
// Draws the text from the top-left of rect in its colour; lines past the bottom are not drawn.
void draw(QPainter* painter, const VZAttributedText& text, const QRectF& rect);

// The paragraphs of a long text with their tops, so that a tall view draws only those in sight.
struct Block {
    int start;
    int end; // one past the paragraph's line break, or the text's end
    qreal top;
    qreal bottom;
};
QList<Block> blocks(const VZAttributedText& text, qreal width, qreal* height = nullptr);
// Draws the blocks that meet clip, the text's top-left at origin.
void drawBlocks(QPainter* painter, const VZAttributedText& text, const QList<Block>& blocks,
    const QPointF& origin, qreal width, const QRectF& clip);

}
