#include "browse/category/VZClassListCollectionCell.h"

#include <QLabel>

VZClassListCollectionCell::VZClassListCollectionCell(QWidget* parent)
    : KSCollectionViewCell(parent)
{
    nameLab = new QLabel(contentView());
    nameLab->setTextFormat(Qt::PlainText);
    nameLab->setAlignment(Qt::AlignCenter);
    QFont font = nameLab->font();
    font.setPixelSize(14);
    nameLab->setFont(font);
    setTextColor(Qt::black);
}

void VZClassListCollectionCell::setItem(const VZClassItemPtr& item)
{
    m_item = item;
    nameLab->setText(item ? item->vzname_Str : QString());
}

void VZClassListCollectionCell::setTextColor(const QColor& colour)
{
    nameLab->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name()));
}

void VZClassListCollectionCell::resizeEvent(QResizeEvent* event)
{
    KSCollectionViewCell::resizeEvent(event);
    nameLab->setGeometry(2, 0, width() - 4, height());
}
