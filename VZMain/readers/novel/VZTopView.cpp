/*
 * Draws the reader's top bar: a title label between back and share buttons, on a dark fill. The
 * buttons' clicks are forwarded to the optional backBlock and shareBlock callbacks. resizeEvent
 * lays the three children out in a 44-pixel row along the bar's bottom.
 */
#include "readers/novel/VZTopView.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace {

QPushButton* barButton(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; font-size: 15px; }"));
    return b;
}

}

VZTopView::VZTopView(QWidget* parent)
    : QWidget(parent)
    , m_titleLab(new QLabel(this))
    , m_backBtn(barButton(QStringLiteral("〈 返回"), this))
    , m_shareBtn(barButton(QStringLiteral("分享"), this))
{
    m_titleLab->setTextFormat(Qt::PlainText);
    m_titleLab->setAlignment(Qt::AlignCenter);
    m_titleLab->setStyleSheet(QStringLiteral("color: white; font-size: 17px; font-weight: bold;"));
    connect(m_backBtn, &QPushButton::clicked, this, &VZTopView::backClick);
    connect(m_shareBtn, &QPushButton::clicked, this, &VZTopView::shareClick);
}

void VZTopView::backClick()
{
    // An unset block makes the click do nothing.
    if (backBlock)
        backBlock();
}

void VZTopView::shareClick()
{
    if (shareBlock)
        shareBlock();
}

void VZTopView::resizeEvent(QResizeEvent*)
{
    // The row sits at the bottom, and any extra height stays empty above it. At width 390 the back
    // button spans 8 to 78, the title 80 to 310 and the share button 322 to 382.
    const int rowTop = height() - 44;
    m_backBtn->setGeometry(8, rowTop, 70, 44);
    m_shareBtn->setGeometry(width() - 68, rowTop, 60, 44);
    m_titleLab->setGeometry(80, rowTop, width() - 160, 44);
}

void VZTopView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), QColor(30, 30, 32));
}
