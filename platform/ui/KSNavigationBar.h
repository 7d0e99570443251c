#pragma once

#include "KSNavigationItem.h"

#include <QColor>
#include <QIcon>
#include <QPointer>
#include <QWidget>

class QToolButton;

// The bar at the top of a navigation controller: the top screen's title in the middle, a back
// button or the screen's left item, its right items. The part under the status bar is drawn in
// the bar's colour too.
class KSNavigationBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int contentHeight = 44;

    explicit KSNavigationBar(QWidget* parent = nullptr);

    QColor barColor() const { return m_barColor; }
    void setBarColor(const QColor& colour);
    // Colour of the bar's buttons.
    QColor tintColor() const { return m_tint; }
    void setTintColor(const QColor& colour);
    QColor titleColor() const { return m_titleColor; }
    void setTitleColor(const QColor& colour);
    QFont titleFont() const { return m_titleFont; }
    void setTitleFont(const QFont& font);
    // Drawn instead of "<" on the back button.
    void setBackIndicatorImage(const QIcon& image);
    // Height of the status bar band above the buttons.
    void setTopInset(int inset);
    int topInset() const { return m_topInset; }

    void setItem(KSNavigationItem* item, bool canGoBack);
    KSNavigationItem* item() const { return m_item; }
    QString titleText() const;
    bool isBackButtonShown() const;
    QToolButton* backButton() const { return m_back; }

signals:
    void backTapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void relayout();
    QWidget* makeButton(KSBarButtonItem* item);
    void styleButton(QToolButton* button, const QColor& tint);

    QColor m_barColor { 0xF8, 0xF8, 0xF8 };
    QColor m_tint { 0x00, 0x7A, 0xFF };
    QColor m_titleColor { Qt::black };
    QFont m_titleFont;
    QIcon m_backIndicator;
    int m_topInset = 0;
    QPointer<KSNavigationItem> m_item;
    bool m_canGoBack = false;
    QToolButton* m_back;
    QPointer<QWidget> m_left;
    QList<QPointer<QWidget>> m_rights;
};
