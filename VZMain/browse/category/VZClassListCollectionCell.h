#pragma once

#include "foundation/records/VZClassItem.h"
#include "ui/KSCollectionViewCell.h"

class QLabel;

// A name in a grid of names: a category of the categories bar, a source or scope of the choosers.
class VZClassListCollectionCell : public KSCollectionViewCell {
    Q_OBJECT
public:
    explicit VZClassListCollectionCell(QWidget* parent = nullptr);

    static QString identifier() { return QStringLiteral("VZClassListCollectionCell"); }

    QLabel* nameLab = nullptr;
    VZClassItemPtr item() const { return m_item; }
    void setItem(const VZClassItemPtr& item);
    void setTextColor(const QColor& colour);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    VZClassItemPtr m_item;
};
