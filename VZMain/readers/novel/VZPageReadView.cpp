/*
 * Holds one page's styled text and paints it over whatever lies beneath it, letting every click
 * pass through to the widgets under it. setContent and clearContent each schedule a repaint.
 */
#include "readers/novel/VZPageReadView.h"

#include <QPainter>

VZPageReadView::VZPageReadView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VZPageReadView::setContent(const VZAttributedText& content)
{
    m_content = content;
    m_hasContent = true;
    update();
}

void VZPageReadView::clearContent()
{
    m_content = {};
    m_hasContent = false;
    update();
}

void VZPageReadView::paintEvent(QPaintEvent*)
{
    if (!m_hasContent || m_content.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    VZTextFlow::draw(&painter, m_content, QRectF(rect()));
}
