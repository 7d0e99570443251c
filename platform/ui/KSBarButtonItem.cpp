/*
 * Holds what a navigation bar button shows (a title, an icon or a caller's widget) and what a tap
 * on it runs. Each setter emits changed so the bar can redraw; trigger is the tap.
 */
#include "KSBarButtonItem.h"

KSBarButtonItem::KSBarButtonItem(const QString& title, std::function<void()> action, QObject* parent)
    : QObject(parent)
    , m_title(title)
    , m_action(std::move(action))
{
}

KSBarButtonItem::KSBarButtonItem(const QIcon& image, std::function<void()> action, QObject* parent)
    : QObject(parent)
    , m_image(image)
    , m_action(std::move(action))
{
}

// A custom-view item starts with no action, so trigger does nothing until setAction gives it one.
KSBarButtonItem::KSBarButtonItem(QWidget* customView, QObject* parent)
    : QObject(parent)
    , m_customView(customView)
{
}

void KSBarButtonItem::setTitle(const QString& title)
{
    m_title = title;
    // Emitted even when the value did not change.
    emit changed();
}

void KSBarButtonItem::setImage(const QIcon& image)
{
    m_image = image;
    emit changed();
}

void KSBarButtonItem::setTintColor(const QColor& colour)
{
    m_tint = colour;
    emit changed();
}

void KSBarButtonItem::setEnabled(bool enabled)
{
    m_enabled = enabled;
    emit changed();
}

void KSBarButtonItem::trigger()
{
    // A disabled item, or one without an action, ignores the tap.
    if (m_enabled && m_action)
        m_action();
}
