#include "KSPngDecode.h"

#include <QIODevice>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <png.h>

struct KSPngDecoder::State {
    QIODevice* device = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    bool headerRead = false;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
    int interlace = PNG_INTERLACE_NONE;
    bool alpha = false;
    char message[200] = {};
};

namespace {

void onError(png_structp png, png_const_charp message)
{
    auto* s = static_cast<KSPngDecoder::State*>(png_get_error_ptr(png));
    std::snprintf(s->message, sizeof s->message, "%s", message);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp)
{
}

void readData(png_structp png, png_bytep data, size_t length)
{
    auto* s = static_cast<KSPngDecoder::State*>(png_get_io_ptr(png));
    if (s->device->read(reinterpret_cast<char*>(data), qint64(length)) != qint64(length))
        png_error(png, "PNG image cut short");
}

// Each step through libpng answers false when it ended in an error. None holds an object with a
// destructor: the error's long jump would skip it.
bool readInfoStep(KSPngDecoder::State* s)
{
    if (setjmp(png_jmpbuf(s->png)))
        return false;
    png_read_info(s->png, s->info);
    png_get_IHDR(s->png, s->info, &s->width, &s->height, &s->bitDepth, &s->colourType, &s->interlace, nullptr,
        nullptr);
    return true;
}

// Every pixel comes as four bytes in the order of QImage::Format_ARGB32.
bool setUpStep(KSPngDecoder::State* s)
{
    if (setjmp(png_jmpbuf(s->png)))
        return false;
    png_structp png = s->png;
    const bool transparency = png_get_valid(png, s->info, PNG_INFO_tRNS);
    s->alpha = (s->colourType & PNG_COLOR_MASK_ALPHA) || transparency;
    if (s->colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (s->colourType == PNG_COLOR_TYPE_GRAY && s->bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (transparency)
        png_set_tRNS_to_alpha(png);
    if (s->bitDepth == 16)
        png_set_strip_16(png);
    if (!(s->colourType & PNG_COLOR_MASK_COLOR))
        png_set_gray_to_rgb(png);
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    png_set_bgr(png);
    if (!s->alpha)
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
#else
    png_set_swap_alpha(png);
    if (!s->alpha)
        png_set_filler(png, 0xff, PNG_FILLER_BEFORE);
#endif
    if (s->interlace != PNG_INTERLACE_NONE)
        png_set_interlace_handling(png);
    png_read_update_info(png, s->info);
    if (png_get_rowbytes(png, s->info) != size_t(s->width) * 4) {
        std::snprintf(s->message, sizeof s->message, "unexpected PNG row layout");
        return false;
    }
    return true;
}

// An interlaced image: every pass into the whole image.
bool readWholeStep(KSPngDecoder::State* s, uchar* bits, qsizetype bytesPerLine)
{
    if (setjmp(png_jmpbuf(s->png)))
        return false;
    const int passes = s->interlace != PNG_INTERLACE_NONE ? 7 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < s->height; ++y)
            png_read_row(s->png, bits + qsizetype(y) * bytesPerLine, nullptr);
    }
    return true;
}

// Rows stored one after another, each averaged into the output row it falls in.
struct Shrink {
    QImage* out;
    std::vector<quint64> sums; // 4 channels per output column, alpha premultiplied
    std::vector<int> columnOf; // output column of each stored column
    std::vector<quint32> columnCount; // stored columns in each output column
    std::vector<uchar> row; // one stored row
};

void flushRow(Shrink& shrink, int y, quint64 rows, bool alpha)
{
    auto* line = reinterpret_cast<QRgb*>(shrink.out->scanLine(y));
    for (int x = 0; x < shrink.out->width(); ++x) {
        const quint64 n = quint64(shrink.columnCount[size_t(x)]) * rows;
        const quint64* sum = shrink.sums.data() + size_t(x) * 4;
        const auto mean = [&](int c) { return int((sum[c] + n / 2) / n); };
        line[x] = alpha ? qRgba(mean(0), mean(1), mean(2), mean(3)) : qRgb(mean(0), mean(1), mean(2));
    }
    std::fill(shrink.sums.begin(), shrink.sums.end(), 0);
}

bool readShrunkStep(KSPngDecoder::State* s, Shrink* shrink)
{
    if (setjmp(png_jmpbuf(s->png)))
        return false;
    const int outHeight = shrink->out->height();
    int current = 0;
    quint64 rowsIn = 0;
    for (png_uint_32 y = 0; y < s->height; ++y) {
        png_read_row(s->png, shrink->row.data(), nullptr);
        const int target = int(quint64(y) * quint64(outHeight) / s->height);
        if (target != current) {
            flushRow(*shrink, current, rowsIn, s->alpha);
            current = target;
            rowsIn = 0;
        }
        ++rowsIn;
        const auto* pixel = reinterpret_cast<const QRgb*>(shrink->row.data());
        for (png_uint_32 x = 0; x < s->width; ++x) {
            const QRgb p = pixel[x];
            quint64* sum = shrink->sums.data() + size_t(shrink->columnOf[x]) * 4;
            const uint a = uint(qAlpha(p));
            if (s->alpha) {
                sum[0] += qRed(p) * a / 255;
                sum[1] += qGreen(p) * a / 255;
                sum[2] += qBlue(p) * a / 255;
                sum[3] += a;
            } else {
                sum[0] += uint(qRed(p));
                sum[1] += uint(qGreen(p));
                sum[2] += uint(qBlue(p));
            }
        }
    }
    if (rowsIn > 0)
        flushRow(*shrink, current, rowsIn, s->alpha);
    return true;
}

} // namespace

KSPngDecoder::KSPngDecoder(QIODevice* device)
    : m_state(std::make_unique<State>())
{
    State* s = m_state.get();
    s->device = device;
    s->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, s, onError, onWarning);
    if (s->png)
        s->info = png_create_info_struct(s->png);
    if (s->info)
        png_set_read_fn(s->png, s, readData);
}

KSPngDecoder::~KSPngDecoder()
{
    if (m_state->png)
        png_destroy_read_struct(&m_state->png, m_state->info ? &m_state->info : nullptr, nullptr);
}

bool KSPngDecoder::readHeader(QString* error)
{
    State* s = m_state.get();
    s->headerRead = s->info && readInfoStep(s) && s->width > 0 && s->height > 0 && s->width <= INT_MAX / 4
        && s->height <= INT_MAX;
    if (!s->headerRead && error)
        *error = s->info ? QString::fromUtf8(s->message) : QStringLiteral("out of memory");
    return s->headerRead;
}

QSize KSPngDecoder::size() const
{
    return m_state->headerRead ? QSize(int(m_state->width), int(m_state->height)) : QSize();
}

qint64 KSPngDecoder::heldBytes(const QSize& out) const
{
    const QSize stored = size();
    if (!stored.isValid())
        return 0;
    const qint64 shown = qint64(out.width()) * out.height() * 4;
    // libpng's own rows: the row being read and the one before it, at 8 bytes a pixel at most.
    const qint64 rows = qint64(stored.width()) * 8 * 2;
    if (m_state->interlace != PNG_INTERLACE_NONE || out == stored)
        return qint64(stored.width()) * stored.height() * 4 + (out != stored ? shown : 0) + rows;
    return shown + rows + qint64(stored.width()) * (4 + 4) + qint64(out.width()) * (4 * 8 + 4);
}

QImage KSPngDecoder::decode(const QSize& out, QString* error)
{
    State* s = m_state.get();
    if (!s->headerRead)
        return {};
    auto fail = [&]() -> QImage {
        if (error)
            *error = QString::fromUtf8(s->message);
        return {};
    };
    if (!setUpStep(s))
        return fail();
    const QSize stored = size();
    const QImage::Format format = s->alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    if (s->interlace != PNG_INTERLACE_NONE || out == stored) {
        QImage image(stored, format);
        if (image.isNull()) {
            if (error)
                *error = QStringLiteral("image too large");
            return {};
        }
        if (!readWholeStep(s, image.bits(), image.bytesPerLine()))
            return fail();
        // In place, so the scaling below makes no premultiplied copy of the whole.
        if (s->alpha)
            image.convertTo(QImage::Format_ARGB32_Premultiplied);
        if (out != stored)
            image = image.scaled(out, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return image;
    }
    QImage image(out, s->alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (image.isNull()) {
        if (error)
            *error = QStringLiteral("image too large");
        return {};
    }
    Shrink shrink;
    shrink.out = &image;
    shrink.sums.assign(size_t(out.width()) * 4, 0);
    shrink.columnOf.resize(s->width);
    shrink.columnCount.assign(size_t(out.width()), 0);
    for (png_uint_32 x = 0; x < s->width; ++x) {
        shrink.columnOf[x] = int(quint64(x) * quint64(out.width()) / s->width);
        ++shrink.columnCount[size_t(shrink.columnOf[x])];
    }
    shrink.row.resize(size_t(s->width) * 4);
    if (!readShrunkStep(s, &shrink))
        return fail();
    return image;
}
