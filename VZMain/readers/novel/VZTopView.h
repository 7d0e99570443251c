#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

// The reader's top bar: the title's name between a back and a share control.
class VZTopView : public QWidget {
    Q_OBJECT
public:
    explicit VZTopView(QWidget* parent = nullptr);

    QLabel* titleLab() const { return m_titleLab; }
    QPushButton* backBtn() const { return m_backBtn; }
    QPushButton* shareBtn() const { return m_shareBtn; }
    std::function<void()> backBlock;
    std::function<void()> shareBlock;

    void backClick();
    void shareClick();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_titleLab;
    QPushButton* m_backBtn;
    QPushButton* m_shareBtn;
};
