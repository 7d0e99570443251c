#pragma once

#include <QWidget>

class QLabel;

// What a list shows when it has nothing: an image, a title and a line of description, centred.
class KSEmptyStateView : public QWidget {
    Q_OBJECT
public:
    explicit KSEmptyStateView(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    void setTitle(const QString& title);
    void setDescription(const QString& description);
    QLabel* imageLabel() const { return m_image; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* descriptionLabel() const { return m_description; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutParts();

    QLabel* m_image = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_description = nullptr;
};
