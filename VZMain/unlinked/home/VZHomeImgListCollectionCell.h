#pragma once

#include "browse/category/VZImgListCollectionCell.h"

// A cover of the earlier home page's sections: the title grid cell under the home page's name,
// whose source tag stays hidden. A place with no title behind it shows nothing.
class VZHomeImgListCollectionCell : public VZImgListCollectionCell {
    Q_OBJECT
public:
    explicit VZHomeImgListCollectionCell(QWidget* parent = nullptr);

    static QString identifier() { return QStringLiteral("VZHomeImgListCollectionCell"); }
    KSImageView* imgView = nullptr;
    // Shows the title with its cover, or an empty place for null.
    void showTitle(const VZListModelPtr& title);
};
