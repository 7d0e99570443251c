/*
 * Builds frosted backdrops from a source image. effect draws the image at the target scale, then
 * makes a pixel-size working copy. The copy is run through boxBlur and/or saturated, cut by the
 * mask, laid back over the drawing and finally tinted. boxBlur repeats a separable sliding-sum box
 * filter three times to approximate a Gaussian, with boxSize choosing the width. All pixel work
 * uses premultiplied ARGB32, read and written as packed 32-bit words.
 */
#include "KSBlur.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// One box pass along a line of n pixels, read every srcStep and written every dstStep,
// with the pixels past either end taken as copies of the end pixel.
void boxLine(const quint32* src, qsizetype srcStep, quint32* dst, qsizetype dstStep, int n, int box)
{
    // The window covers box pixels centred on x, so box is expected to be odd, as boxSize makes
    // it.
    const int half = box / 2;
    quint32 sum[4] = { 0, 0, 0, 0 };
    // Each of the four 8-bit channels of a packed pixel keeps its own running sum; adding with
    // sign -1 wraps in unsigned arithmetic and still cancels exactly.
    auto add = [&](quint32 px, int sign) {
        for (int c = 0; c < 4; ++c)
            sum[c] += sign * ((px >> (8 * c)) & 0xff);
    };
    // Clamping the index repeats the end pixels past both ends.
    auto at = [&](int i) { return src[std::clamp(i, 0, n - 1) * srcStep]; };
    for (int i = -half; i <= half; ++i)
        add(at(i), 1);
    // Adding half the box before dividing rounds to nearest. Example with box 3 and channel values
    // 10, 20, 30: at x = 0 the window is 10, 10, 20, so the sum is 40 and (40 + 1) / 3 gives 13.
    const quint32 rounding = box / 2;
    for (int x = 0; x < n; ++x) {
        quint32 out = 0;
        for (int c = 0; c < 4; ++c)
            out |= ((sum[c] + rounding) / box) << (8 * c);
        dst[x * dstStep] = out;
        // The window slides one pixel: the pixel entering on the right is added and the one
        // leaving on the left removed, so each output costs the same whatever the box size.
        add(at(x + half + 1), 1);
        add(at(x - half), -1);
    }
}

// One box x box pass: along the rows of from into a scratch image, then down its columns into to.
void boxPass(const QImage& from, QImage& scratch, QImage& to, int box)
{
    const int w = from.width();
    const int h = from.height();
    for (int y = 0; y < h; ++y)
        boxLine(reinterpret_cast<const quint32*>(from.constScanLine(y)), 1,
            reinterpret_cast<quint32*>(scratch.scanLine(y)), 1, w, box);
    // Steps are counted in pixels, not bytes, so a column is read by jumping one scanline at a
    // time.
    const qsizetype stride = scratch.bytesPerLine() / 4;
    const auto* s = reinterpret_cast<const quint32*>(scratch.constBits());
    auto* d = reinterpret_cast<quint32*>(to.bits());
    const qsizetype dstStride = to.bytesPerLine() / 4;
    for (int x = 0; x < w; ++x)
        boxLine(s + x, stride, d + x, dstStride, h, box);
}

}

int KSBlur::boxSize(double radius, double scale)
{
    const double r = radius * scale;
    // The factor 3·√(2π)/4 is about 1.88. Example: radius 10 at scale 2 gives r = 20 and
    // floor(37.6 + 0.5) = 38, which is even, so the size is 39. A zero radius gives 1.
    int d = static_cast<int>(std::floor(r * 3.0 * std::sqrt(2.0 * std::numbers::pi) / 4.0 + 0.5));
    if (d % 2 == 0)
        ++d;
    return d;
}

QImage KSBlur::boxBlur(const QImage& image, int boxSize)
{
    QImage a = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A null image, or a box of 1 or less, returns the converted image without blurring.
    if (a.isNull() || boxSize <= 1)
        return a;
    QImage b(a.size(), a.format());
    QImage scratch(a.size(), a.format());
    b.setDevicePixelRatio(a.devicePixelRatio());
    // Input to output, output to input, input to output.
    boxPass(a, scratch, b, boxSize);
    boxPass(b, scratch, a, boxSize);
    boxPass(a, scratch, b, boxSize);
    return b;
}

QImage KSBlur::saturated(const QImage& image, double factor)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const double lum[3] = { 0.2126, 0.7152, 0.0722 }; // r, g, b
    // m[i][j]: share of input channel j in output channel i, times 256.
    int m[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Each row mixes the luminance weights with identity. Factor 1 leaves 256 on the
            // diagonal only; factor 0 gives every row 54, 183, 18, so pure red becomes grey 54.
            // Factors above 1 make the off-diagonal terms negative.
            const double v = lum[j] * (1.0 - factor) + (i == j ? factor : 0.0);
            m[i][j] = static_cast<int>(std::lround(v * 256.0));
        }
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const quint32 px = line[x];
            const int a = qAlpha(px);
            const int in[3] = { qRed(px), qGreen(px), qBlue(px) };
            int c[3];
            for (int i = 0; i < 3; ++i)
                c[i] = std::clamp((m[i][0] * in[0] + m[i][1] * in[1] + m[i][2] * in[2] + 128) / 256, 0, a);
            line[x] = qRgba(c[0], c[1], c[2], a);
        }
    }
    return out;
}

QImage KSBlur::effect(const QImage& image, double radius, const QColor& tint, double saturationFactor,
    const QImage& mask, double scale)
{
    // A null image is returned as it came.
    if (image.isNull())
        return image;
    const bool blur = radius > epsilon;
    const bool saturate = std::abs(saturationFactor - 1.0) > epsilon;
    const QSizeF points = image.deviceIndependentSize();
    // The output's pixel size is the image's size in points times scale, whatever the input's own
    // ratio.
    const QSize pixels = (points * scale).toSize();

    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    out.setDevicePixelRatio(scale);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area(QPointF(0, 0), points);
    p.drawImage(area, image);

    if (blur || saturate) {
        QImage work(pixels, QImage::Format_ARGB32_Premultiplied);
        work.fill(Qt::transparent);
        {
            QPainter wp(&work);
            wp.setRenderHint(QPainter::SmoothPixmapTransform);
            // The working copy has ratio 1 and is drawn straight into its pixel rectangle, so the
            // blur radius is measured in output pixels.
            wp.drawImage(QRect(QPoint(0, 0), pixels), image);
        }
        if (blur)
            work = boxBlur(work, boxSize(radius, scale));
        if (saturate)
            work = saturated(work, saturationFactor);
        if (!mask.isNull()) {
            QPainter mp(&work);
            // DestinationIn keeps the working copy only where the mask has alpha; outside the mask
            // the plain drawing shows through.
            mp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            mp.drawImage(QRect(QPoint(0, 0), pixels), mask);
        }
        work.setDevicePixelRatio(scale);
        p.drawImage(area, work);
    }
    if (tint.isValid())
        p.fillRect(area, tint);
    p.end();
    return out;
}
