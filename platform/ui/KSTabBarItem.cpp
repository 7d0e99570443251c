/*
 * Stores what a tab bar shows for one screen: title, normal and selected images with their
 * rendering, per-state title colours and a badge. Each setter stores the value and emits changed
 * without comparing to the old value, so listeners redraw after every call.
 */
#include "KSTabBarItem.h"

KSTabBarItem::KSTabBarItem(QObject* parent)
    : QObject(parent)
{
}

void KSTabBarItem::setTitle(const QString& title)
{
    m_title = title;
    emit changed();
}

void KSTabBarItem::setImage(const QIcon& image, Rendering rendering)
{
    m_image = image;
    m_imageRendering = rendering;
    emit changed();
}

void KSTabBarItem::setSelectedImage(const QIcon& image, Rendering rendering)
{
    m_selectedImage = image;
    m_selectedImageRendering = rendering;
    emit changed();
}

void KSTabBarItem::setTitleColor(const QColor& colour, State state)
{
    (state == State::Selected ? m_selectedTitle : m_normalTitle) = colour;
    emit changed();
}

void KSTabBarItem::setBadgeValue(const QString& badge)
{
    m_badge = badge;
    emit changed();
}
