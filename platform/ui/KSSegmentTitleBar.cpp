#include "KSSegmentTitleBar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace {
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
    m_selected = qBound(0, m_selected, qMax(0, int(titles.size()) - 1));
    m_markPosition = m_selected;
    update();
}

void KSSegmentTitleBar::setSelectedIndex(int index, bool animated)
{
    if (index < 0 || index >= m_titles.size() || index == m_selected)
        return;
    m_selected = index;
    m_animation->stop();
    if (animated) {
        m_animation->setStartValue(m_markPosition);
        m_animation->setEndValue(qreal(index));
        m_animation->start();
    } else {
        m_markPosition = index;
    }
    update();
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

QRectF KSSegmentTitleBar::titleRect(int index) const
{
    if (m_titles.isEmpty())
        return {};
    const qreal w = qreal(width()) / m_titles.size();
    return QRectF(index * w, 0, w, height());
}

QRectF KSSegmentTitleBar::markRectAt(qreal position) const
{
    if (m_titles.isEmpty())
        return {};
    const qreal w = qreal(width()) / m_titles.size();
    const int index = qBound(0, qRound(position), int(m_titles.size()) - 1);
    qreal markW = m_markWidth;
    if (markW <= 0)
        markW = QFontMetricsF(m_selectedFont).horizontalAdvance(m_titles.at(index));
    markW = qMin(markW, w);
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
        const bool selected = i == m_selected;
        p.setFont(selected ? m_selectedFont : m_font);
        p.setPen(selected ? m_selectedColour : m_normal);
        // drawText with a rectangle draws plain text.
        p.drawText(titleRect(i), Qt::AlignCenter | Qt::TextSingleLine, m_titles.at(i));
    }
    if (!m_titles.isEmpty())
        p.fillRect(markRect(), m_mark);
}

void KSSegmentTitleBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_titles.isEmpty()
        || !rect().contains(event->position().toPoint()))
        return;
    const int index = qBound(
        0, int(event->position().x() / (qreal(width()) / m_titles.size())), int(m_titles.size()) - 1);
    emit titleTapped(index);
    setSelectedIndex(index, true);
}
