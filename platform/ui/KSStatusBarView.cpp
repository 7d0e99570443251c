#include "KSStatusBarView.h"

#include <QPainter>

KSStatusBarView::KSStatusBarView(QWidget* parent)
    : QWidget(parent)
{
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
    const int baseline = height() - 14;
    QFont font = painter.font();
    font.setPixelSize(15);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(
        QRect(20, 0, 80, baseline + 4), Qt::AlignBottom | Qt::AlignHCenter, QStringLiteral("9:41"));
    // Battery: outline, charge and terminal.
    const QRectF body(width() - 48, baseline - 11, 25, 12);
    painter.setPen(QPen(colour, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(body, 3, 3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(body.adjusted(2, 2, -6, -2), 1.5, 1.5);
    painter.drawRect(QRectF(body.right() + 1.5, body.top() + 4, 1.5, 4));
}
