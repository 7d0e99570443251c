#pragma once

#include "KSCollectionReusableView.h"

#include <QColor>

// A cell of a collection view. Subclasses put their views in contentView(); a selected or
// highlighted cell shows selectedBackgroundColor behind them when one is set.
class KSCollectionViewCell : public KSCollectionReusableView {
    Q_OBJECT
public:
    explicit KSCollectionViewCell(QWidget* parent = nullptr);

    QWidget* contentView() const { return m_contentView; }

    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted);
    QColor selectedBackgroundColor() const { return m_selectedColour; }
    void setSelectedBackgroundColor(const QColor& colour);
    QColor backgroundColor() const { return m_background; }
    void setBackgroundColor(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_contentView = nullptr;
    bool m_selected = false;
    bool m_highlighted = false;
    QColor m_selectedColour;
    QColor m_background;
};
