#pragma once

#include "readers/comic/VZReadPageCell.h"

// A page of the vertical layout: the image fills the cell, no zoom.
class VZReadVCollectionCell : public VZReadPageCell {
    Q_OBJECT
public:
    explicit VZReadVCollectionCell(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
