/*
 * Draws a row of titles in equal-width cells with a thin mark under the selection, and turns taps
 * into selection changes. There are two modes. Normally the QVariantAnimation slides the mark
 * between whole indices, while the titles switch colour and font outright. With swipe effects on,
 * setScrollPosition drives a fractional position, and both the mark and every title's weight
 * follow it, so colour and scale blend between neighbours. titleWeight is what titleColor,
 * titleScale and paintEvent read, and m_markPosition is where markRect places the mark.
 */
#include "KSSegmentTitleBar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace {
// Thickness of the mark in pixels; markRectAt also keeps the mark 4 pixels above the bottom edge.
const qreal kMarkHeight = 2;
}

KSSegmentTitleBar::KSSegmentTitleBar(QWidget* parent)
    : QWidget(parent)
    , m_animation(new QVariantAnimation(this))
{
    m_font = font();
    m_font.setPixelSize(15);
    m_selectedFont = m_font;
    m_selectedFont.setBold(true);
    m_animation->setDuration(250);
    // Each animation step only moves the mark and repaints; titles are untouched, so in normal
    // mode only the mark slides.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_markPosition = v.toReal();
        update();
    });
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}

void KSSegmentTitleBar::setTitles(const QStringList& titles)
{
    m_titles = titles;
    // The old selection is clamped into the new list. For example, index 4 with three titles
    // becomes 2. An empty list gives qMax(0, -1) = 0, so the index is 0 even with no titles.
    m_selected = qBound(0, m_selected, qMax(0, int(titles.size()) - 1));
    m_markPosition = m_selected;
    m_position = m_selected;
    update();
}

void KSSegmentTitleBar::setSelectedIndex(int index, bool animated)
{
    // Out-of-range indices and the current index are ignored, so no signal fires for them.
    if (index < 0 || index >= m_titles.size() || index == m_selected)
        return;
    m_selected = index;
    // Stopping first lets a new animated move start from wherever the mark is mid-flight, since
    // the start value is read from m_markPosition.
    m_animation->stop();
    if (m_swipe) {
        // The pages move the mark and the titles (setScrollPosition); a jump lands at once.
        if (!animated)
            m_markPosition = m_position = index;
    } else if (animated) {
        m_animation->setStartValue(m_markPosition);
        m_animation->setEndValue(qreal(index));
        m_animation->start();
    } else {
        m_markPosition = index;
    }
    update();
    // Emitted after the state changes, so a handler reading selectedIndex sees the new value; in
    // swipe mode with animated true nothing moves until setScrollPosition is called.
    emit selectedIndexChanged(index);
}

void KSSegmentTitleBar::setTitleColors(const QColor& normal, const QColor& selected)
{
    m_normal = normal;
    m_selectedColour = selected;
    update();
}

void KSSegmentTitleBar::setMarkColor(const QColor& colour)
{
    m_mark = colour;
    update();
}

void KSSegmentTitleBar::setMarkWidth(qreal width)
{
    m_markWidth = width;
    update();
}

void KSSegmentTitleBar::setTitleFont(const QFont& font)
{
    m_font = font;
    update();
}

void KSSegmentTitleBar::setSelectedTitleFont(const QFont& font)
{
    m_selectedFont = font;
    update();
}

void KSSegmentTitleBar::setSwipeEffects(bool enabled, qreal selectedScale)
{
    m_swipe = enabled;
    // Scales below 1 are raised to 1, so the selected title never shrinks.
    m_scale = qMax<qreal>(1.0, selectedScale);
    // Both positions are re-anchored at the selection, so switching mode does not keep an offset
    // left by the other mode.
    m_position = m_markPosition = m_selected;
    update();
}

void KSSegmentTitleBar::setScrollPosition(qreal position)
{
    // Ignored unless swipe effects are on; with no titles there is no range to clamp to.
    if (!m_swipe || m_titles.isEmpty())
        return;
    m_animation->stop();
    // Clamped to [0, count - 1]: with three titles, 2.7 becomes 2 and -0.3 becomes 0. The mark and
    // the title weights share this value.
    m_position = m_markPosition = qBound<qreal>(0, position, m_titles.size() - 1);
    update();
}

qreal KSSegmentTitleBar::titleWeight(int index) const
{
    if (!m_swipe)
        return index == m_selected ? 1.0 : 0.0;
    // Weight falls linearly with distance from the scroll position and reaches zero one page away.
    // Example: at position 1.25, title 1 weighs 0.75, title 2 weighs 0.25 and the others 0.
    return qMax<qreal>(0, 1 - qAbs(m_position - index));
}

QColor KSSegmentTitleBar::titleColor(int index) const
{
    const qreal t = titleWeight(index);
    // Each channel, alpha included, is blended linearly. With t = 0.25 between 0x33 and 0x42, the
    // result is 0x33 + 15 × 0.25 = 54.75, rounded to 55.
    auto mix = [t](int a, int b) { return int(qRound(a + (b - a) * t)); };
    return QColor(mix(m_normal.red(), m_selectedColour.red()),
        mix(m_normal.green(), m_selectedColour.green()), mix(m_normal.blue(), m_selectedColour.blue()),
        mix(m_normal.alpha(), m_selectedColour.alpha()));
}

qreal KSSegmentTitleBar::titleScale(int index) const
{
    // Scale runs from 1 at weight 0 to m_scale at weight 1, so m_scale 1.2 at weight 0.5 gives
    // 1.1.
    return 1 + (m_scale - 1) * titleWeight(index);
}

QRectF KSSegmentTitleBar::titleRect(int index) const
{
    if (m_titles.isEmpty())
        return {};
    // Cells divide the width as reals, so the last cell ends exactly at width().
    const qreal w = qreal(width()) / m_titles.size();
    return QRectF(index * w, 0, w, height());
}

QRectF KSSegmentTitleBar::markRectAt(qreal position) const
{
    if (m_titles.isEmpty())
        return {};
    const qreal w = qreal(width()) / m_titles.size();
    // An automatic mark is sized from the nearest title's text; qRound sends 1.5 to 2.
    const int index = qBound(0, qRound(position), int(m_titles.size()) - 1);
    qreal markW = m_markWidth;
    if (markW <= 0)
        markW = QFontMetricsF(m_selectedFont).horizontalAdvance(m_titles.at(index));
    // The mark is never wider than a cell.
    markW = qMin(markW, w);
    // The centre tracks the fractional position. Width 300 with three titles gives cells of 100,
    // so position 0.5 centres the mark at 100, the boundary of the first two cells.
    const qreal centre = (position + 0.5) * w;
    return QRectF(centre - markW / 2, height() - kMarkHeight - 4, markW, kMarkHeight);
}

QRectF KSSegmentTitleBar::markRect() const
{
    return markRectAt(m_markPosition);
}

void KSSegmentTitleBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < m_titles.size(); ++i) {
        const qreal weight = titleWeight(i);
        // The font switches at weight 0.5, so during a swipe the selected font passes to the next
        // title halfway across.
        p.setFont(weight >= 0.5 ? m_selectedFont : m_font);
        p.setPen(titleColor(i));
        const QRectF r = titleRect(i);
        const qreal scale = titleScale(i);
        p.save();
        // Translating to the cell centre before scaling makes the text grow about its centre
        // instead of the top-left corner.
        p.translate(r.center());
        p.scale(scale, scale);
        // drawText with a rectangle draws plain text.
        p.drawText(QRectF(-r.width() / 2, -r.height() / 2, r.width(), r.height()),
            Qt::AlignCenter | Qt::TextSingleLine, m_titles.at(i));
        p.restore();
    }
    if (!m_titles.isEmpty())
        p.fillRect(markRect(), m_mark);
}

void KSSegmentTitleBar::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a left-button release inside the widget counts, so a press dragged off the bar selects
    // nothing.
    if (event->button() != Qt::LeftButton || m_titles.isEmpty()
        || !rect().contains(event->position().toPoint()))
        return;
    // The cell is x divided by the cell width; the bound covers x equal to width().
    const int index = qBound(
        0, int(event->position().x() / (qreal(width()) / m_titles.size())), int(m_titles.size()) - 1);
    // titleTapped fires even for the already selected title, which setSelectedIndex then ignores
    // without emitting.
    emit titleTapped(index);
    setSelectedIndex(index, true);
}
