#include "KSWebPShrink.h"

#include <QThreadPool>

#include <webp/decode.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

// The per-row loops also get a wider-vector build, picked at load time where the processor has
// it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define KS_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KS_VECTOR_CLONES
#endif

// Area-resampling taps of one dimension: output i is the mean of the source span
// [i·source/out, (i+1)·source/out), each source sample weighted by how much of it lies inside.
struct Axis {
    std::vector<int> first; // first source sample of each output
    std::vector<int> count; // how many source samples it takes
    std::vector<float> weights; // maxTaps per output, unused ones 0
    int maxTaps = 0;

    int end(int i) const { return first[size_t(i)] + count[size_t(i)]; }
    const float* weightsOf(int i) const { return weights.data() + size_t(i) * size_t(maxTaps); }
};

Axis areaAxis(int source, int out)
{
    // Whole numbers throughout: a source sample spans out units, an output span source units.
    Axis axis;
    axis.maxTaps = (source + out - 1) / out + 1;
    axis.first.resize(size_t(out));
    axis.count.resize(size_t(out));
    axis.weights.assign(size_t(out) * size_t(axis.maxTaps), 0.0f);
    for (int i = 0; i < out; ++i) {
        const int64_t from = int64_t(i) * source;
        const int64_t to = from + source;
        const int first = int(from / out);
        const int last = int(std::min<int64_t>((to + out - 1) / out, source)); // exclusive
        axis.first[size_t(i)] = first;
        axis.count[size_t(i)] = last - first;
        float* weights = axis.weights.data() + size_t(i) * size_t(axis.maxTaps);
        for (int j = first; j < last; ++j) {
            const int64_t covered
                = std::min<int64_t>(to, int64_t(j + 1) * out) - std::max<int64_t>(from, int64_t(j) * out);
            weights[j - first] = float(covered) / float(source);
        }
    }
    return axis;
}

struct Planes {
    const uint8_t* y;
    const uint8_t* u;
    const uint8_t* v;
    int width;
    int height;
    int lumaStride;
    int chromaStride;
};

// The weighted sum of a few source rows, kept at full precision for the horizontal step. Up to
// four taps go in one pass, so each sum is written once for the common tap counts.
KS_VECTOR_CLONES void sumRows(
    const uint8_t* plane, int stride, int first, const float* weights, int count, float* sum, int width)
{
    for (int k = 0; k < count; k += 4) {
        const int taps = std::min(4, count - k);
        const uint8_t* row[4];
        float w[4];
        for (int i = 0; i < 4; ++i) {
            // Missing taps repeat the last row with no weight.
            row[i] = plane + size_t(first + k + std::min(i, taps - 1)) * size_t(stride);
            w[i] = i < taps ? weights[k + i] : 0.0f;
        }
        if (k == 0) {
            for (int x = 0; x < width; ++x)
                sum[x] = w[0] * float(row[0][x]) + w[1] * float(row[1][x]) + w[2] * float(row[2][x])
                    + w[3] * float(row[3][x]);
        } else {
            for (int x = 0; x < width; ++x)
                sum[x] += w[0] * float(row[0][x]) + w[1] * float(row[1][x]) + w[2] * float(row[2][x])
                    + w[3] * float(row[3][x]);
        }
    }
}

// Shown rows are made eight at a time, one lane per row, so that the horizontal taps, which are
// the same for every row, run on all eight at once. The lanes claim no more than a float's
// alignment: the wide build must not assume what the plain build's memory does not promise.
constexpr int kBand = 8;
using Lanes = float __attribute__((vector_size(kBand * sizeof(float)), aligned(alignof(float)), may_alias));
using IntLanes = int32_t __attribute__((vector_size(kBand * sizeof(int32_t)), aligned(alignof(int32_t))));

// Puts eight rows of n values side by side: lane r of out[j] is rows[r][j].
KS_VECTOR_CLONES void interleave(const float* const* rows, int n, Lanes* out)
{
    int j = 0;
#if defined(__GNUC__) && !defined(__clang__)
    for (; j + kBand <= n; j += kBand) {
        Lanes v[kBand];
        for (int r = 0; r < kBand; ++r)
            v[r] = *reinterpret_cast<const Lanes*>(rows[r] + j);
        // An 8×8 transpose: pairs, then quads, then halves.
        constexpr IntLanes lowPairs { 0, 8, 1, 9, 4, 12, 5, 13 };
        constexpr IntLanes highPairs { 2, 10, 3, 11, 6, 14, 7, 15 };
        constexpr IntLanes lowQuads { 0, 1, 8, 9, 4, 5, 12, 13 };
        constexpr IntLanes highQuads { 2, 3, 10, 11, 6, 7, 14, 15 };
        constexpr IntLanes lowHalves { 0, 1, 2, 3, 8, 9, 10, 11 };
        constexpr IntLanes highHalves { 4, 5, 6, 7, 12, 13, 14, 15 };
        Lanes t[kBand];
        for (int r = 0; r < kBand; r += 2) {
            t[r] = __builtin_shuffle(v[r], v[r + 1], lowPairs);
            t[r + 1] = __builtin_shuffle(v[r], v[r + 1], highPairs);
        }
        const Lanes q[kBand] = {
            __builtin_shuffle(t[0], t[2], lowQuads),
            __builtin_shuffle(t[0], t[2], highQuads),
            __builtin_shuffle(t[1], t[3], lowQuads),
            __builtin_shuffle(t[1], t[3], highQuads),
            __builtin_shuffle(t[4], t[6], lowQuads),
            __builtin_shuffle(t[4], t[6], highQuads),
            __builtin_shuffle(t[5], t[7], lowQuads),
            __builtin_shuffle(t[5], t[7], highQuads),
        };
        for (int c = 0; c < kBand / 2; ++c) {
            out[j + c] = __builtin_shuffle(q[c], q[c + 4], lowHalves);
            out[j + c + 4] = __builtin_shuffle(q[c], q[c + 4], highHalves);
        }
    }
#endif
    for (; j < n; ++j) {
        for (int r = 0; r < kBand; ++r)
            out[j][r] = rows[r][j];
    }
}

// Fixed point with 8 fraction bits to a byte, in place (by reference: a wide vector passed by
// value would differ between the two builds).
inline void clampToByte(IntLanes& value)
{
    value >>= 8;
    value = value < 0 ? 0 : value;
    value = value > 255 ? 255 : value;
}

// Eight shown rows from the interleaved vertical sums: the horizontal taps, then the colour.
KS_VECTOR_CLONES void shownBand(const Axis& lumaX, const Axis& chromaX, const Lanes* sumY, const Lanes* sumU,
    const Lanes* sumV, uint32_t* const* lines, int rows, int width)
{
    for (int x = 0; x < width; ++x) {
        const float* wy = lumaX.weightsOf(x);
        const Lanes* y = sumY + lumaX.first[size_t(x)];
        Lanes luma = Lanes {} + 0.5f;
        for (int k = 0; k < lumaX.maxTaps; ++k)
            luma += wy[k] * y[k];
        const float* wc = chromaX.weightsOf(x);
        const Lanes* su = sumU + chromaX.first[size_t(x)];
        const Lanes* sv = sumV + chromaX.first[size_t(x)];
        Lanes u = Lanes {} + 0.5f;
        Lanes v = u;
        for (int k = 0; k < chromaX.maxTaps; ++k) {
            u += wc[k] * su[k];
            v += wc[k] * sv[k];
        }
        // BT.601 studio range, as VP8 codes it; fixed point with 8 fraction bits.
        const IntLanes c = 298 * (__builtin_convertvector(luma, IntLanes) - 16) + 128;
        const IntLanes d = __builtin_convertvector(u, IntLanes) - 128;
        const IntLanes e = __builtin_convertvector(v, IntLanes) - 128;
        IntLanes red = c + 409 * e;
        IntLanes green = c - 100 * d - 208 * e;
        IntLanes blue = c + 516 * d;
        clampToByte(red);
        clampToByte(green);
        clampToByte(blue);
        const IntLanes pixel = int32_t(0xff000000u) | (red << 16) | (green << 8) | blue;
        for (int r = 0; r < rows; ++r)
            lines[r][x] = uint32_t(pixel[r]);
    }
}

// How shown rows are made from the decoded planes; read by every thread that makes them.
struct Resampling {
    Resampling(const Planes& planes, QImage& image)
        : planes(planes)
        , image(image)
        , lumaX(areaAxis(planes.width, image.width()))
        , lumaY(areaAxis(planes.height, image.height()))
        , chromaX(areaAxis((planes.width + 1) / 2, image.width()))
        , chromaY(areaAxis((planes.height + 1) / 2, image.height()))
    {
    }

    // Whether the first lumaRows decoded rows of the page hold all that shown row row needs.
    bool ready(int row, int lumaRows) const
    {
        const int chromaRows = lumaRows >= planes.height ? (planes.height + 1) / 2 : lumaRows / 2;
        return lumaY.end(row) <= lumaRows && chromaY.end(row) <= chromaRows;
    }

    const Planes planes;
    QImage& image;
    const Axis lumaX;
    const Axis lumaY;
    const Axis chromaX;
    const Axis chromaY;
};

// One thread's share of the bands, with the sums it works in.
class BandMaker {
public:
    explicit BandMaker(const Resampling& resampling)
        : m_r(resampling)
        , m_y(resampling.planes.y, resampling.planes.lumaStride, resampling.planes.width, resampling.lumaY,
              resampling.lumaX.maxTaps)
        , m_u(resampling.planes.u, resampling.planes.chromaStride, (resampling.planes.width + 1) / 2,
              resampling.chromaY, resampling.chromaX.maxTaps)
        , m_v(resampling.planes.v, resampling.planes.chromaStride, (resampling.planes.width + 1) / 2,
              resampling.chromaY, resampling.chromaX.maxTaps)
    {
    }

    // Shown rows kBand·band onwards, at most kBand of them.
    void make(int band)
    {
        const int top = band * kBand;
        const int rows = std::min(kBand, m_r.image.height() - top);
        uint32_t* lines[kBand];
        for (int r = 0; r < kBand; ++r) {
            // Past the last row the band repeats it, never stored.
            const int row = top + std::min(r, rows - 1);
            m_y.sum(r, row);
            m_u.sum(r, row);
            m_v.sum(r, row);
            lines[r] = reinterpret_cast<uint32_t*>(m_r.image.scanLine(row));
        }
        shownBand(
            m_r.lumaX, m_r.chromaX, m_y.lanes(), m_u.lanes(), m_v.lanes(), lines, rows, m_r.image.width());
    }

private:
    // One plane's vertical sums for the eight rows of a band, then the same side by side as lanes.
    // Both are kept as floats: containers drop the lanes' alignment attribute.
    class PlaneSums {
    public:
        PlaneSums(const uint8_t* plane, int stride, int width, const Axis& vertical, int horizontalTaps)
            : m_plane(plane)
            , m_stride(stride)
            , m_width(width)
            , m_vertical(vertical)
            , m_rows(size_t(kBand) * size_t(width))
            // The last taps of a row may reach past its end with no weight: zeros, never garbage.
            , m_lanes(size_t(kBand) * size_t(width + horizontalTaps), 0.0f)
        {
        }

        void sum(int lane, int row)
        {
            float* out = m_rows.data() + size_t(lane) * size_t(m_width);
            const auto at = size_t(row);
            sumRows(m_plane, m_stride, m_vertical.first[at], m_vertical.weightsOf(row), m_vertical.count[at],
                out, m_width);
            m_rowOf[lane] = out;
        }

        const Lanes* lanes()
        {
            auto* lanes = reinterpret_cast<Lanes*>(m_lanes.data());
            interleave(m_rowOf, m_width, lanes);
            return lanes;
        }

    private:
        const uint8_t* const m_plane;
        const int m_stride;
        const int m_width;
        const Axis& m_vertical;
        std::vector<float> m_rows;
        std::vector<float> m_lanes;
        const float* m_rowOf[kBand] = {};
    };

    const Resampling& m_r;
    PlaneSums m_y;
    PlaneSums m_u;
    PlaneSums m_v;
};

// The decoding thread and a helper share the shown rows: the helper makes each as soon as the
// rows it needs are decoded, and once the decoding ends both make what is left.
struct Sharing {
    std::mutex lock;
    std::condition_variable changed;
    int lumaRows = 0; // decoded so far
    int wakeAt = INT_MAX; // where the sleeping helper wants waking
    bool ended = false; // no more rows will come
    bool helperDone = false; // the helper touches nothing shared any more
    std::atomic<int> nextBand { 0 };

    // Makes the bands no thread has taken, in order, while they are ready.
    void makeReady(const Resampling& resampling, BandMaker& maker, int lumaRows)
    {
        const int height = resampling.image.height();
        const int bands = (height + kBand - 1) / kBand;
        for (int band = nextBand.load();
             band < bands && resampling.ready(std::min(height, (band + 1) * kBand) - 1, lumaRows);) {
            if (nextBand.compare_exchange_weak(band, band + 1))
                maker.make(band++);
        }
    }
};

// Below this many pixels, a helper costs more than it saves.
constexpr int64_t kHelpedPixels = 512 * 512;

}

QImage KSDecodeWebPShrunk(const QByteArray& bytes, const WebPBitstreamFeatures& features, const QSize& out)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return {};
    config.input = features;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const size_t size = size_t(bytes.size());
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
    // cost more in page faults than the resampling itself. Larger images get their own.
    constexpr size_t kKeptPlaneBytes = 8u << 20;
    thread_local std::unique_ptr<uint8_t[]> kept;
    std::unique_ptr<uint8_t[]> own;
    const size_t planeBytes = lumaBytes + 2 * chromaBytes;
    if (planeBytes <= kKeptPlaneBytes && !kept)
        kept.reset(new (std::nothrow) uint8_t[kKeptPlaneBytes]);
    if (planeBytes > kKeptPlaneBytes)
        own.reset(new (std::nothrow) uint8_t[planeBytes]);
    uint8_t* const planes = planeBytes <= kKeptPlaneBytes ? kept.get() : own.get();
    QImage image(out, QImage::Format_RGB32);
    if (!planes || image.isNull())
        return {};
    // Every shown pixel averages at least 2×2 samples, which smooths block edges away, so the
    // in-loop deblocking filter is skipped.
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
    const Resampling resampling({ yuv.y, yuv.u, yuv.v, width, height, yuv.y_stride, yuv.u_stride }, image);

    // A large page is decoded in steps while a helper makes the shown rows each step completes,
    // so that the shown image is ready about when the decoding ends. The helper is woken every
    // eighth of the page at most: each wake costs a system call, dearer than the rows it brings.
    Sharing sharing;
    const int batch = std::max(16, height / 8);
    const bool helped = int64_t(width) * height >= kHelpedPixels
        && QThreadPool::globalInstance()->tryStart([&sharing, &resampling, batch, height] {
               BandMaker maker(resampling);
               std::unique_lock lock(sharing.lock);
               for (;;) {
                   const int rows = sharing.lumaRows;
                   const bool ended = sharing.ended;
                   lock.unlock();
                   sharing.makeReady(resampling, maker, rows);
                   lock.lock();
                   if (ended || sharing.nextBand.load() * kBand >= resampling.image.height())
                       break;
                   sharing.wakeAt = std::min(height, rows + batch);
                   sharing.changed.wait(
                       lock, [&] { return sharing.ended || sharing.lumaRows >= sharing.wakeAt; });
                   sharing.wakeAt = INT_MAX;
               }
               sharing.helperDone = true;
               sharing.changed.notify_all(); // under the lock: sharing may be gone once it is released
           });
    if (!helped) {
        const VP8StatusCode status = WebPDecode(data, size, &config);
        WebPFreeDecBuffer(&config.output);
        if (status != VP8_STATUS_OK)
            return {};
        BandMaker maker(resampling);
        sharing.makeReady(resampling, maker, height);
        return image;
    }
    WebPIDecoder* decoder = WebPIDecode(nullptr, 0, &config);
    VP8StatusCode status = decoder ? VP8_STATUS_SUSPENDED : VP8_STATUS_OUT_OF_MEMORY;
    const size_t step = std::max<size_t>(size / 48, 256);
    for (size_t given = 0; status == VP8_STATUS_SUSPENDED && given < size;) {
        given = std::min(size, given + step);
        status = WebPIUpdate(decoder, data, given);
        int rows = 0;
        WebPIDecGetYUVA(
            decoder, &rows, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        const std::lock_guard lock(sharing.lock);
        sharing.lumaRows = status == VP8_STATUS_OK ? height : std::max(sharing.lumaRows, rows);
        if (sharing.lumaRows >= sharing.wakeAt)
            sharing.changed.notify_one();
    }
    {
        const std::lock_guard lock(sharing.lock);
        sharing.ended = true;
        sharing.changed.notify_one();
    }
    if (status == VP8_STATUS_OK) {
        BandMaker maker(resampling);
        sharing.makeReady(resampling, maker, height);
    }
    {
        std::unique_lock lock(sharing.lock);
        sharing.changed.wait(lock, [&] { return sharing.helperDone; });
    }
    WebPIDelete(decoder);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK)
        return {};
    return image;
}
