#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>

class QVariantAnimation;

// A strip of titles sharing its width equally, with a mark under the selected one. A tap
// selects (titleTapped, then selectedIndexChanged when the selection moved).
class KSSegmentTitleBar : public QWidget {
    Q_OBJECT
public:
    explicit KSSegmentTitleBar(QWidget* parent = nullptr);

    QStringList titles() const { return m_titles; }
    void setTitles(const QStringList& titles);
    int selectedIndex() const { return m_selected; }
    void setSelectedIndex(int index, bool animated = false);

    void setTitleColors(const QColor& normal, const QColor& selected);
    void setMarkColor(const QColor& colour);
    // Mark width; 0 makes it as wide as the selected title's text.
    void setMarkWidth(qreal width);
    void setTitleFont(const QFont& font);
    void setSelectedTitleFont(const QFont& font);

    QRectF titleRect(int index) const;
    QRectF markRect() const;

    // Swipe effects: while the pages move, each title's colour passes gradually between the two
    // colours, the selected title grows up to selectedScale times its size, and the mark follows
    // the pages (setScrollPosition) instead of jumping.
    void setSwipeEffects(bool enabled, qreal selectedScale = 1.0);
    // Where the pages are, in pages (1.5: half way from the second to the third).
    void setScrollPosition(qreal position);
    // How selected title `index` looks now: 1 fully, 0 not at all.
    qreal titleWeight(int index) const;
    QColor titleColor(int index) const;
    qreal titleScale(int index) const;

    QSize sizeHint() const override { return { 390, 44 }; }

signals:
    void titleTapped(int index);
    void selectedIndexChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRectF markRectAt(qreal position) const;

    QStringList m_titles;
    int m_selected = 0;
    // The mark's place in title units; animates between indices.
    qreal m_markPosition = 0;
    QColor m_normal { 0x33, 0x33, 0x33 };
    QColor m_selectedColour { 0x42, 0x9D, 0xD2 };
    QColor m_mark { 0x42, 0x9D, 0xD2 };
    qreal m_markWidth = 0;
    QFont m_font;
    QFont m_selectedFont;
    QVariantAnimation* m_animation = nullptr;
    bool m_swipe = false;
    qreal m_scale = 1.0;
    qreal m_position = 0;
};
