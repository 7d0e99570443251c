#pragma once

#include <QColor>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class QSlider;

// One colour swatch of the settings bar: a 50 × 50 disc, ringed in red when chosen.
class VZBgImgCollectionCell : public QWidget {
    Q_OBJECT
public:
    explicit VZBgImgCollectionCell(QWidget* parent = nullptr);
    void setColor(const QColor& color);
    void setChosen(bool chosen);
    bool isChosen() const { return m_chosen; }
    QColor color() const { return m_color; }
    std::function<void()> clicked;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QColor m_color;
    bool m_chosen = false;
};

// The text reader's settings bar: brightness, font size, simplified/traditional characters, line
// spacing, background colour and the way to further settings. It stores the background colour
// itself; every other control only reports its use through its block, and the reader applies it.
class VZBottomSetView : public QWidget {
    Q_OBJECT
public:
    explicit VZBottomSetView(QWidget* parent = nullptr);

    QSlider* lightSlider() const { return m_lightSlider; } // 0..100 for brightness 0..1
    QLabel* zitiLab() const { return m_zitiLab; }
    QPushButton* smallBtn() const { return m_smallBtn; }
    QPushButton* bigBtn() const { return m_bigBtn; }
    QPushButton* fantiBtn() const { return m_fantiBtn; }
    QPushButton* xiaojuBtn() const { return m_xiaojuBtn; }
    QPushButton* zhongJuBtn() const { return m_zhongJuBtn; }
    QPushButton* daJuBtn() const { return m_daJuBtn; }
    QPushButton* moreBtn() const { return m_moreBtn; }
    const QList<VZBgImgCollectionCell*>& swatches() const { return m_swatches; }
    QStringList bgColorArr;

    std::function<void(float)> changedSlideBlock;
    std::function<void()> smallClickBlock;
    std::function<void()> bigClickBlock;
    std::function<void()> fantiClickBlock;
    std::function<void()> xiaoJuBlock;
    std::function<void()> zhongJuBlock;
    std::function<void()> daJuBlock;
    std::function<void()> moreBlock;
    std::function<void()> bgColorBlock;

    void setSliderValue(float value);
    // Two columns of two rows each, for a wide and low screen (landscape): the bar then takes
    // half the height and leaves the page's text in sight.
    void setTwoColumns(bool two);
    bool isTwoColumns() const { return m_twoColumns; }
    // Chooses swatch i as a tap would: only with bgColorBlock set, stores i, moves the ring, runs it.
    void chooseColor(int i);
    // Shows the ring on the stored colour.
    void reloadColors();
    // The border colour of a control (the reader marks the chosen spacing in red).
    static void setBorderColor(QPushButton* button, const QColor& color);
    static QColor borderColor(QPushButton* button);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // A finger drag or the wheel scrolls the colour strip, which is wider than a phone.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPushButton* button(const QString& text);
    QLabel* rowLabel(const QString& text);

    QSlider* m_lightSlider;
    QLabel* m_zitiLab;
    QPushButton* m_smallBtn;
    QPushButton* m_bigBtn;
    QPushButton* m_fantiBtn;
    QPushButton* m_xiaojuBtn;
    QPushButton* m_zhongJuBtn;
    QPushButton* m_daJuBtn;
    QPushButton* m_moreBtn;
    QScrollArea* m_colorRow;
    QList<VZBgImgCollectionCell*> m_swatches;
    QList<QLabel*> m_rowLabels;
    int m_dragStartX = 0;
    int m_dragStartValue = 0;
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_twoColumns = false;
};
