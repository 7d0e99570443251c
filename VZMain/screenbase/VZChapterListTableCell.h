#pragma once

#include "ui/KSTableViewCell.h"

#include <functional>

class QLabel;
class QPushButton;

// A chapter row: its name, and a button that reads the chapter on the source's own site. The
// readers' chapter menus use the name label alone.
class VZChapterListTableCell : public KSTableViewCell {
    Q_OBJECT
public:
    explicit VZChapterListTableCell(QWidget* parent = nullptr);

    static QString identifier() { return QStringLiteral("VZChapterListTableCell"); }

    QLabel* chapterNameLab = nullptr;
    QPushButton* netReadBtn = nullptr;
    std::function<void()> netClickBlock;

    void netReadClick();
    void prepareForReuse() override;

protected:
    void layoutParts() override;
};
