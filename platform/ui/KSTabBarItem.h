#pragma once

#include <QColor>
#include <QIcon>
#include <QObject>

// What a tab bar shows for one screen.
class KSTabBarItem : public QObject {
    Q_OBJECT
public:
    enum class State { Normal, Selected };
    // Template images are drawn in the bar's tint; Original ones in their own colours.
    enum class Rendering { Template, Original };

    explicit KSTabBarItem(QObject* parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString& title);
    QIcon image() const { return m_image; }
    void setImage(const QIcon& image, Rendering rendering = Rendering::Template);
    Rendering imageRendering() const { return m_imageRendering; }
    // Without one the normal image is used when selected.
    QIcon selectedImage() const { return m_selectedImage; }
    void setSelectedImage(const QIcon& image, Rendering rendering = Rendering::Template);
    Rendering selectedImageRendering() const { return m_selectedImageRendering; }
    // Invalid means the bar's tint for that state.
    QColor titleColor(State state) const
    {
        return state == State::Selected ? m_selectedTitle : m_normalTitle;
    }
    void setTitleColor(const QColor& colour, State state);
    QString badgeValue() const { return m_badge; }
    void setBadgeValue(const QString& badge);

signals:
    void changed();

private:
    QString m_title;
    QIcon m_image;
    QIcon m_selectedImage;
    Rendering m_imageRendering = Rendering::Template;
    Rendering m_selectedImageRendering = Rendering::Template;
    QColor m_normalTitle;
    QColor m_selectedTitle;
    QString m_badge;
};
