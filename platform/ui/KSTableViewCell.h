#pragma once

#include "KSCollectionViewCell.h"

#include <functional>

class QLabel;
class QPushButton;

// A row: an optional image, a text and a detail (under the text, or at the right for Value1),
// an accessory at the right and a separator line at the bottom. In edit mode a deletable row
// shows a "删除" button. Every label shows plain text.
class KSTableViewCell : public KSCollectionViewCell {
    Q_OBJECT
public:
    enum class Style { Default, Subtitle, Value1 };
    enum class Accessory { None, DisclosureIndicator, Checkmark };
    enum class SelectionStyle { None, Gray };

    explicit KSTableViewCell(Style style = Style::Default, QWidget* parent = nullptr);

    Style style() const { return m_style; }
    QLabel* textLabel() const { return m_text; }
    QLabel* detailTextLabel() const { return m_detail; }
    QLabel* imageView() const { return m_image; }

    Accessory accessoryType() const { return m_accessory; }
    void setAccessoryType(Accessory accessory);
    // Replaces the drawn accessory; the cell takes it.
    QWidget* accessoryView() const { return m_accessoryView; }
    void setAccessoryView(QWidget* view);
    SelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(SelectionStyle style);
    bool separatorHidden() const { return m_separatorHidden; }
    void setSeparatorHidden(bool hidden);
    // Left inset of the separator line.
    qreal separatorInset() const { return m_separatorInset; }
    void setSeparatorInset(qreal inset);

    bool isEditing() const { return m_editing; }
    void setEditing(bool editing);
    QPushButton* deleteButton() const { return m_deleteButton; }

    void prepareForReuse() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    virtual void layoutParts();

private:
    friend class KSTableView;
    Style m_style;
    QLabel* m_text = nullptr;
    QLabel* m_detail = nullptr;
    QLabel* m_image = nullptr;
    Accessory m_accessory = Accessory::None;
    QWidget* m_accessoryView = nullptr;
    SelectionStyle m_selectionStyle = SelectionStyle::Gray;
    bool m_separatorHidden = false;
    qreal m_separatorInset = 15;
    bool m_editing = false;
    QPushButton* m_deleteButton = nullptr;
    std::function<void()> m_onDelete;
};
