/*
 * Draws a title's header: a cover image on the left with the name, author and update text beside
 * it, over a diagonal blue gradient. The setter fills the cover and the three labels from the list
 * model. It loads the cover with the source's image headers when vzSconfig is set. resizeEvent
 * sizes the cover from the view's height, and the labels take the remaining width.
 */
#include "browse/detail/VZHeaderView.h"

#include "browse/detail/VZDetailMerge.h"
#include "engine/VZImageRequest.h"
#include "net/KSImageView.h"
#include "screenbase/VZPlainLabel.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QUrl>

VZHeaderView::VZHeaderView(QWidget* parent)
    : QWidget(parent)
{
    backImgView = new KSImageView(this);
    backImgView->setContentMode(KSImageView::ContentMode::AspectFill);
    // The placeholder, failure and progress texts are emptied, so the view shows only its grey
    // background until the cover arrives.
    backImgView->setPlaceholderText(QString());
    backImgView->setFailedText(QString());
    backImgView->setProgressFormat(QString());
    backImgView->setAutoFillBackground(true);
    QPalette pal = backImgView->palette();
    pal.setColor(QPalette::Window, QColor(0xDD, 0xDD, 0xDD));
    backImgView->setPalette(pal);
    vzcomic_NameLab = VZPlainLabel(this, 19, QStringLiteral("white"), true);
    vzcomic_NameLab->setWordWrap(true);
    vzcomic_NameLab->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    vzcomic_AuthorLab = VZPlainLabel(this, 14, QStringLiteral("#F0F0F0"));
    updateTimeLab = VZPlainLabel(this, 14, QStringLiteral("#F0F0F0"));
}

void VZHeaderView::setVzlist_Model(const VZListModelPtr& model)
{
    m_model = model;
    if (!model)
        return;
    // An empty address clears the cover. An unchanged address is not requested again, so repeated
    // calls after each fetch keep the image already loaded.
    if (model->vzcomic_Img.isEmpty())
        backImgView->clear();
    else if (backImgView->imageUrl() != QUrl::fromEncoded(model->vzcomic_Img.toUtf8(), QUrl::TolerantMode))
        backImgView->setImageUrl(QUrl::fromEncoded(model->vzcomic_Img.toUtf8(), QUrl::TolerantMode),
            vzSconfig ? VZImageRequest::imageHeaders(*vzSconfig, nullptr) : VZRequestHeaders());
    vzcomic_NameLab->setText(model->vzcomic_Name);
    vzcomic_AuthorLab->setText(model->vzcomic_Author);
    updateTimeLab->setText(VZDetailMerge::updateText(*model));
}

void VZHeaderView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The cover is 3:4 with a 20-pixel margin. For example, a height of 190 gives a 150 by 112
    // cover (150 * 3 / 4 truncates 112.5), and the labels then start at x = 150 with a width of
    // width() - 170.
    const int coverHeight = height() - 40;
    const int coverWidth = coverHeight * 3 / 4;
    backImgView->setGeometry(20, 20, coverWidth, coverHeight);
    const int x = 20 + coverWidth + 18;
    const int w = width() - x - 20;
    vzcomic_NameLab->setGeometry(x, 28, w, 52);
    vzcomic_AuthorLab->setGeometry(x, 92, w, 20);
    updateTimeLab->setGeometry(x, 120, w, 20);
}

void VZHeaderView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QLinearGradient gradient(0, 0, width(), height());
    gradient.setColorAt(0, QColor(0x42, 0x9D, 0xD2));
    gradient.setColorAt(1, QColor(0x2E, 0x6F, 0x9E));
    painter.fillRect(rect(), gradient);
}
