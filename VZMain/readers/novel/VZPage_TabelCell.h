#pragma once

#include "readers/novel/VZPageTableModel.h"
#include "ui/KSTableViewCell.h"

#include <atomic>

// One chapter of the scroll mode: its styled text in a label-like view 15 points in from both
// sides, drawing only the blocks in sight; nothing until the row is measured.
class VZPage_TabelCell : public KSTableViewCell {
    Q_OBJECT
public:
    explicit VZPage_TabelCell(QWidget* parent = nullptr);

    // The row's height at the table's width, measured once and kept in the row. Any thread, on a
    // row of its own; stops early when *cancelled turns true, leaving the row as it was.
    static qreal heightWithModel(
        VZPageTableModel& row, qreal tableWidth, const std::atomic_bool* cancelled = nullptr);
    // Whether the row holds its layout for the table's width.
    static bool isMeasured(const VZPageTableModel& row, qreal tableWidth);

    void setContent(const VZPageTableModel* row);
    const VZPageTableModel* content() const { return m_row; }
    QWidget* contentLab() const { return m_contentLab; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    const VZPageTableModel* m_row = nullptr;
    QWidget* m_contentLab = nullptr;
};
