/*
 * Draws one ranking name in the rankings page's left list. setTitle writes the text and shows a
 * red rounded pill behind it only on the selected row, and layoutParts centres a 30-high pill in
 * the row with the label spread over it.
 */
#include "unlinked/ranking/VZRankTitleTableCell.h"

#include "screenbase/VZPlainLabel.h"

#include <QLabel>

const QColor VZRankTitleTableCell::backColour(0xDD, 0x53, 0x43);

VZRankTitleTableCell::VZRankTitleTableCell(QWidget* parent)
    : KSTableViewCell(Style::Default, parent)
{
    setSelectionStyle(SelectionStyle::None);
    setSeparatorHidden(true);
    textLabel()->hide();
    backView = new QWidget(contentView());
    backView->setAttribute(Qt::WA_StyledBackground);
    backView->setStyleSheet(QStringLiteral("background: %1; border-radius: 15px;").arg(backColour.name()));
    titleLab = VZPlainLabel(contentView(), 15, QStringLiteral("black"));
    titleLab->setAlignment(Qt::AlignCenter);
}

void VZRankTitleTableCell::setTitle(const QString& title, bool selected)
{
    titleLab->setText(title);
    titleLab->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                .arg(selected ? QStringLiteral("white") : QStringLiteral("black")));
    backView->setVisible(selected);
}

void VZRankTitleTableCell::layoutParts()
{
    KSTableViewCell::layoutParts();
    // Returns while the parts have not been made yet.
    if (!backView)
        return;
    const int w = width();
    const int h = height();
    // Example: in a 100 by 55 row this puts the pill at (8, 12), 84 wide and 30 high, with the
    // label filling the same width at full height.
    backView->setGeometry(8, (h - 30) / 2, qMax(0, w - 16), 30);
    titleLab->setGeometry(8, 0, qMax(0, w - 16), h);
    titleLab->raise();
}
