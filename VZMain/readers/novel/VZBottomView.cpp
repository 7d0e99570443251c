/*
 * Builds the reader's dark bottom bar of four buttons, each with its text under a white line
 * glyph, and turns each button's click into a call of the matching std::function callback when one
 * is set. The owner sets those callbacks and calls setNight to keep the third button's label and
 * icon in step with the reading mode. resizeEvent shares the width equally among the buttons.
 */
#include "readers/novel/VZBottomView.h"

#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace {

enum class Glyph { Menu, Source, Moon, Sun, Settings };

// Small line drawings for the four controls.
QIcon glyph(Glyph g)
{
    // Glyphs are drawn on a transparent 48 by 48 pixmap and shown at the 24-pixel icon size, so
    // every coordinate below is on a doubled grid.
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    switch (g) {
    case Glyph::Menu:
        for (int y : { 12, 24, 36 })
            p.drawLine(10, y, 38, y);
        break;
    case Glyph::Source:
        // Qt angles count sixteenths of a degree: the arc runs 300 degrees from 30, and the two
        // lines meet near its start at (36, 18) as an arrowhead.
        p.drawArc(QRectF(10, 10, 28, 28), 30 * 16, 300 * 16);
        p.drawLine(36, 8, 36, 18);
        p.drawLine(36, 18, 27, 18);
        break;
    case Glyph::Moon: {
        QPainterPath moon;
        moon.addEllipse(QRectF(10, 10, 28, 28));
        QPainterPath bite;
        bite.addEllipse(QRectF(19, 5, 26, 26));
        p.fillPath(moon.subtracted(bite), Qt::white);
        break;
    }
    case Glyph::Sun:
        p.drawEllipse(QRectF(16, 16, 16, 16));
        for (int a = 0; a < 360; a += 45) {
            // Eight rays, one every 45 degrees, run from radius 10 to 14 about the centre (24,
            // 24), clear of the radius-8 disc.
            QLineF ray = QLineF::fromPolar(14, a).translated(24, 24);
            ray.setP1(QLineF::fromPolar(10, a).translated(24, 24).p2());
            p.drawLine(ray);
        }
        break;
    case Glyph::Settings:
        p.drawEllipse(QRectF(12, 12, 24, 24));
        p.drawEllipse(QRectF(20, 20, 8, 8));
        break;
    }
    return QIcon(pm);
}

QToolButton* control(const QString& text, Glyph g, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setIcon(glyph(g));
    b->setIconSize(QSize(24, 24));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton { color: white; border: none; font-size: 12px; }"));
    return b;
}

}

VZBottomView::VZBottomView(QWidget* parent)
    : QWidget(parent)
    , m_menuBtn(control(QStringLiteral("目录"), Glyph::Menu, this))
    , m_collectBtn(control(QStringLiteral("换源"), Glyph::Source, this))
    , m_nightBtn(control(QStringLiteral("夜间"), Glyph::Moon, this))
    , m_setBtn(control(QStringLiteral("设置"), Glyph::Settings, this))
{
    // An unset callback is skipped, as calling an empty std::function throws.
    connect(m_menuBtn, &QToolButton::clicked, this, [this] {
        if (menuBlock)
            menuBlock();
    });
    connect(m_collectBtn, &QToolButton::clicked, this, [this] {
        if (collectBlock)
            collectBlock();
    });
    connect(m_nightBtn, &QToolButton::clicked, this, [this] {
        if (nightBlock)
            nightBlock();
    });
    connect(m_setBtn, &QToolButton::clicked, this, [this] {
        if (setBlock)
            setBlock();
    });
}

void VZBottomView::setNight(bool night)
{
    m_nightBtn->setText(night ? QStringLiteral("日间") : QStringLiteral("夜间"));
    m_nightBtn->setIcon(glyph(night ? Glyph::Sun : Glyph::Moon));
}

void VZBottomView::resizeEvent(QResizeEvent*)
{
    const QList<QToolButton*> buttons { m_menuBtn, m_collectBtn, m_nightBtn, m_setBtn };
    // At a width of 375 each button gets 93, and the 3 pixels left over by integer division stay
    // empty at the right.
    const int w = width() / int(buttons.size());
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setGeometry(i * w, 6, w, 56);
}

void VZBottomView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), QColor(30, 30, 32));
}
