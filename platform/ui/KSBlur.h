#pragma once

#include <QColor>
#include <QImage>

// Image effects for frosted backdrops: three box passes that approximate a Gaussian blur,
// a saturation change on Rec. 709 luminance, an optional mask and a tint.
namespace KSBlur {

// Radius and factor changes at or below this are no change.
constexpr double epsilon = 1.1920928955078125e-7;

// The odd box size whose three passes approximate a Gaussian of radius points at scale.
int boxSize(double radius, double scale);

// Three boxSize x boxSize passes, edges extended. The result is premultiplied ARGB32.
QImage boxBlur(const QImage& image, int boxSize);

// Saturation scaled by factor (1 keeps the colours, 0 gives grey), in 8.8 fixed point.
QImage saturated(const QImage& image, double factor);

// The image drawn at scale with its blurred and/or resaturated picture laid over it
// (only where mask is opaque, when one is given), then filled with tint when it is valid.
// The result has the image's size in points and carries scale as its device pixel ratio.
QImage effect(const QImage& image, double radius, const QColor& tint, double saturationFactor,
    const QImage& mask, double scale);

}
