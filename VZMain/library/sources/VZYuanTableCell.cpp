#include "library/sources/VZYuanTableCell.h"

#include <QLabel>
#include <QPushButton>

namespace {

QPushButton* button(const QString& title, QWidget* parent)
{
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
    textLabel()->hide();
    m_title = new QLabel(contentView());
    m_title->setTextFormat(Qt::PlainText);
    QFont font = m_title->font();
    font.setPixelSize(15);
    m_title->setFont(font);
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_titleColour = m_title->palette().color(QPalette::WindowText);
    m_import = button(QStringLiteral("分享"), contentView());
    m_edit = button(QStringLiteral("编辑"), contentView());
    connect(m_import, &QPushButton::clicked, this, &VZYuanTableCell::importBtnClick);
    connect(m_edit, &QPushButton::clicked, this, &VZYuanTableCell::editBtnClick);
}

void VZYuanTableCell::setLeftOut(bool leftOut)
{
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, leftOut ? QColor(0x99, 0x99, 0x99) : m_titleColour);
    m_title->setPalette(palette);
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
    importBlock = nullptr;
    editBlock = nullptr;
}

void VZYuanTableCell::layoutParts()
{
    KSTableViewCell::layoutParts();
    const QRect area = contentView()->rect();
    const int h = area.height();
    m_edit->setGeometry(area.width() - 15 - 50, (h - 28) / 2, 50, 28);
    m_import->setGeometry(area.width() - 15 - 50 - 10 - 50, (h - 28) / 2, 50, 28);
    const int right = !m_import->isHidden() ? m_import->x() - 10 : area.width() - 15;
    m_title->setGeometry(15, 0, qMax(0, right - 15), h);
}
