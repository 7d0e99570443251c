/*
 * Builds a source row from a truncating name label and two buttons placed by hand at the right
 * edge. The buttons call the row's importBlock and editBlock; the owner sets these for each row,
 * and prepareForReuse clears them.
 */
#include "library/sources/VZYuanTableCell.h"

#include "ui/KSTruncatingLabel.h"

#include <QPushButton>

namespace {

QPushButton* button(const QString& title, QWidget* parent)
{
    // Every button gets this look and a hand cursor; its parent is the cell's content view, which
    // owns it.
    auto* button = new QPushButton(title, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: #429DD2; background: white; border: 1px solid "
                                         "#429DD2; border-radius: 4px; font-size: 13px; }"));
    return button;
}

} // namespace

VZYuanTableCell::VZYuanTableCell(QWidget* parent)
    : KSTableViewCell(KSTableViewCell::Style::Default, parent)
{
    // The base cell's own label is hidden; m_title shows the name instead.
    textLabel()->hide();
    // A name longer than its room ends in "…" rather than in half a character.
    m_title = new KSTruncatingLabel(contentView());
    QFont font = m_title->font();
    font.setPixelSize(15);
    m_title->setFont(font);
    // Clicks on the name pass through to the cell, so tapping the name still reaches the row.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_import = button(QStringLiteral("分享"), contentView());
    m_edit = button(QStringLiteral("编辑"), contentView());
    connect(m_import, &QPushButton::clicked, this, &VZYuanTableCell::importBtnClick);
    connect(m_edit, &QPushButton::clicked, this, &VZYuanTableCell::editBtnClick);
}

void VZYuanTableCell::setLeftOut(bool leftOut)
{
    // A colour in the label's palette was drawn black.
    m_title->setStyleSheet(leftOut ? QStringLiteral("color: #999999;") : QString());
}

void VZYuanTableCell::showButtons(bool shown)
{
    m_import->setVisible(shown);
    m_edit->setVisible(shown);
    // A reused row keeps its size, so nothing else lays it out again.
    layoutParts();
}

void VZYuanTableCell::importBtnClick()
{
    if (importBlock)
        importBlock();
}

void VZYuanTableCell::editBtnClick()
{
    if (editBlock)
        editBlock();
}

void VZYuanTableCell::prepareForReuse()
{
    KSTableViewCell::prepareForReuse();
    // Cleared so that a reused cell cannot call back into the row it showed before.
    importBlock = nullptr;
    editBlock = nullptr;
}

void VZYuanTableCell::layoutParts()
{
    KSTableViewCell::layoutParts();
    const QRect area = contentView()->rect();
    const int h = area.height();
    // Both buttons are 50 by 28 and centred vertically, 15 from the right edge and 10 apart. In a
    // row 390 wide and 50 high, the edit button sits at x 325, the share button at x 265, and both
    // at y 11.
    m_edit->setGeometry(area.width() - 15 - 50, (h - 28) / 2, 50, 28);
    m_import->setGeometry(area.width() - 15 - 50 - 10 - 50, (h - 28) / 2, 50, 28);
    // With buttons shown, the name ends 10 before the share button, which gives a width of 240 in
    // that row. Otherwise it runs to 15 from the edge, a width of 360. Hidden buttons keep their
    // geometry.
    const int right = !m_import->isHidden() ? m_import->x() - 10 : area.width() - 15;
    m_title->setGeometry(15, 0, qMax(0, right - 15), h);
}
