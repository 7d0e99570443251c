/*
 * Builds the video page's header from its designer form, copies the form's widgets into public
 * pointers, styles the buttons and introduction, and paints the line button's corner badge. Each
 * button's click goes to a method that calls the matching block only when one is set, so a button
 * whose block the owner never assigns does nothing. setVzlist_Model keeps the model and shows its
 * introduction.
 */
#include "readers/video/VZPlayVideoHeadView.h"

#include "ui/KSInterfaceFile.h"

#include "ui_VZPlayVideoHeadView.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// The line button's corner badge: a small red corner with a white arrow.
QPixmap badgePixmap()
{
    // 28 by 28 pixels at ratio 2 draws as 14 by 14 logical units, the space the path coordinates
    // use; the triangle fills the lower right half and the two strokes meet at (10.5, 12) as a
    // downward chevron.
    QPixmap pixmap(28, 28);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath corner;
    corner.moveTo(0, 14);
    corner.lineTo(14, 14);
    corner.lineTo(14, 0);
    corner.closeSubpath();
    painter.fillPath(corner, QColor(0xDD, 0x53, 0x43));
    painter.setPen(QPen(Qt::white, 1.4));
    painter.drawLine(QPointF(8, 10), QPointF(10.5, 12));
    painter.drawLine(QPointF(10.5, 12), QPointF(13, 10));
    return pixmap;
}

} // namespace

VZPlayVideoHeadView::VZPlayVideoHeadView(QWidget* parent)
    : QWidget(parent)
    , ui(KSInterfaceFile::setUp<Ui::VZPlayVideoHeadView>(this))
{
    introTextView = ui->introTextView;
    collectBtn = ui->collectBtn;
    lookBtn = ui->lookBtn;
    xianluBtn = ui->xianluBtn;
    xianlujiaoImg = ui->xianlujiaoImg;

    // The share and favourite buttons share one style; the line button gets its own filled style
    // below.
    const QString plain = QStringLiteral(
        "QPushButton { border: 1px solid #DDDDDD; border-radius: 5px; background: #F2F2F2; color: #333333;"
        " padding: 0 10px; } QPushButton:disabled { color: #AAAAAA; }");
    collectBtn->setStyleSheet(plain);
    lookBtn->setStyleSheet(plain);
    xianluBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 5px; background: "
                                            "#DD5343; color: white; padding: 0 10px; }"));
    xianlujiaoImg->setPixmap(badgePixmap());
    introTextView->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: transparent; color: #555555; }"));
    // The introduction never takes keyboard focus, so clicking it leaves focus where it was.
    introTextView->setFocusPolicy(Qt::NoFocus);

    connect(collectBtn, &QPushButton::clicked, this, &VZPlayVideoHeadView::collectClick);
    connect(lookBtn, &QPushButton::clicked, this, &VZPlayVideoHeadView::lookClick);
    connect(xianluBtn, &QPushButton::clicked, this, &VZPlayVideoHeadView::xianluBtnClick);
}

void VZPlayVideoHeadView::setVzlist_Model(const VZListModelPtr& model)
{
    m_model = model;
    // A null model clears the text instead of being dereferenced.
    introTextView->setPlainText(model ? model->vzcomic_Intro : QString());
}

void VZPlayVideoHeadView::collectClick()
{
    // With no block set the click is dropped.
    if (collectClickBlock)
        collectClickBlock();
}

void VZPlayVideoHeadView::lookClick()
{
    if (lookClickBlock)
        lookClickBlock();
}

void VZPlayVideoHeadView::xianluBtnClick()
{
    if (xianluClickBlock)
        xianluClickBlock();
}
