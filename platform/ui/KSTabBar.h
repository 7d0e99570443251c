#pragma once

#include "KSTabBarItem.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

// The bar of tabs at the bottom of a tab bar controller. Template images are tinted: the selected
// item by tintColor, the others by unselectedItemTintColor; titles take the item's colour for
// their state, else the same tints.
class KSTabBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int contentHeight = 49;
    static constexpr int iconSize = 25;

    explicit KSTabBar(QWidget* parent = nullptr);

    void setItems(const QList<KSTabBarItem*>& items);
    QList<KSTabBarItem*> items() const;
    int selectedIndex() const { return m_selected; }
    void setSelectedIndex(int index);

    QColor tintColor() const { return m_tint; }
    void setTintColor(const QColor& colour);
    QColor unselectedItemTintColor() const { return m_unselectedTint; }
    void setUnselectedItemTintColor(const QColor& colour);
    QColor barColor() const { return m_barColor; }
    void setBarColor(const QColor& colour);
    // A translucent bar lets the screen run on under it.
    bool isTranslucent() const { return m_translucent; }
    void setTranslucent(bool translucent);
    // Height of the home-indicator band under the items.
    void setBottomInset(int inset);
    int bottomInset() const { return m_bottomInset; }

    QRect itemRect(int index) const;
    QRect imageRect(int index) const;
    QRect titleRect(int index) const;

signals:
    void itemTapped(int index);
    void layoutChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QList<QPointer<KSTabBarItem>> m_items;
    int m_selected = -1;
    QColor m_tint { 0x00, 0x7A, 0xFF };
    QColor m_unselectedTint { 0x99, 0x99, 0x99 };
    QColor m_barColor { 0xF9, 0xF9, 0xF9 };
    bool m_translucent = true;
    int m_bottomInset = 0;
};
