/*
 * Paints a fixed clock reading and a battery icon in black or white on a transparent widget that
 * lets clicks through. setStyle picks the colour and repaints only when the style really changes.
 */
#include "KSStatusBarView.h"

#include <QPainter>

KSStatusBarView::KSStatusBarView(QWidget* parent)
    : QWidget(parent)
{
    // Mouse events pass through to whatever lies beneath the bar.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

void KSStatusBarView::setStyle(KSStatusBarStyle style)
{
    if (m_style == style)
        return;
    m_style = style;
    update();
}

QColor KSStatusBarView::contentColor() const
{
    return m_style == KSStatusBarStyle::LightContent ? QColor(Qt::white) : QColor(Qt::black);
}

void KSStatusBarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = contentColor();
    // A tall (notched) bar keeps its content in a band above its bottom; a short one centres it.
    const bool tall = height() >= 40;
    // A 47 px bar gives a band from y 13 to y 35; a 20 px bar uses its whole rect.
    const QRect band = tall ? QRect(0, height() - 34, width(), 22) : rect();
    QFont font = painter.font();
    font.setPixelSize(tall ? 15 : 12);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QRect(tall ? 20 : 8, band.top(), 80, band.height()),
        Qt::AlignVCenter | (tall ? Qt::AlignHCenter : Qt::AlignLeft), QStringLiteral("9:41"));
    // Battery: outline, charge and terminal.
    const QRectF body(width() - (tall ? 48 : 36), band.center().y() - 5.5, 25, 12);
    painter.setPen(QPen(colour, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(body, 3, 3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // The charge is the body inset by 2 px, and 6 px on the right, so it always looks full.
    painter.drawRoundedRect(body.adjusted(2, 2, -6, -2), 1.5, 1.5);
    // The terminal nub sits just right of the body.
    painter.drawRect(QRectF(body.right() + 1.5, body.top() + 4, 1.5, 4));
}
