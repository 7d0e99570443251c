/*
 * Builds a chapter row from a plain-text name label and a bordered "原网" button whose click runs
 * netClickBlock; both are placed by hand on each layout pass.
 */
#include "screenbase/VZChapterListTableCell.h"

#include <QLabel>
#include <QPushButton>

VZChapterListTableCell::VZChapterListTableCell(QWidget* parent)
    : KSTableViewCell(Style::Default, parent)
{
    setSelectionStyle(SelectionStyle::None);
    // The base cell's own text label stays hidden so it does not draw under the name label.
    textLabel()->hide();
    chapterNameLab = new QLabel(contentView());
    chapterNameLab->setTextFormat(Qt::PlainText);
    QFont font = chapterNameLab->font();
    font.setPixelSize(15);
    chapterNameLab->setFont(font);
    netReadBtn = new QPushButton(QStringLiteral("原网"), contentView());
    netReadBtn->setCursor(Qt::PointingHandCursor);
    netReadBtn->setStyleSheet(QStringLiteral("QPushButton { color: #429DD2; border: 1px solid #429DD2;"
                                             " border-radius: 4px; background: white; font-size: 12px; }"));
    connect(netReadBtn, &QPushButton::clicked, this, [this] { netReadClick(); });
    setSeparatorInset(20);
}

void VZChapterListTableCell::netReadClick()
{
    if (netClickBlock)
        netClickBlock();
}

void VZChapterListTableCell::prepareForReuse()
{
    KSTableViewCell::prepareForReuse();
    // Cleared so a reused row never runs the previous chapter's action.
    netClickBlock = nullptr;
}

void VZChapterListTableCell::layoutParts()
{
    KSTableViewCell::layoutParts();
    // Nothing to place until the constructor has made the labels.
    if (!chapterNameLab)
        return;
    const int buttonWidth = 48;
    // At width 375 and height 44: the name sits at x 20, 277 wide and full height; the button at x
    // 312, y 9, 48 by 26.
    chapterNameLab->setGeometry(20, 0, width() - 20 - buttonWidth - 30, height());
    netReadBtn->setGeometry(width() - buttonWidth - 15, (height() - 26) / 2, buttonWidth, 26);
}
