/*
 * Photographs the screen by drawing every visible KSWindow into one image at the display's pixel
 * ratio, blurs it with a light white tint, and lays it over the key window as a QLabel child
 * marked with a "tag" property. Removal finds those labels through the tag, marks each with a
 * fading flag, fades its opacity to zero over 200 ms and deletes it afterwards. The flag makes
 * repeated removals skip labels already fading and keeps them out of blurryImageViews. The dynamic
 * properties on the labels are the only state the functions share.
 */
#include "screenbase/ScreenBlurry.h"

#include "ui/KSBlur.h"
#include "ui/KSDevice.h"
#include "ui/KSWindow.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>

namespace {

const char* const tagProperty = "tag";
// Set on a label once its fade-out starts, so it never gets a second effect and animation.
const char* const fadingProperty = "ksFading";

// A missing tag reads as 0 through toInt, and any child that is not a QLabel fails the cast, so
// neither counts.
bool isBlurryImageView(QObject* object)
{
    auto* label = qobject_cast<QLabel*>(object);
    return label && label->property(tagProperty).toInt() == ScreenBlurry::blurryImageTag;
}

}

// Tries the key window's ratio first, then the primary screen's, then falls back to 1.0.
double ScreenBlurry::screenScale()
{
    if (KSWindow* window = KSWindow::keyWindow())
        return window->devicePixelRatioF();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        return screen->devicePixelRatio();
    return 1.0;
}

QImage ScreenBlurry::screenShot()
{
    KSWindow* key = KSWindow::keyWindow();
    const QSize size = key ? key->size() : KSDevice::screenSize();
    const double scale = screenScale();
    // The buffer is in device pixels, e.g. a 400×300 window at scale 2.0 gives 800×600. Setting
    // the ratio keeps the painter in logical points, so each window's render at (0, 0) fills the
    // image.
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    // Areas no window covers stay transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Every window stands for the whole device screen, so each is drawn at its origin.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<KSWindow*>(widget);
        // Windows later in the top-level list paint over earlier ones.
        if (!window || !window->isVisible())
            continue;
        window->render(
            &painter, QPoint(0, 0), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    painter.end();
    return image;
}

void ScreenBlurry::addBlurryScreenImageRadius(float radius)
{
    KSWindow* key = KSWindow::keyWindow();
    // Without a key window nothing is photographed or added.
    if (!key)
        return;
    const QImage blurred = imgWithLightAlpha(screenShot(), 0.1, radius, 1.0);
    auto* view = new QLabel(key);
    view->setProperty(tagProperty, blurryImageTag);
    // The label spans the whole key window, and scaled contents stretch the pixmap to the label's
    // size.
    view->setGeometry(QRect(QPoint(0, 0), key->size()));
    view->setScaledContents(true);
    view->setPixmap(QPixmap::fromImage(blurred));
    view->show();
    view->raise();
}

void ScreenBlurry::removeBlurryScreenImage()
{
    KSWindow* key = KSWindow::keyWindow();
    if (!key)
        return;
    for (QObject* child : key->children()) {
        if (!isBlurryImageView(child) || child->property(fadingProperty).toBool())
            continue;
        auto* view = static_cast<QLabel*>(child);
        view->setProperty(fadingProperty, true);
        // The effect and the animation are both parented to the label, so deleteLater on the label
        // also frees them once the fade finishes.
        auto* effect = new QGraphicsOpacityEffect(view);
        effect->setOpacity(1.0);
        view->setGraphicsEffect(effect);
        auto* fade = new QPropertyAnimation(effect, "opacity", view);
        fade->setDuration(200);
        fade->setEndValue(0.0);
        QObject::connect(fade, &QPropertyAnimation::finished, view, &QObject::deleteLater);
        fade->start();
    }
}

QList<QWidget*> ScreenBlurry::blurryImageViews()
{
    QList<QWidget*> views;
    if (KSWindow* key = KSWindow::keyWindow()) {
        // Only direct children of the key window are checked.
        for (QObject* child : key->children())
            if (isBlurryImageView(child) && !child->property(fadingProperty).toBool())
                views.append(static_cast<QWidget*>(child));
    }
    return views;
}

QImage imgWithLightAlpha(const QImage& image, double lightAlpha, double radius, double colorSaturationFactor)
{
    QColor tint(Qt::white);
    tint.setAlphaF(lightAlpha);
    return imgBluredWithRadius(image, radius, tint, colorSaturationFactor, QImage());
}

QImage imgBluredWithRadius(const QImage& image, double radius, const QColor& tintColor,
    double saturationDeltaFactor, const QImage& maskImage)
{
    // The current screen scale is passed along with the other blur arguments.
    return KSBlur::effect(
        image, radius, tintColor, saturationDeltaFactor, maskImage, ScreenBlurry::screenScale());
}
