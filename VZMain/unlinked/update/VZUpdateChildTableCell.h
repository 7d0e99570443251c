#pragma once

#include "records/VZListModel.h"
#include "ui/KSTableViewCell.h"

class QLabel;
class KSImageView;

// A tall schedule row: the cover across the row with the title and its update text on a dark
// band at the bottom.
class VZUpdateChildTableCell : public KSTableViewCell {
    Q_OBJECT
public:
    explicit VZUpdateChildTableCell(QWidget* parent = nullptr);

    static QString identifier() { return QStringLiteral("VZUpdateChildTableCell"); }
    // The row height for a screen width: two thirds of it, less 20.
    static qreal rowHeight(qreal screenWidth) { return screenWidth / 3 * 2 - 20; }

    KSImageView* backImg = nullptr;
    QLabel* titleLab = nullptr;
    QLabel* subLab = nullptr;

    VZListModelPtr listModel() const { return m_model; }
    void setListModel(const VZListModelPtr& model);
    void prepareForReuse() override;

protected:
    void layoutParts() override;

private:
    QWidget* m_band = nullptr;
    VZListModelPtr m_model;
};
