#pragma once

#include <QColor>
#include <QImage>
#include <QList>

class QWidget;

// The frosted backdrop of dialogs: a photograph of the whole screen, blurred and tinted,
// laid over the key window.
class ScreenBlurry {
public:
    // The tag of the photograph's image views on the key window.
    static constexpr int blurryImageTag = 1000001;

    // Photographs the screen now, blurs it with radius and lays it over the key window.
    static void addBlurryScreenImageRadius(float radius);
    // Fades out (0.2 s) and removes every photograph on the key window.
    static void removeBlurryScreenImage();
    // Every window on the screen, in window order, at the screen's scale.
    static QImage screenShot();

    // The photographs on the key window that are not fading out.
    static QList<QWidget*> blurryImageViews();
    static double screenScale();
};

// Image effects of the backdrop. The tint is white at lightAlpha.
QImage imgWithLightAlpha(const QImage& image, double lightAlpha, double radius, double colorSaturationFactor);
// An invalid tintColor and a null maskImage mean none.
QImage imgBluredWithRadius(const QImage& image, double radius, const QColor& tintColor,
    double saturationDeltaFactor, const QImage& maskImage);
