#pragma once

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

// A button of a navigation bar: a title or an image, or a widget of the caller's own.
class KSBarButtonItem : public QObject {
    Q_OBJECT
public:
    KSBarButtonItem(const QString& title, std::function<void()> action, QObject* parent = nullptr);
    KSBarButtonItem(const QIcon& image, std::function<void()> action, QObject* parent = nullptr);
    // The bar shows the widget itself (it takes it over while the item is shown).
    explicit KSBarButtonItem(QWidget* customView, QObject* parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString& title);
    QIcon image() const { return m_image; }
    void setImage(const QIcon& image);
    QWidget* customView() const { return m_customView; }
    // Invalid means the bar's tint.
    QColor tintColor() const { return m_tint; }
    void setTintColor(const QColor& colour);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    void setAction(std::function<void()> action) { m_action = std::move(action); }

    // What a tap does.
    void trigger();

signals:
    void changed();

private:
    QString m_title;
    QIcon m_image;
    QPointer<QWidget> m_customView;
    QColor m_tint;
    bool m_enabled = true;
    std::function<void()> m_action;
};
