#pragma once

#include "ui/KSTableViewCell.h"

class QLabel;
class QLineEdit;

// Name of the notification that makes every editor row give up its text field's
// focus.
inline const QString resignTextFiledNoti = QStringLiteral("resignTextFiledNoti");

// The row of every source editor page: a title, a value or prompt label and a
// text field whose tag names the field it edits.
class VZSetYuanTableCell : public KSTableViewCell {
    Q_OBJECT
public:
    explicit VZSetYuanTableCell(QWidget* parent = nullptr);
    ~VZSetYuanTableCell() override;

    QLabel* titleLab() const { return m_title; }
    QLabel* subLab() const { return m_sub; }
    QLineEdit* inputTextFiled() const { return m_input; }

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // Gives up the text field's focus, which ends its editing.
    void resignText();

signals:
    // The text field ended editing (return, focus moved, row tapped, table
    // scrolled).
    void textEditingEnded(int tag, const QString& text);

protected:
    void layoutParts() override;

private:
    QLabel* m_title;
    QLabel* m_sub;
    QLineEdit* m_input;
    int m_tag = 0;
};
