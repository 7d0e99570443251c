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

// Rows stored one after another, averaged into the shown size as they come. Each stored pixel
// adds to the output pixels it overlaps by the share it covers: a plain count per output column
// turns fine stripes into stripes again wherever a column takes one stored column instead of two.
struct Shrink {
    QImage* out;
    std::vector<double> current; // 4 channels per output column, alpha premultiplied
    std::vector<double> next; // the output row a stored row reaches into
    double currentWeight = 0;
    double nextWeight = 0;
    std::vector<int> columnOf; // first output column of each stored column
    std::vector<float> firstShare; // the part of it there; the rest goes to the column after
    std::vector<uchar> row; // one stored row
};

void flushRow(Shrink& shrink, int y, bool alpha)
{
    auto* line = reinterpret_cast<QRgb*>(shrink.out->scanLine(y));
    // Every output column takes a whole column's worth of stored columns; only the rows vary.
    const double n = shrink.currentWeight > 0 ? shrink.currentWeight : 1;
    for (int x = 0; x < shrink.out->width(); ++x) {
        const double* sum = shrink.current.data() + size_t(x) * 4;
        const auto mean = [&](int c) { return qBound(0, int(sum[c] / n + 0.5), 255); };
        line[x] = alpha ? qRgba(mean(0), mean(1), mean(2), mean(3)) : qRgb(mean(0), mean(1), mean(2));
    }
    shrink.current.swap(shrink.next);
    std::fill(shrink.next.begin(), shrink.next.end(), 0.0);
    shrink.currentWeight = shrink.nextWeight;
    shrink.nextWeight = 0;
}

void addRow(Shrink& shrink, std::vector<double>& sums, double weight, double span, bool alpha)
{
    if (weight <= 0)
        return;
    const int outWidth = shrink.out->width();
    const auto* pixel = reinterpret_cast<const QRgb*>(shrink.row.data());
    for (size_t x = 0; x < shrink.columnOf.size(); ++x) {
        const QRgb p = pixel[x];
        double c[4];
        if (alpha) {
            const double a = qAlpha(p);
            c[0] = qRed(p) * a / 255;
            c[1] = qGreen(p) * a / 255;
            c[2] = qBlue(p) * a / 255;
            c[3] = a;
        } else {
            c[0] = qRed(p);
            c[1] = qGreen(p);
            c[2] = qBlue(p);
            c[3] = 0;
        }
        const int column = shrink.columnOf[x];
        const double first = shrink.firstShare[x] * weight;
        double* sum = sums.data() + size_t(column) * 4;
        for (int i = 0; i < 4; ++i)
            sum[i] += c[i] * first;
        const double rest = span * weight - first;
        if (rest > 0 && column + 1 < outWidth) {
            for (int i = 0; i < 4; ++i)
                sum[4 + i] += c[i] * rest;
        }
    }
}

bool readShrunkStep(KSPngDecoder::State* s, Shrink* shrink)
{
    if (setjmp(png_jmpbuf(s->png)))
        return false;
    const int outHeight = shrink->out->height();
    const double span = double(shrink->out->width()) / s->width; // of an output column, per stored one
    const double rowSpan = double(outHeight) / s->height;
    int current = 0;
    for (png_uint_32 y = 0; y < s->height; ++y) {
        png_read_row(s->png, shrink->row.data(), nullptr);
        const double from = y * rowSpan;
        const int target = qMin(int(from), outHeight - 1);
        while (current < target)
            flushRow(*shrink, current++, s->alpha);
        const double first = qMin(double(target + 1), from + rowSpan) - from;
        const double rest = target + 1 < outHeight ? rowSpan - first : 0;
        addRow(*shrink, shrink->current, first, span, s->alpha);
        shrink->currentWeight += first;
        addRow(*shrink, shrink->next, rest, span, s->alpha);
        shrink->nextWeight += qMax(0.0, rest);
    }
    while (current < outHeight)
        flushRow(*shrink, current++, s->alpha);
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
    return shown + rows + qint64(stored.width()) * (4 + 4 + 4) + qint64(out.width()) * (4 * 8 * 2);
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
    shrink.current.assign(size_t(out.width()) * 4, 0.0);
    shrink.next.assign(size_t(out.width()) * 4, 0.0);
    shrink.columnOf.resize(s->width);
    shrink.firstShare.resize(s->width);
    const double span = double(out.width()) / s->width;
    for (png_uint_32 x = 0; x < s->width; ++x) {
        const double from = x * span;
        const int column = qMin(int(from), out.width() - 1);
        shrink.columnOf[x] = column;
        shrink.firstShare[x] = float(qMin(double(column + 1), from + span) - from);
    }
    shrink.row.resize(size_t(s->width) * 4);
    if (!readShrunkStep(s, &shrink))
        return fail();
    return image;
}
