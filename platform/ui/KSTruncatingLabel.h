#pragma once

#include <QLabel>

// A one-line label that cuts a text wider than itself at its end ("…"), as the platform's labels
// do; text() stays the whole text. Plain text only.
class KSTruncatingLabel : public QLabel {
    Q_OBJECT
public:
    explicit KSTruncatingLabel(QWidget* parent = nullptr);

    // The text as drawn at the label's current width.
    QString shownText() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
