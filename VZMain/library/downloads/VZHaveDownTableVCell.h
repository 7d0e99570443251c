#pragma once

#include "ui/KSTableViewCell.h"

#include <functional>

class QLabel;
class QPushButton;

// A downloaded chapter: its name and a "删除" button.
class VZHaveDownTableVCell : public KSTableViewCell {
    Q_OBJECT
public:
    explicit VZHaveDownTableVCell(QWidget* parent = nullptr);
    static QString identifier() { return QStringLiteral("VZHaveDownTableVCell"); }

    QLabel* nameLab = nullptr;
    QPushButton* delBtn = nullptr;
    // What the delete button runs.
    std::function<void()> delClick;

    // The name, in the current-chapter colour when `current`.
    void setChapter(const QString& name, bool current);
    void delBtnClick();
    void prepareForReuse() override;

protected:
    void layoutParts() override;
};
