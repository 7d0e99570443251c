#pragma once

#include <QByteArray>
#include <QSize>

namespace fixture {

// A WebP of a few dozen bytes that declares size in its header. The lossless one is whole: every
// pixel is opaque black and costs the decoder nothing to read, so decoding it costs what its
// declared size costs. The lossy one holds a frame header and no frame.
QByteArray declaredLosslessWebP(const QSize& size);
QByteArray declaredLossyWebP(const QSize& size);

} // namespace fixture
