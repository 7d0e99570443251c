#include "KSWebPShrink.h"

#include <webp/decode.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <new>

namespace {

// The two per-pixel loops also get a wider-vector build, picked at load time where the processor
// has it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define KS_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KS_VECTOR_CLONES
#endif

inline uint32_t clampedByte(int value)
{
    return uint32_t(std::min(std::max(value >> 8, 0), 255));
}

struct Planes {
    const uint8_t* y;
    const uint8_t* u;
    const uint8_t* v;
    int lumaStride;
    int chromaStride;
};

// One row of the block-averaged image, its Y, U and V in the red, green and blue bytes: each
// pixel the mean of a block × block square of luma and the matching (block / 2)² square of
// chroma. The common block of 2 has its own loop, which the compiler vectorises.
KS_VECTOR_CLONES void averageRow(const Planes& planes, int row, int block, uint32_t* line, int width)
{
    const auto pack
        = [](uint32_t y, uint32_t u, uint32_t v) { return 0xff000000u | (y << 16) | (u << 8) | v; };
    if (block == 2) {
        const uint8_t* top = planes.y + size_t(row) * 2 * size_t(planes.lumaStride);
        const uint8_t* bottom = top + planes.lumaStride;
        const uint8_t* u = planes.u + size_t(row) * size_t(planes.chromaStride);
        const uint8_t* v = planes.v + size_t(row) * size_t(planes.chromaStride);
        for (int x = 0; x < width; ++x) {
            const uint32_t luma = (top[2 * x] + top[2 * x + 1] + bottom[2 * x] + bottom[2 * x + 1] + 2) >> 2;
            line[x] = pack(luma, u[x], v[x]);
        }
        return;
    }
    const int chromaBlock = block / 2;
    const int lumaShift = 2 * std::countr_zero(unsigned(block));
    const int chromaShift = 2 * std::countr_zero(unsigned(chromaBlock));
    for (int x = 0; x < width; ++x) {
        uint32_t luma = 0;
        for (int dy = 0; dy < block; ++dy) {
            const uint8_t* at
                = planes.y + (size_t(row) * block + dy) * size_t(planes.lumaStride) + size_t(x) * block;
            for (int dx = 0; dx < block; ++dx)
                luma += at[dx];
        }
        uint32_t u = 0;
        uint32_t v = 0;
        for (int dy = 0; dy < chromaBlock; ++dy) {
            const size_t at
                = (size_t(row) * chromaBlock + dy) * size_t(planes.chromaStride) + size_t(x) * chromaBlock;
            for (int dx = 0; dx < chromaBlock; ++dx) {
                u += planes.u[at + dx];
                v += planes.v[at + dx];
            }
        }
        const auto mean = [](uint32_t sum, int shift) { return (sum + (1u << shift >> 1)) >> shift; };
        line[x] = pack(mean(luma, lumaShift), mean(u, chromaShift), mean(v, chromaShift));
    }
}

// Turns the packed Y, U and V of each pixel into its colour, in place.
KS_VECTOR_CLONES void rgbFromYuv(QImage& image)
{
    const int width = image.width();
    for (int row = 0; row < image.height(); ++row) {
        auto* line = reinterpret_cast<uint32_t*>(image.scanLine(row));
        for (int x = 0; x < width; ++x) {
            const uint32_t pixel = line[x];
            // BT.601 studio range, as VP8 codes it; fixed point with 8 fraction bits.
            const int c = 298 * (int((pixel >> 16) & 0xff) - 16) + 128;
            const int d = int((pixel >> 8) & 0xff) - 128;
            const int e = int(pixel & 0xff) - 128;
            line[x] = 0xff000000u | (clampedByte(c + 409 * e) << 16)
                | (clampedByte(c - 100 * d - 208 * e) << 8) | clampedByte(c + 516 * d);
        }
    }
}

}

QImage KSDecodeWebPShrunk(const QByteArray& bytes, const WebPBitstreamFeatures& features, const QSize& out)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return {};
    config.input = features;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const int width = config.input.width;
    const int height = config.input.height;
    if (config.input.format != 1 || config.input.has_alpha || config.input.has_animation || out.isEmpty()
        || out.width() * 2 > width || out.height() * 2 > height)
        return {};
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    const size_t lumaBytes = size_t(width) * size_t(height);
    const size_t chromaBytes = size_t(chromaWidth) * size_t(chromaHeight);
    // Each decoding thread keeps the planes of a page-sized image: fresh pages for every image
    // cost more in page faults than the averaging itself. Larger images get their own.
    constexpr size_t kKeptPlaneBytes = 8u << 20;
    thread_local std::unique_ptr<uint8_t[]> kept;
    std::unique_ptr<uint8_t[]> own;
    const size_t planeBytes = lumaBytes + 2 * chromaBytes;
    if (planeBytes <= kKeptPlaneBytes && !kept)
        kept.reset(new (std::nothrow) uint8_t[kKeptPlaneBytes]);
    if (planeBytes > kKeptPlaneBytes)
        own.reset(new (std::nothrow) uint8_t[planeBytes]);
    uint8_t* const planes = planeBytes <= kKeptPlaneBytes ? kept.get() : own.get();
    if (!planes)
        return {};
    // Averaging at least 2×2 samples per pixel smooths block edges away, so the in-loop
    // deblocking filter is skipped.
    config.options.bypass_filtering = 1;
    config.output.colorspace = MODE_YUV;
    config.output.is_external_memory = 1;
    WebPYUVABuffer& yuv = config.output.u.YUVA;
    yuv.y = planes;
    yuv.u = yuv.y + lumaBytes;
    yuv.v = yuv.u + chromaBytes;
    yuv.y_stride = width;
    yuv.u_stride = yuv.v_stride = chromaWidth;
    yuv.y_size = lumaBytes;
    yuv.u_size = yuv.v_size = chromaBytes;
    const VP8StatusCode status = WebPDecode(data, size_t(bytes.size()), &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK)
        return {};

    // Blocks of the largest power of two that keeps the averaged image at least the shown size.
    // Qt's smooth scaling takes it the rest of the way while it still holds Y, U and V (the
    // scaling is linear in each byte), so only the shown pixels are converted.
    int block = 2;
    while (block < 64 && out.width() * block * 2 <= width && out.height() * block * 2 <= height)
        block *= 2;
    QImage averaged(width / block, height / block, QImage::Format_RGB32);
    if (averaged.isNull())
        return {};
    const Planes source { yuv.y, yuv.u, yuv.v, yuv.y_stride, yuv.u_stride };
    for (int row = 0; row < averaged.height(); ++row)
        averageRow(source, row, block, reinterpret_cast<uint32_t*>(averaged.scanLine(row)), averaged.width());
    QImage image = averaged.size() == out
        ? std::move(averaged)
        : averaged.scaled(out, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (image.format() != QImage::Format_RGB32 || image.isNull())
        return {};
    rgbFromYuv(image);
    return image;
}
