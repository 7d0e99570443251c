/*
 * Draws one title in a day list. setListModel copies the name and update text into labels on a
 * translucent dark band and loads the cover into an aspect-filling image view. prepareForReuse
 * clears both, so a recycled row does not show its last cover.
 */
#include "unlinked/update/VZUpdateChildTableCell.h"

#include "net/KSImageView.h"
#include "screenbase/VZPlainLabel.h"

#include <QLabel>
#include <QUrl>

VZUpdateChildTableCell::VZUpdateChildTableCell(QWidget* parent)
    : KSTableViewCell(Style::Default, parent)
{
    setSelectionStyle(SelectionStyle::None);
    setSeparatorHidden(true);
    textLabel()->hide();
    QWidget* content = contentView();
    backImg = new KSImageView(content);
    backImg->setContentMode(KSImageView::ContentMode::AspectFill);
    backImg->setPlaceholderText(QString());
    backImg->setFailedText(QString());
    backImg->setProgressFormat(QString());
    backImg->setAutoFillBackground(true);
    QPalette pal = backImg->palette();
    pal.setColor(QPalette::Window, QColor(0xE6, 0xE6, 0xE6));
    backImg->setPalette(pal);
    m_band = new QWidget(content);
    m_band->setAttribute(Qt::WA_StyledBackground);
    m_band->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 130);"));
    titleLab = VZPlainLabel(m_band, 17, QStringLiteral("white"), true);
    subLab = VZPlainLabel(m_band, 13, QStringLiteral("#EEEEEE"));
}

void VZUpdateChildTableCell::setListModel(const VZListModelPtr& model)
{
    m_model = model;
    titleLab->setText(model ? model->vzcomic_Name : QString());
    subLab->setText(model ? model->vzcomic_Update : QString());
    // A null model or an empty cover address clears the image instead of loading one.
    if (model && !model->vzcomic_Img.isEmpty())
        backImg->setImageUrl(QUrl::fromEncoded(model->vzcomic_Img.toUtf8(), QUrl::TolerantMode));
    else
        backImg->clear();
    layoutParts();
}

void VZUpdateChildTableCell::prepareForReuse()
{
    KSTableViewCell::prepareForReuse();
    backImg->clear();
    m_model.reset();
}

void VZUpdateChildTableCell::layoutParts()
{
    KSTableViewCell::layoutParts();
    if (!backImg)
        return;
    // Example: a 375-wide screen gives rowHeight 230, so the cover is 355 by 218 at (10, 6) and
    // the 56-high band starts at y 168. The labels use band coordinates and end at y 50.
    const int w = width() - 20;
    const int h = height() - 12;
    backImg->setGeometry(10, 6, w, h);
    const int band = 56;
    m_band->setGeometry(10, 6 + h - band, w, band);
    titleLab->setGeometry(12, 7, w - 24, 24);
    subLab->setGeometry(12, 32, w - 24, 18);
}
