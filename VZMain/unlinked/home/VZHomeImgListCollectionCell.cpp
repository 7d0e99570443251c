/*
 * Shows a title's cover in the home grid, or a blank place for null, with the source tag hidden;
 * imgView is the inherited coverImg.
 */
#include "unlinked/home/VZHomeImgListCollectionCell.h"

#include "net/KSImageView.h"

#include <QLabel>

VZHomeImgListCollectionCell::VZHomeImgListCollectionCell(QWidget* parent)
    : VZImgListCollectionCell(parent)
{
    imgView = coverImg;
}

void VZHomeImgListCollectionCell::showTitle(const VZListModelPtr& title)
{
    // A null title loads an empty cover address.
    loadCover(title ? title->vzcomic_Img : QString());
    setVzlist_Model(title);
    // An empty place shows no grey cover either.
    coverImg->setAutoFillBackground(bool(title));
    lblType->hide();
}
