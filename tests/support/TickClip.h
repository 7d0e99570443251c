#pragma once

#include <QImage>
#include <QtMath>

// The stream "ticks" tells its second by its grey (luma 20 + 7 × second, see
// tests/fixtures/sites/video/make-clip.sh); the picture comes back in full range.
inline int tickSecond(const QImage& image)
{
    const int grey = qGray(image.pixel(image.width() / 2, image.height() / 2));
    return qRound((grey * 219.0 / 255.0 + 16.0 - 20.0) / 7.0);
}
