#pragma once

#include <QWidget>

#include <functional>

class QToolButton;

// The reader's bottom bar: chapter menu, change of source, night mode and settings.
class VZBottomView : public QWidget {
    Q_OBJECT
public:
    explicit VZBottomView(QWidget* parent = nullptr);

    QToolButton* menuBtn() const { return m_menuBtn; }
    QToolButton* collectBtn() const { return m_collectBtn; } // change of source
    QToolButton* nightBtn() const { return m_nightBtn; }
    QToolButton* setBtn() const { return m_setBtn; }
    std::function<void()> menuBlock;
    std::function<void()> collectBlock;
    std::function<void()> nightBlock;
    std::function<void()> setBlock;

    // "日间" with the sun while night is on, "夜间" with the moon while it is off.
    void setNight(bool night);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QToolButton* m_menuBtn;
    QToolButton* m_collectBtn;
    QToolButton* m_nightBtn;
    QToolButton* m_setBtn;
};
