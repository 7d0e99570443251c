/*
 * Builds a result row from a cover, three text lines, a kind tag and a hidden current-source mark,
 * and places them by hand in layoutParts. setVzlist_Model fills the labels from a list record and
 * lays out again, because the tag's width follows its text. prepareForReuse empties the cover and
 * drops the record so that a reused row starts blank.
 */
#include "browse/search/VZSearchListTableCell.h"

#include "net/KSImageView.h"
#include "screenbase/VZPlainLabel.h"

#include <QLabel>
#include <QUrl>

VZSearchListTableCell::VZSearchListTableCell(QWidget* parent)
    : KSTableViewCell(Style::Default, parent)
{
    QWidget* content = contentView();
    imgView = new KSImageView(content);
    imgView->setContentMode(KSImageView::ContentMode::AspectFill);
    // With these texts empty, the cover shows no words, only the grey fill set below.
    imgView->setPlaceholderText(QString());
    imgView->setFailedText(QString());
    imgView->setProgressFormat(QString());
    // Without auto-fill the palette's Window colour is not painted.
    imgView->setAutoFillBackground(true);
    QPalette pal = imgView->palette();
    pal.setColor(QPalette::Window, QColor(0xEE, 0xEE, 0xEE));
    imgView->setPalette(pal);
    lblName = VZPlainLabel(content, 16, QStringLiteral("#222222"), true);
    lblState = VZPlainLabel(content, 13, QStringLiteral("#666666"));
    lblAutor = VZPlainLabel(content, 13, QStringLiteral("#888888"));
    lblAutor->setWordWrap(true);
    lblAutor->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblType = VZPlainLabel(content, 12, QStringLiteral("white"));
    lblCurrentYuan = VZPlainLabel(content, 12, QStringLiteral("white"));
    lblCurrentYuan->setText(QStringLiteral(" 当前源 "));
    lblCurrentYuan->setAutoFillBackground(true);
    QPalette mark = lblCurrentYuan->palette();
    mark.setColor(QPalette::Window, QColor(0xDD, 0x53, 0x43));
    lblCurrentYuan->setPalette(mark);
    // Corner radius 5, clipped.
    lblCurrentYuan->setStyleSheet(
        QStringLiteral("color: white; background: #DD5343; border-radius: 5px; padding: 0 4px;"));
    // Hidden by default; nothing in this cell shows it.
    lblCurrentYuan->hide();
    // The base cell's own text label is replaced by the labels above.
    textLabel()->hide();
}

void VZSearchListTableCell::setVzlist_Model(const VZListModelPtr& model)
{
    m_model = model;
    // A null model clears every label instead of leaving the previous record's text.
    lblName->setText(model ? model->vzcomic_Name : QString());
    lblState->setText(model ? model->vzcomic_Update : QString());
    lblAutor->setText(model ? model->vzcomic_Intro : QString());
    // The spaces pad the name inside its coloured tag.
    lblType->setText(model ? QStringLiteral(" %1 ").arg(model->vzconfigName) : QString());
    // Video titles carry a red tag, the others a blue one.
    lblType->setStyleSheet(
        QStringLiteral("color: white; background: %1;")
            .arg(model && model->type == 1 ? QStringLiteral("#DD5343") : QStringLiteral("#429DD2")));
    // An empty address clears the cover rather than loading a blank URL; tolerant mode accepts
    // addresses with unencoded characters.
    if (model && !model->vzcomic_Img.isEmpty())
        imgView->setImageUrl(QUrl::fromEncoded(model->vzcomic_Img.toUtf8(), QUrl::TolerantMode));
    else
        imgView->clear();
    // The tag's size hint changed with its text, so the parts are placed again.
    layoutParts();
}

void VZSearchListTableCell::prepareForReuse()
{
    KSTableViewCell::prepareForReuse();
    // Cleared so that a reused row does not show the previous title's cover.
    imgView->clear();
    m_model.reset();
}

void VZSearchListTableCell::layoutParts()
{
    KSTableViewCell::layoutParts();
    // Nothing to place until the constructor has made the parts.
    if (!imgView)
        return;
    const int w = width();
    const int h = height();
    // A 120-high row gives a cover 100 high and 75 wide (3:4), so the text starts at x = 15 + 75 +
    // 12 = 102.
    const int coverHeight = h - 20;
    const int coverWidth = coverHeight * 3 / 4;
    imgView->setGeometry(15, 10, coverWidth, coverHeight);
    const int x = 15 + coverWidth + 12;
    // Kept at zero or more on rows too narrow for text.
    const int textWidth = qMax(0, w - x - 15);
    lblName->setGeometry(x, 12, textWidth, 22);
    lblState->setGeometry(x, 38, textWidth, 18);
    lblAutor->setGeometry(x, 60, textWidth, 36);
    const int typeWidth = lblType->sizeHint().width();
    // Tag 20 high, ending 10 above the row's bottom.
    lblType->setGeometry(x, h - 30, typeWidth, 20);
    // Right-aligned 15 from the edge, on the name's line.
    lblCurrentYuan->setGeometry(
        w - 15 - lblCurrentYuan->sizeHint().width(), 12, lblCurrentYuan->sizeHint().width(), 20);
}
