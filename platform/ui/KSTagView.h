#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>

// Words as tags wrapped over lines (hot words, search history); a tap tells the tag's index
// and text. Filled tags or bordered ones; the text is drawn as plain text.
class KSTagView : public QWidget {
    Q_OBJECT
public:
    enum class Style { Filled, Bordered };

    explicit KSTagView(QWidget* parent = nullptr);

    QStringList tags() const { return m_tags; }
    void setTags(const QStringList& tags);
    Style tagStyle() const { return m_style; }
    void setTagStyle(Style style);
    void setTagColors(const QColor& text, const QColor& fill);
    void setCornerRadius(qreal radius);
    void setContentInsets(const QMarginsF& insets);

    // Tag frames for the current width.
    QList<QRectF> tagRects() const { return tagRectsForWidth(width()); }
    QList<QRectF> tagRectsForWidth(int width) const;
    void tapTag(int index);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    void tagTapped(int index, const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QStringList m_tags;
    Style m_style = Style::Filled;
    QColor m_text { 0x33, 0x33, 0x33 };
    QColor m_fill { 0xF0, 0xF0, 0xF0 };
    qreal m_radius = 3;
    QMarginsF m_insets { 15, 10, 15, 10 };
    QFont m_font;
};
