#include "library/downloads/VZHaveDownTableVCell.h"

#include <QLabel>
#include <QPushButton>

VZHaveDownTableVCell::VZHaveDownTableVCell(QWidget* parent)
    : KSTableViewCell(Style::Default, parent)
{
    setSelectionStyle(SelectionStyle::None);
    nameLab = new QLabel(this);
    nameLab->setTextFormat(Qt::PlainText);
    delBtn = new QPushButton(QStringLiteral("删除"), this);
    delBtn->setFlat(true);
    delBtn->setStyleSheet(QStringLiteral("QPushButton { color: #999999; border: none; }"));
    connect(delBtn, &QPushButton::clicked, this, &VZHaveDownTableVCell::delBtnClick);
}

void VZHaveDownTableVCell::setChapter(const QString& name, bool current)
{
    nameLab->setText(name);
    nameLab->setStyleSheet(current ? QStringLiteral("color: #DD5343;") : QStringLiteral("color: black;"));
}

void VZHaveDownTableVCell::delBtnClick()
{
    if (delClick)
        delClick();
}

void VZHaveDownTableVCell::prepareForReuse()
{
    KSTableViewCell::prepareForReuse();
    delClick = nullptr;
}

void VZHaveDownTableVCell::layoutParts()
{
    KSTableViewCell::layoutParts();
    if (!nameLab)
        return;
    nameLab->setGeometry(15, 0, width() - 15 - 70, height());
    delBtn->setGeometry(width() - 65, (height() - 30) / 2, 55, 30);
}
