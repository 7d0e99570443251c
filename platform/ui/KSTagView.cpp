/*
 * Lays out and draws a list of words as fixed-height rounded tags that wrap over lines, and turns
 * a left-button release over a tag into a tagTapped signal. Every frame comes from
 * tagRectsForWidth, which painting, hit testing and heightForWidth each call afresh for their
 * width, so no frames are cached and a setter only needs updateGeometry and update. Text is
 * measured and drawn with the view's own 14-pixel font.
 */
#include "KSTagView.h"

#include "KSCollectionFlowLayout.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
const qreal kTagHeight = 30;
const qreal kTagPadding = 12;
const qreal kSpacing = 10;
}

KSTagView::KSTagView(QWidget* parent)
    : QWidget(parent)
{
    // Copies the widget font once, so a later setFont on the widget does not reach the tags;
    // measuring and drawing both use this copy.
    m_font = font();
    m_font.setPixelSize(14);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void KSTagView::setTags(const QStringList& tags)
{
    m_tags = tags;
    // The tag list changes the wrapped height, so layouts are asked for a new heightForWidth
    // before the repaint.
    updateGeometry();
    update();
}

void KSTagView::setTagStyle(Style style)
{
    m_style = style;
    update();
}

void KSTagView::setTagColors(const QColor& text, const QColor& fill)
{
    m_text = text;
    m_fill = fill;
    update();
}

void KSTagView::setCornerRadius(qreal radius)
{
    m_radius = radius;
    update();
}

void KSTagView::setContentInsets(const QMarginsF& insets)
{
    m_insets = insets;
    updateGeometry();
    update();
}

QList<QRectF> KSTagView::tagRectsForWidth(int width) const
{
    KSCollectionFlowLayout::Section section;
    const QFontMetricsF fm(m_font);
    // Width left between the side insets, never below zero. Each tag is clamped to it, so one
    // overlong tag fills a line instead of running past the edge, and its text is elided when
    // painted.
    const qreal room = qMax<qreal>(0, width - m_insets.left() - m_insets.right());
    for (const QString& tag : m_tags)
        section.itemSizes.append(QSizeF(qMin(room, fm.horizontalAdvance(tag) + 2 * kTagPadding), kTagHeight));
    section.inset = m_insets;
    section.lineSpacing = kSpacing;
    section.itemSpacing = kSpacing;
    // Only the frames of the one section are taken; value(0) gives an empty list when there are
    // none. Example: width 390 with 15-pixel side insets leaves 360, and a tag whose text advances
    // 40 is 64 wide.
    QList<QRectF> rects = KSCollectionFlowLayout::compute(
        { section }, QSizeF(width, 0), KSCollectionFlowLayout::Direction::Vertical)
                              .itemFrames.value(0);
    // Tags keep their spacing; they do not spread over the line as grid cells do.
    for (int i = 1; i < rects.size(); ++i)
        if (qFuzzyCompare(rects.at(i).top(), rects.at(i - 1).top()))
            rects[i].moveLeft(rects.at(i - 1).right() + kSpacing);
    return rects;
}

int KSTagView::heightForWidth(int width) const
{
    const QList<QRectF> rects = tagRectsForWidth(width);
    if (rects.isEmpty())
        return 0;
    // The last frame's bottom plus the bottom inset, rounded up. With no tags the view asks for no
    // height at all, not even its insets.
    return int(std::ceil(rects.last().bottom() + m_insets.bottom()));
}

QSize KSTagView::sizeHint() const
{
    // Before the widget has a width, 390 is used so the hint still carries a matching height.
    const int w = width() > 0 ? width() : 390;
    return { w, heightForWidth(w) };
}

void KSTagView::tapTag(int index)
{
    // An out-of-range index is ignored, so an index kept from before the tags changed does no
    // harm.
    if (index >= 0 && index < m_tags.size())
        emit tagTapped(index, m_tags.at(index));
}

void KSTagView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(m_font);
    const QList<QRectF> rects = tagRects();
    for (int i = 0; i < rects.size(); ++i) {
        // Inset by half a pixel so a 1-pixel border lands on whole pixels and stays inside the
        // frame.
        const QRectF r = rects.at(i).adjusted(0.5, 0.5, -0.5, -0.5);
        if (m_style == Style::Filled) {
            p.setPen(Qt::NoPen);
            p.setBrush(m_fill);
        } else {
            // Bordered tags outline in a darker shade of the fill color and leave the inside
            // clear.
            p.setPen(QPen(m_fill.darker(130), 1));
            p.setBrush(Qt::NoBrush);
        }
        p.drawRoundedRect(r, m_radius, m_radius);
        p.setPen(m_text);
        // Elided to the frame width less both paddings, plus one pixel of slack, so a tag clamped
        // to the room shows its text cut with an ellipsis.
        const QString text
            = QFontMetricsF(m_font).elidedText(m_tags.at(i), Qt::ElideRight, r.width() - 2 * kTagPadding + 1);
        p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text);
    }
}

void KSTagView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QList<QRectF> rects = tagRects();
    for (int i = 0; i < rects.size(); ++i)
        if (rects.at(i).contains(event->position())) {
            // The first frame that holds the release point is taken and the search stops.
            tapTag(i);
            return;
        }
}
