#pragma once

#include "KSInterfaceOrientation.h"

#include <QWidget>

// The device's status bar (clock and battery), dark or light as the screen asks.
class KSStatusBarView : public QWidget {
    Q_OBJECT
public:
    explicit KSStatusBarView(QWidget* parent = nullptr);

    KSStatusBarStyle style() const { return m_style; }
    void setStyle(KSStatusBarStyle style);
    // The colour of the clock and battery for the current style.
    QColor contentColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KSStatusBarStyle m_style = KSStatusBarStyle::Default;
};
