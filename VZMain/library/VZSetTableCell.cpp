/*
 * A settings row cell that replaces the base text label with its own title, a right-hand label and
 * a check box drawn as a switch, all on the content view. The switch forwards each toggle to the
 * swtchChange callback, reuse clears that callback, and layoutParts places everything from the
 * right edge inward.
 */
#include "library/VZSetTableCell.h"

#include <QCheckBox>
#include <QLabel>

QLabel* VZSetTableCell::makeLabel(QWidget* parent, int pixelSize, const QColor& colour)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

VZSetTableCell::VZSetTableCell(QWidget* parent)
    : KSTableViewCell(KSTableViewCell::Style::Default, parent)
{
    // The base label is hidden because m_title takes its place.
    textLabel()->hide();
    m_title = makeLabel(contentView(), 15, QColor(0x33, 0x33, 0x33));
    m_right = makeLabel(contentView(), 14, QColor(0x99, 0x99, 0x99));
    m_right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_right->hide();
    m_switch = new QCheckBox(contentView());
    m_switch->setStyleSheet(
        QStringLiteral("QCheckBox::indicator { width: 51px; height: 31px; "
                       "image: url(:/images/switchOff.svg); }"
                       "QCheckBox::indicator:checked { image: url(:/images/switchOn.svg); }"));
    m_switch->hide();
    connect(m_switch, &QCheckBox::toggled, this, [this] {
        if (swtchChange)
            swtchChange(m_switch);
    });
}

void VZSetTableCell::prepareForReuse()
{
    KSTableViewCell::prepareForReuse();
    // Clearing the callback and the tag keeps a reused cell from writing the previous row's
    // setting.
    swtchChange = nullptr;
    m_switchTag = 0;
}

void VZSetTableCell::layoutParts()
{
    KSTableViewCell::layoutParts();
    const QRect area = contentView()->rect();
    const int accessory = accessoryType() == Accessory::None ? 0 : 20;
    const int right = area.width() - 15 - accessory;
    m_switch->setGeometry(right - 51, (area.height() - 31) / 2, 51, 31);
    m_right->setGeometry(right - 160, 0, 160, area.height());
    // Example: content width 375 with no accessory gives right 360 and a switch spanning 309 to
    // 360; while the switch shows, the title gets 302 - 15 = 287 pixels.
    const int titleRight = !m_switch->isHidden() ? right - 58 : (!m_right->isHidden() ? right - 164 : right);
    m_title->setGeometry(15, 0, qMax(0, titleRight - 15), area.height());
}
