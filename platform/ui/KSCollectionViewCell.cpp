/*
 * Implements the collection cell: its content view is made as a child and resized to fill the
 * cell, and selection or highlight changes repaint it, using the selected colour while either flag
 * is on.
 */
#include "KSCollectionViewCell.h"

#include <QPainter>

KSCollectionViewCell::KSCollectionViewCell(QWidget* parent)
    : KSCollectionReusableView(parent)
    , m_contentView(new QWidget(this))
{
}

void KSCollectionViewCell::setSelected(bool selected)
{
    // Returning on an unchanged value skips a needless repaint.
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void KSCollectionViewCell::setHighlighted(bool highlighted)
{
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    update();
}

void KSCollectionViewCell::setSelectedBackgroundColor(const QColor& colour)
{
    m_selectedColour = colour;
    update();
}

void KSCollectionViewCell::setBackgroundColor(const QColor& colour)
{
    m_background = colour;
    update();
}

void KSCollectionViewCell::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // A selected cell with no valid selected colour falls back to the plain background; if that is
    // also invalid, nothing is filled.
    const QColor fill
        = (m_selected || m_highlighted) && m_selectedColour.isValid() ? m_selectedColour : m_background;
    if (fill.isValid())
        p.fillRect(rect(), fill);
}

void KSCollectionViewCell::resizeEvent(QResizeEvent* event)
{
    KSCollectionReusableView::resizeEvent(event);
    // Keeps contentView covering the whole cell after each resize.
    m_contentView->setGeometry(rect());
}
