#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <webp/decode.h>

// Decodes a lossy WebP without alpha to a size at most half of its own by area-averaging its YUV
// planes: no full-size RGB image is made and libwebp's rescaler is not used, the two costs that
// made a shrunk decode no faster than a full one. A large page is resampled by a helper thread
// from the global pool while it decodes, when one is free. features are the image's, as
// WebPGetFeatures read them. Null when the image is damaged or does not qualify.
QImage KSDecodeWebPShrunk(const QByteArray& bytes, const WebPBitstreamFeatures& features, const QSize& out);
