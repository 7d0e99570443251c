/*
 * Builds an episode tile whose centred plain-text label fills the content view, colours it by
 * whether the episode is current, and refits the label's font whenever the name or the size
 * changes. setName stores the name that fitFont measures, so both setName and resizeEvent end by
 * calling fitFont.
 */
#include "readers/video/VZVideoCell.h"

#include <QFontMetrics>
#include <QLabel>

namespace {
constexpr int kFontPixels = 14;
constexpr int kSmallestFontPixels = 8;
} // namespace

VZVideoCell::VZVideoCell(QWidget* parent)
    : KSCollectionViewCell(parent)
{
    // The label is a child of contentView(), so its geometry comes from resizeEvent and not from
    // the cell itself.
    nameLab = new QLabel(contentView());
    nameLab->setTextFormat(Qt::PlainText);
    nameLab->setAlignment(Qt::AlignCenter);
    setSelectedBackgroundColor(QColor(0xF2, 0xF2, 0xF2));
    // A new cell goes through the same styling as any later name, so it starts with the
    // non-current colour and an empty text.
    setName(QString(), false);
}

void VZVideoCell::setName(const QString& name, bool current)
{
    m_name = name;
    m_current = current;
    nameLab->setText(name);
    nameLab->setStyleSheet(QStringLiteral("QLabel { background: #F2F2F2; border-radius: 5px; color: %1; }")
                               .arg(current ? QStringLiteral("#DD5343") : QStringLiteral("#333333")));
    fitFont();
}

void VZVideoCell::resizeEvent(QResizeEvent* event)
{
    KSCollectionViewCell::resizeEvent(event);
    nameLab->setGeometry(contentView()->rect());
    fitFont();
}

// The name shrinks its font until it fits the tile's width.
void VZVideoCell::fitFont()
{
    QFont font = nameLab->font();
    // The margin is 6 px. For example, a 100 px content view gives a room of 94. A collapsed view
    // gives 0, and the loop then reaches the smallest size.
    const int room = qMax(0, contentView()->width() - 6);
    int pixels = kFontPixels;
    // Sizes 14 down to 9 are measured. If none fits, the loop ends at 8, and that size is applied
    // without being measured.
    for (; pixels > kSmallestFontPixels; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).horizontalAdvance(m_name) <= room)
            break;
    }
    font.setPixelSize(pixels);
    nameLab->setFont(font);
}
