#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

// A small spinning wheel of grey strokes, 20 points by default.
class KSActivityIndicator : public QWidget {
    Q_OBJECT
public:
    explicit KSActivityIndicator(QWidget* parent = nullptr);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const;
    // Hidden while stopped (the default) or shown as a still wheel.
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    void setHidesWhenStopped(bool hides);
    void setColor(const QColor& colour);

    QSize sizeHint() const override { return { 20, 20 }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVariantAnimation* m_spin = nullptr;
    bool m_hidesWhenStopped = true;
    QColor m_colour { 0x99, 0x99, 0x99 };
    int m_step = 0;
};
