/*
 * Builds the single row type the source editor pages use: a title label on the left, and a
 * right-aligned value label and frameless text field sharing the same area. The owning page shows
 * one of the two and hides the other. When the field finishes editing, the cell emits
 * textEditingEnded with its current tag, so the page's handler knows which record field the text
 * belongs to. Each cell also observes resignTextFiledNoti and drops its field's focus when any
 * page posts it, which ends the edit and fires the signal.
 */
#include "library/sources/VZSetYuanTableCell.h"

#include "app/KSNotificationCenter.h"
#include "library/VZSetTableCell.h"

#include <QLabel>
#include <QLineEdit>

VZSetYuanTableCell::VZSetYuanTableCell(QWidget* parent)
    : KSTableViewCell(KSTableViewCell::Style::Default, parent)
{
    textLabel()->hide();
    setSelectionStyle(SelectionStyle::None);
    m_title = VZSetTableCell::makeLabel(contentView(), 15, QColor(0x33, 0x33, 0x33));
    m_sub = VZSetTableCell::makeLabel(contentView(), 14, QColor(0x99, 0x99, 0x99));
    m_sub->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_input = new QLineEdit(contentView());
    m_input->setFrame(false);
    m_input->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont font = m_input->font();
    font.setPixelSize(14);
    m_input->setFont(font);
    m_input->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: black; }"));
    // m_tag is read when the signal fires, not when it is connected, so a reused cell reports
    // whatever tag its page set last.
    connect(m_input, &QLineEdit::editingFinished, this,
        [this] { emit textEditingEnded(m_tag, m_input->text()); });
    KSNotificationCenter::defaultCenter().addObserver(
        this, resignTextFiledNoti, [this](const KSNotification&) { resignText(); });
}

VZSetYuanTableCell::~VZSetYuanTableCell()
{
    KSNotificationCenter::defaultCenter().removeObserver(this);
}

void VZSetYuanTableCell::resignText()
{
    if (m_input->hasFocus())
        m_input->clearFocus();
}

void VZSetYuanTableCell::layoutParts()
{
    KSTableViewCell::layoutParts();
    const QRect area = contentView()->rect();
    // For example, a 375-wide content view with a disclosure indicator gives right = 375 − 15 − 20
    // = 340, so the field and the label span x 120 to 340 (width 220); qMax keeps the width at 0
    // on very narrow views.
    const int right = area.width() - 15 - (accessoryType() == Accessory::None ? 0 : 20);
    m_title->setGeometry(15, 0, 100, area.height());
    m_input->setGeometry(120, 0, qMax(0, right - 120), area.height());
    m_sub->setGeometry(120, 0, qMax(0, right - 120), area.height());
}
