/*
 * Computes flow layout frames in one forward pass over the sections, advancing a main-axis
 * position pos. Each section adds a header, its leading inset, lines of items, its trailing inset
 * and a footer. Items fill a line greedily until the next one would overflow the room left between
 * the cross insets. The Axes helper lets one piece of code serve both directions by swapping
 * widths and heights.
 */
#include "KSCollectionFlowLayout.h"

#include <QtMath>

namespace {

// Works along "main" (the scrolling axis) and "cross"; horizontal layouts swap the axes.
struct Axes {
    bool horizontal;
    qreal main(const QSizeF& s) const { return horizontal ? s.width() : s.height(); }
    qreal cross(const QSizeF& s) const { return horizontal ? s.height() : s.width(); }
    QRectF rect(qreal mainPos, qreal crossPos, qreal mainLen, qreal crossLen) const
    {
        // mainPos and crossPos are given in the layout's terms and turned into x and y here.
        return horizontal ? QRectF(mainPos, crossPos, mainLen, crossLen)
                          : QRectF(crossPos, mainPos, crossLen, mainLen);
    }
};

// Rounding in item sizes (a third of a width) must not push the last item to the next line.
const qreal kSlack = 0.5;

}

KSCollectionFlowLayout::Result KSCollectionFlowLayout::compute(
    const QList<Section>& sections, const QSizeF& bounds, Direction direction, bool widen)
{
    const Axes ax { direction == Direction::Horizontal };
    const qreal crossExtent = ax.cross(bounds);
    Result result;
    qreal pos = 0;
    qreal widest = crossExtent;
    for (const Section& section : sections) {
        const qreal leadIn = ax.horizontal ? section.inset.left() : section.inset.top();
        const qreal leadOut = ax.horizontal ? section.inset.right() : section.inset.bottom();
        const qreal crossIn = ax.horizontal ? section.inset.top() : section.inset.left();
        const qreal crossOut = ax.horizontal ? section.inset.bottom() : section.inset.right();
        // Negative header and footer sizes are treated as zero. Headers and footers span the full
        // cross extent, ignoring the cross insets.
        const qreal headerLen = qMax<qreal>(0, ax.main(section.headerSize));
        result.headerFrames.append(ax.rect(pos, 0, headerLen, crossExtent));
        pos += headerLen + leadIn;

        const qreal room = qMax<qreal>(0, crossExtent - crossIn - crossOut);
        QList<QRectF> frames(section.itemSizes.size());
        int first = 0;
        const int count = int(section.itemSizes.size());
        bool anyLine = false;
        // A section with no items adds no lines, but still adds its header, insets and footer.
        while (first < count) {
            // Take items while they fit the line; a line always takes at least one.
            qreal used = ax.cross(section.itemSizes.at(first));
            qreal lineLen = ax.main(section.itemSizes.at(first));
            int end = first + 1;
            while (end < count) {
                const qreal next = used + section.itemSpacing + ax.cross(section.itemSizes.at(end));
                // Example: room 300, items 90 wide, spacing 10. Used grows 90, 190, 290; the
                // fourth item would make 390, so the line ends with 3 items.
                if (next > room + kSlack)
                    break;
                used = next;
                lineLen = qMax(lineLen, ax.main(section.itemSizes.at(end)));
                ++end;
            }
            if (anyLine)
                pos += section.lineSpacing;
            anyLine = true;
            const int n = end - first;
            qreal spacing = section.itemSpacing;
            // Only lines followed by more items that hold at least two items spread the spare
            // room. In the example, 10 spare over 2 gaps gives spacing 15, so the items start at
            // crossIn, +105 and +210.
            if (end < count && n > 1)
                spacing += qMax<qreal>(0, room - used) / (n - 1);
            qreal c = crossIn;
            for (int i = first; i < end; ++i) {
                const QSizeF& s = section.itemSizes.at(i);
                // Items shorter than the line's longest are centred along the main axis within it.
                const qreal mainPos = pos + (lineLen - ax.main(s)) / 2;
                frames[i] = ax.rect(mainPos, c, ax.main(s), ax.cross(s));
                c += ax.cross(s) + spacing;
            }
            pos += lineLen;
            first = end;
            // widest only grows past the view's extent when widen is on and a line with its insets
            // exceeds that extent by more than the slack.
            if (widen && crossIn + used + crossOut > crossExtent + kSlack)
                widest = qMax(widest, crossIn + used + crossOut);
        }
        result.itemFrames.append(frames);
        pos += leadOut;
        const qreal footerLen = qMax<qreal>(0, ax.main(section.footerSize));
        result.footerFrames.append(ax.rect(pos, 0, footerLen, crossExtent));
        pos += footerLen;
    }
    // Without widen the cross size is always the view's extent.
    result.contentSize = ax.horizontal ? QSizeF(pos, widest) : QSizeF(widest, pos);
    return result;
}
