#pragma once

#include "ui/KSTableViewCell.h"

class QLabel;
class QCheckBox;

// A settings row: a title, a switch and a right-hand label (both hidden unless
// a row asks for them) and an optional disclosure mark. The import menu, the
// import page and the settings page share it.
class VZSetTableCell : public KSTableViewCell {
    Q_OBJECT
public:
    explicit VZSetTableCell(QWidget* parent = nullptr);

    QLabel* lblTitle() const { return m_title; }
    QCheckBox* swtch() const { return m_switch; }
    QLabel* lblRight() const { return m_right; }

    // The tag of the switch names the setting it writes.
    int switchTag() const { return m_switchTag; }
    void setSwitchTag(int tag) { m_switchTag = tag; }
    // What a change of the switch does (the settings page sets it).
    std::function<void(QCheckBox* swtch)> swtchChange;

    void prepareForReuse() override;

    // A plain-text label of the rows' look that lets taps through to the row.
    static QLabel* makeLabel(QWidget* parent, int pixelSize, const QColor& colour);

protected:
    void layoutParts() override;

private:
    QLabel* m_title;
    QCheckBox* m_switch;
    QLabel* m_right;
    int m_switchTag = 0;
};
