#pragma once

#include "ui/KSTableViewCell.h"

#include <functional>

class QLabel;
class QPushButton;

// A row of source management: the source's name and, for sources made in the
// editor, a share and an edit button.
class VZYuanTableCell : public KSTableViewCell {
    Q_OBJECT
public:
    explicit VZYuanTableCell(QWidget* parent = nullptr);

    QLabel* titleLab() const { return m_title; }
    QPushButton* importBtn() const { return m_import; }
    QPushButton* editBtn() const { return m_edit; }

    // A source the store left out: its name in grey.
    void setLeftOut(bool leftOut);
    // The share and edit buttons, for sources made in the editor; the name keeps clear of them.
    void showButtons(bool shown);

    std::function<void()> importBlock;
    std::function<void()> editBlock;

    void importBtnClick();
    void editBtnClick();
    void prepareForReuse() override;

protected:
    void layoutParts() override;

private:
    QLabel* m_title;
    QPushButton* m_import;
    QPushButton* m_edit;
};
