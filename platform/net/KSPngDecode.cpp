#include "KSPngDecode.h"

#include "KSRowShrink.h"

#include <QIODevice>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>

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

// The longest side a PNG may declare, the format's own (libpng's is 1,000,000 unless set): the
// decode budget counts what a picture of any size holds, and draws a long strip smaller.
constexpr png_uint_32 kMaxSide = PNG_UINT_31_MAX;
// The ancillary chunks libpng may keep, and the most it may allocate for any one chunk.
constexpr png_uint_32 kMaxKeptChunks = 32;
constexpr png_alloc_size_t kMaxChunkBytes = 1024 * 1024;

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

bool readShrunkStep(KSPngDecoder::State* s, KSRowShrink* shrink)
{
    if (setjmp(png_jmpbuf(s->png)))
        return false;
    for (png_uint_32 y = 0; y < s->height; ++y) {
        png_read_row(s->png, shrink->row(), nullptr);
        shrink->addRow();
    }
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
    if (!s->info)
        return;
    png_set_read_fn(s->png, s, readData);
    // Only the pixels are wanted: text, profiles and every chunk unknown to libpng are skipped
    // unread rather than inflated and kept, and what libpng still keeps is held to small bounds,
    // so a file of a few MB cannot make it hold hundreds.
    png_set_user_limits(s->png, kMaxSide, kMaxSide);
    png_set_chunk_cache_max(s->png, kMaxKeptChunks);
    png_set_chunk_malloc_max(s->png, kMaxChunkBytes);
    png_set_keep_unknown_chunks(s->png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    static const png_byte skipped[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0";
    png_set_keep_unknown_chunks(s->png, PNG_HANDLE_CHUNK_NEVER, skipped, int(sizeof skipped / 5));
}

KSPngDecoder::~KSPngDecoder()
{
    if (m_state->png)
        png_destroy_read_struct(&m_state->png, m_state->info ? &m_state->info : nullptr, nullptr);
}

bool KSPngDecoder::readHeader(QString* error)
{
    State* s = m_state.get();
    if (!s->info || !readInfoStep(s)) {
        if (error)
            *error = s->info ? QString::fromUtf8(s->message) : QStringLiteral("out of memory");
        return false;
    }
    // A row of 32-bit pixels must fit a QImage's line.
    s->headerRead = s->width > 0 && s->height > 0 && s->width <= INT_MAX / 4 && s->height <= INT_MAX;
    if (!s->headerRead && error)
        *error = QStringLiteral("image too large: %1×%2 pixels").arg(s->width).arg(s->height);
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
    return shown + rows + KSRowShrink::heldBytes(stored.width(), out.width());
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
    QImage image = KSRowShrink::outputImage(
        out, s->alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (image.isNull()) {
        if (error)
            *error = QStringLiteral("image too large");
        return {};
    }
    KSRowShrink shrink(&image, int(s->width), int(s->height), s->alpha);
    if (!readShrunkStep(s, &shrink))
        return fail();
    return image;
}
