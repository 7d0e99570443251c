#pragma once

#include "ui/KSTableViewCell.h"

#include <functional>

class QLabel;
class QPushButton;

// One received file: its name and a delete button.
class VZUploadTableCell : public KSTableViewCell {
    Q_OBJECT
public:
    explicit VZUploadTableCell(QWidget* parent = nullptr);

    QLabel* lblTitle = nullptr;
    QPushButton* deleteBtn = nullptr;
    // Runs after a delete, whatever its outcome.
    std::function<void()> deleteBlock;

    // Removes the file named by the row from the upload folder and says how it went.
    void deleteClick();

protected:
    void layoutParts() override;
};
