#pragma once

#include "ui/KSTableViewCell.h"

class QLabel;

// A ranking name; the selected one is white on a red rounded back view.
class VZRankTitleTableCell : public KSTableViewCell {
    Q_OBJECT
public:
    explicit VZRankTitleTableCell(QWidget* parent = nullptr);

    static QString identifier() { return QStringLiteral("VZRankTitleTableCell"); }
    static const QColor backColour; // 0xDD5343

    QLabel* titleLab = nullptr;
    QWidget* backView = nullptr;

    void setTitle(const QString& title, bool selected);

protected:
    void layoutParts() override;
};
