#include "KSJpegDecode.h"

#include "KSRowShrink.h"

#include <QIODevice>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <sys/mman.h>

#include <jpeglib.h>

#include <jpegint.h>

#include <jerror.h>

namespace {

constexpr int kReadBytes = 64 * 1024;
// Each scan of a progressive frame redraws the whole frame's coefficients; encoders write about
// ten. A file of a few hundred bytes can hold thousands, which would take minutes to decode.
constexpr int kMaxScans = 256;
// The decoder's memory besides the coefficients: its tables and a few rows of every component.
constexpr qint64 kDecoderFixedBytes = 4 * 1024 * 1024;

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

struct Source {
    jpeg_source_mgr pub;
    QIODevice* device;
    JOCTET buffer[kReadBytes];
};

void errorExit(j_common_ptr info)
{
    auto* error = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

// Damaged data is drawn as far as it goes, as other decoders do; nothing is printed.
void emitMessage(j_common_ptr, int)
{
}
void outputMessage(j_common_ptr)
{
}

void initSource(j_decompress_ptr)
{
}
void termSource(j_decompress_ptr)
{
}

boolean fillInput(j_decompress_ptr info)
{
    auto* source = reinterpret_cast<Source*>(info->src);
    const qint64 read = source->device->read(reinterpret_cast<char*>(source->buffer), kReadBytes);
    if (read <= 0) {
        // A file cut short ends as if its end marker came, so what came is drawn.
        WARNMS(info, JWRN_JPEG_EOF);
        source->buffer[0] = JOCTET(0xFF);
        source->buffer[1] = JOCTET(JPEG_EOI);
        source->pub.bytes_in_buffer = 2;
    } else {
        source->pub.bytes_in_buffer = size_t(read);
    }
    source->pub.next_input_byte = source->buffer;
    return TRUE;
}

void skipInput(j_decompress_ptr info, long count)
{
    auto* source = reinterpret_cast<Source*>(info->src);
    if (count <= 0)
        return;
    if (size_t(count) <= source->pub.bytes_in_buffer) {
        source->pub.next_input_byte += count;
        source->pub.bytes_in_buffer -= size_t(count);
        return;
    }
    source->device->skip(qint64(count) - qint64(source->pub.bytes_in_buffer));
    source->pub.bytes_in_buffer = 0;
}

// The coefficients of a frame in several scans, mapped apart rather than taken from libjpeg's
// pools: it would zero them itself, touching every page once before the first scan is read (a
// fault a page: half a second for a 6300x6300 frame's 119 MB). Fresh pages are zero already, and
// are asked for as large pages, a fault every 2 MB. Rows of blocks the entropy decoder never
// reached are drawn from a row of zeros, their pages never touched: a file of a few hundred bytes
// declaring a large frame costs no more than what its data fills.
struct CoefficientArray {
    CoefficientArray(JDIMENSION blocksPerRow, JDIMENSION rowCount)
        : blocksPerRow(blocksPerRow)
        , rowCount(rowCount)
    {
    }
    ~CoefficientArray()
    {
        if (mapped)
            munmap(mapped, mappedBytes);
    }
    CoefficientArray(const CoefficientArray&) = delete;
    CoefficientArray& operator=(const CoefficientArray&) = delete;

    JDIMENSION blocksPerRow;
    JDIMENSION rowCount;
    void* mapped = nullptr;
    size_t mappedBytes = 0;
    std::vector<JBLOCKROW> rows;
    // What drawing reads: a row the decoder was handed with data left, else the row of zeros.
    std::vector<JBLOCKROW> drawn;
    std::vector<JCOEF> zeros;
};

} // namespace

struct KSJpegDecoder::State {
    jpeg_decompress_struct info;
    ErrorManager error;
    Source source;
    jpeg_progress_mgr progress;
    bool created = false;
    bool headerRead = false;
    // The first EXIF block, as far as its orientation can be read from it.
    bool exifSeen = false;
    QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone;
    std::vector<std::unique_ptr<CoefficientArray>> coefficients;
    // At most what was counted for them.
    qint64 coefficientLimit = 0;
    void (*realizeInPools)(j_common_ptr) = nullptr;
    void (*startEntropyPass)(j_decompress_ptr) = nullptr;
    boolean (*decodeMcu)(j_decompress_ptr, JBLOCKROW*) = nullptr;
};

namespace {

void refuseManyScans(j_common_ptr common)
{
    auto* info = reinterpret_cast<j_decompress_ptr>(common);
    if (info->input_scan_number > kMaxScans) {
        auto* error = reinterpret_cast<ErrorManager*>(info->err);
        std::snprintf(error->message, sizeof error->message, "JPEG image in more than %d scans", kMaxScans);
        error->pub.msg_code = 0;
        std::longjmp(error->jump, 1);
    }
}

KSJpegDecoder::State* stateOf(j_common_ptr common)
{
    return static_cast<KSJpegDecoder::State*>(common->client_data);
}

jvirt_barray_ptr requestCoefficients(
    j_common_ptr common, int, boolean, JDIMENSION blocksPerRow, JDIMENSION rowCount, JDIMENSION)
{
    KSJpegDecoder::State* s = stateOf(common);
    s->coefficients.push_back(std::make_unique<CoefficientArray>(blocksPerRow, rowCount));
    return reinterpret_cast<jvirt_barray_ptr>(s->coefficients.back().get());
}

// Maps every array asked for, aligned to large pages; false when the mapping fails or they would
// pass what was counted.
bool mapCoefficients(KSJpegDecoder::State* s)
{
    qint64 total = 0;
    for (const auto& array : s->coefficients) {
        if (array->mapped)
            continue;
        const size_t bytes = size_t(array->blocksPerRow) * array->rowCount * sizeof(JBLOCK);
        total += qint64(bytes);
        if (bytes == 0 || total > s->coefficientLimit)
            return false;
        array->mapped = KSRowShrink::mapInLargePages(bytes, &array->mappedBytes);
        if (!array->mapped)
            return false;
        array->rows.resize(array->rowCount);
        auto* block = static_cast<JBLOCK*>(array->mapped);
        for (JDIMENSION row = 0; row < array->rowCount; ++row)
            array->rows[row] = block + size_t(row) * array->blocksPerRow;
        array->zeros.assign(size_t(array->blocksPerRow) * DCTSIZE2, 0);
        array->drawn.assign(array->rowCount, reinterpret_cast<JBLOCKROW>(array->zeros.data()));
    }
    return true;
}

// The blocks of an MCU are about to be decoded: their rows are drawn from the coefficients from
// now on, unless the decoder has no data left (then it leaves them as they are).
boolean decodeMarking(j_decompress_ptr info, JBLOCKROW* blocks)
{
    KSJpegDecoder::State* s = stateOf(reinterpret_cast<j_common_ptr>(info));
    if (!info->entropy->insufficient_data) {
        for (int i = 0; i < info->blocks_in_MCU; ++i) {
            const auto* block = reinterpret_cast<const char*>(blocks[i]);
            for (const auto& array : s->coefficients) {
                const auto* start = static_cast<const char*>(array->mapped);
                const size_t rowBytes = size_t(array->blocksPerRow) * sizeof(JBLOCK);
                if (block >= start && block < start + rowBytes * array->rowCount) {
                    const size_t row = size_t(block - start) / rowBytes;
                    array->drawn[row] = array->rows[row];
                    break;
                }
            }
        }
    }
    return s->decodeMcu(info, blocks);
}

// Each scan may choose another way of decoding its MCUs.
void watchDecoding(j_decompress_ptr info)
{
    KSJpegDecoder::State* s = stateOf(reinterpret_cast<j_common_ptr>(info));
    if (info->entropy->decode_mcu != decodeMarking) {
        s->decodeMcu = info->entropy->decode_mcu;
        info->entropy->decode_mcu = decodeMarking;
    }
}

void startEntropyPass(j_decompress_ptr info)
{
    stateOf(reinterpret_cast<j_common_ptr>(info))->startEntropyPass(info);
    watchDecoding(info);
}

void realizeCoefficients(j_common_ptr common)
{
    KSJpegDecoder::State* s = stateOf(common);
    if (!mapCoefficients(s))
        ERREXIT(common, JERR_OUT_OF_MEMORY);
    s->realizeInPools(common);
    // The entropy decoder is made before the arrays are realized, and its first pass started after.
    auto* info = reinterpret_cast<j_decompress_ptr>(common);
    if (!s->coefficients.empty() && info->entropy && info->entropy->start_pass != startEntropyPass) {
        s->startEntropyPass = info->entropy->start_pass;
        info->entropy->start_pass = startEntropyPass;
        watchDecoding(info);
    }
}

JBLOCKARRAY accessCoefficients(
    j_common_ptr common, jvirt_barray_ptr pointer, JDIMENSION start, JDIMENSION count, boolean writable)
{
    auto* array = reinterpret_cast<CoefficientArray*>(pointer);
    if (!array->mapped || start + count > array->rowCount || start + count < start)
        ERREXIT(common, JERR_BAD_VIRTUAL_ACCESS);
    return (writable ? array->rows.data() : array->drawn.data()) + start;
}

// EXIF's orientations 1 to 8, as Qt's readers turn them.
QImageIOHandler::Transformations fromExifOrientation(int orientation)
{
    using T = QImageIOHandler;
    switch (orientation) {
    case 2:
        return T::TransformationMirror;
    case 3:
        return T::TransformationRotate180;
    case 4:
        return T::TransformationFlip;
    case 5:
        return T::TransformationFlipAndRotate90;
    case 6:
        return T::TransformationRotate90;
    case 7:
        return T::TransformationMirrorAndRotate90;
    case 8:
        return T::TransformationRotate270;
    default:
        return T::TransformationNone;
    }
}

// The orientation tag of the first directory of an EXIF block ("Exif\0\0" and a TIFF header).
int exifOrientation(const uchar* data, size_t size)
{
    if (size < 14 || std::memcmp(data, "Exif\0\0", 6) != 0)
        return 0;
    const uchar* tiff = data + 6;
    const size_t length = size - 6;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
        return 0;
    const auto u16 = [&](size_t at) -> quint32 {
        return little ? quint32(tiff[at] | tiff[at + 1] << 8) : quint32(tiff[at] << 8 | tiff[at + 1]);
    };
    const auto u32 = [&](size_t at) -> quint32 {
        return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
    };
    const size_t directory = u32(4);
    if (directory > length - 2)
        return 0;
    const size_t entries = u16(directory);
    for (size_t i = 0; i < entries; ++i) {
        const size_t entry = directory + 2 + i * 12;
        if (entry + 12 > length)
            return 0;
        if (u16(entry) == 0x0112 && u16(entry + 2) == 3)
            return int(u16(entry + 8));
    }
    return 0;
}

bool nextByte(j_decompress_ptr info, uchar* byte)
{
    jpeg_source_mgr* source = info->src;
    if (source->bytes_in_buffer == 0 && !source->fill_input_buffer(info))
        return false;
    --source->bytes_in_buffer;
    *byte = *source->next_input_byte++;
    return true;
}

// An APP1 marker: the first EXIF block's orientation is kept, and nothing else of any marker.
boolean readApp1(j_decompress_ptr info)
{
    auto* s = reinterpret_cast<KSJpegDecoder::State*>(info->client_data);
    uchar high = 0;
    uchar low = 0;
    if (!nextByte(info, &high) || !nextByte(info, &low))
        return FALSE;
    long left = long(high << 8 | low) - 2;
    if (!s->exifSeen && left >= 14) {
        // A directory's first entries come early in the block; an orientation past this is left.
        uchar block[4096];
        const auto kept = size_t(std::min<long>(left, long(sizeof block)));
        for (size_t i = 0; i < kept; ++i) {
            if (!nextByte(info, &block[i]))
                return FALSE;
        }
        left -= long(kept);
        if (std::memcmp(block, "Exif\0\0", 6) == 0) {
            s->exifSeen = true;
            s->transformation = fromExifOrientation(exifOrientation(block, kept));
        }
    }
    if (left > 0)
        info->src->skip_input_data(info, left);
    return TRUE;
}

// Each step through libjpeg answers false when it ended in an error. None holds an object with a
// destructor: the error's long jump would skip it.
bool create(KSJpegDecoder::State* s)
{
    if (setjmp(s->error.jump))
        return false;
    jpeg_create_decompress(&s->info);
    return true;
}

bool readHeaderStep(KSJpegDecoder::State* s)
{
    if (setjmp(s->error.jump))
        return false;
    return jpeg_read_header(&s->info, TRUE) == JPEG_HEADER_OK;
}

// Draws every row into image, or, given shrink, into its row buffer and on into the image it
// shrinks into; drawn is the size libjpeg draws at.
bool drawRows(KSJpegDecoder::State* s, QImage* image, KSRowShrink* shrink, const QSize& drawn, bool cmyk)
{
    uchar* const bits = image->bits();
    const qsizetype bytesPerLine = image->bytesPerLine();
    const auto width = JDIMENSION(drawn.width());
    const auto height = JDIMENSION(drawn.height());
    QRgb lastRowEnd = 0xff808080u;
    if (setjmp(s->error.jump))
        return false;
    // For a frame in several scans, every scan is read here, into coefficients held to the limit.
    if (!jpeg_start_decompress(&s->info))
        return false;
    if (s->info.output_width != width || s->info.output_height != height) {
        std::snprintf(s->error.message, sizeof s->error.message, "JPEG drawn at an unexpected size");
        s->error.pub.msg_code = 0;
        return false;
    }
    JSAMPARRAY cmykRow = cmyk ? (*s->info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&s->info),
                             JPOOL_IMAGE, s->info.output_width * 4, 1)
                              : nullptr;
    // A frame drawn as it is read draws nothing but its blocks' mean once its data has ended (at
    // its end marker, or the one put where the file was cut): a file of a few hundred bytes may
    // declare 65500x65500. A few rows on, every block drawn is empty; the rest is that colour.
    const bool drawnAsRead = !jpeg_has_multiple_scans(&s->info);
    const JDIMENSION settled = JDIMENSION(2 * s->info.max_v_samp_factor * DCTSIZE);
    std::optional<JDIMENSION> emptyFrom;
    while (s->info.output_scanline < s->info.output_height) {
        if (drawnAsRead && !emptyFrom && s->info.unread_marker == JPEG_EOI)
            emptyFrom = s->info.output_scanline + settled;
        if (emptyFrom && s->info.output_scanline >= *emptyFrom && s->info.output_scanline > 0) {
            const QRgb empty = lastRowEnd;
            if (shrink) {
                shrink->finishWith(empty);
            } else {
                for (JDIMENSION y = s->info.output_scanline; y < height; ++y) {
                    auto* line = reinterpret_cast<QRgb*>(bits + qsizetype(y) * bytesPerLine);
                    std::fill(line, line + width, empty);
                }
            }
            // Nothing more is read: the decoder is destroyed without finishing.
            return true;
        }
        auto* line = shrink
            ? reinterpret_cast<QRgb*>(shrink->row())
            : reinterpret_cast<QRgb*>(bits + qsizetype(s->info.output_scanline) * bytesPerLine);
        JSAMPROW row = cmyk ? cmykRow[0] : reinterpret_cast<JSAMPROW>(line);
        if (jpeg_read_scanlines(&s->info, &row, 1) != 1)
            return false;
        if (cmyk) {
            // Stored inverted, as Adobe's encoders write it.
            const JSAMPLE* in = cmykRow[0];
            for (JDIMENSION x = 0; x < s->info.output_width; ++x, in += 4) {
                const int k = in[3];
                line[x] = qRgb(k * in[0] / 255, k * in[1] / 255, k * in[2] / 255);
            }
        }
        lastRowEnd = line[width - 1] | 0xff000000u;
        if (shrink)
            shrink->addRow();
    }
    return true;
}

// The bytes of coefficients the decoder keeps for the whole frame when it comes in several scans
// (progressive, or a first scan without every component): rounded up, as it allocates them, to
// whole sampling units of 64 coefficients of 2 bytes.
qint64 coefficientBytes(const jpeg_decompress_struct& info)
{
    if (!info.progressive_mode && info.comps_in_scan >= info.num_components)
        return 0;
    qint64 bytes = 0;
    for (int i = 0; i < info.num_components; ++i) {
        const jpeg_component_info& c = info.comp_info[i];
        const qint64 h = std::max(1, c.h_samp_factor);
        const qint64 v = std::max(1, c.v_samp_factor);
        const qint64 columns = (qint64(c.width_in_blocks) + h - 1) / h * h;
        const qint64 rows = (qint64(c.height_in_blocks) + v - 1) / v * v;
        bytes += columns * rows * qint64(sizeof(JBLOCK));
    }
    return bytes;
}

qint64 decoderBytes(const jpeg_decompress_struct& info)
{
    // A few row groups of every component at full width.
    const qint64 rows
        = qint64(info.image_width) * std::max(1, info.num_components) * DCTSIZE * info.max_v_samp_factor * 3;
    return coefficientBytes(info) + rows + kDecoderFixedBytes;
}

// libjpeg draws at 1/1, 1/2, 1/4 or 1/8: the smallest that still covers out.
int denominatorFor(const QSize& stored, const QSize& out)
{
    if (out.isEmpty())
        return 1;
    const int fits = std::min(stored.width() / out.width(), stored.height() / out.height());
    return fits >= 8 ? 8 : fits >= 4 ? 4 : fits >= 2 ? 2 : 1;
}

QSize drawnSize(const QSize& stored, int denominator)
{
    return { (stored.width() + denominator - 1) / denominator,
        (stored.height() + denominator - 1) / denominator };
}

} // namespace

KSJpegDecoder::KSJpegDecoder(QIODevice* device)
    : m_state(std::make_unique<State>())
{
    State* s = m_state.get();
    s->info.err = jpeg_std_error(&s->error.pub);
    s->error.pub.error_exit = errorExit;
    s->error.pub.emit_message = emitMessage;
    s->error.pub.output_message = outputMessage;
    s->created = create(s);
    if (!s->created)
        return;
    s->source.device = device;
    s->source.pub.init_source = initSource;
    s->source.pub.fill_input_buffer = fillInput;
    s->source.pub.skip_input_data = skipInput;
    s->source.pub.resync_to_restart = jpeg_resync_to_restart;
    s->source.pub.term_source = termSource;
    s->info.src = &s->source.pub;
    s->progress.progress_monitor = refuseManyScans;
    s->info.progress = &s->progress;
    s->info.client_data = s;
    jpeg_set_marker_processor(&s->info, JPEG_APP0 + 1, readApp1);
}

KSJpegDecoder::~KSJpegDecoder()
{
    if (m_state->created)
        jpeg_destroy_decompress(&m_state->info);
}

bool KSJpegDecoder::readHeader(QString* error)
{
    State* s = m_state.get();
    if (!s->created) {
        if (error)
            *error = QStringLiteral("out of memory");
        return false;
    }
    s->headerRead = readHeaderStep(s);
    if (!s->headerRead && error)
        *error = QString::fromLatin1(s->error.message);
    return s->headerRead;
}

QImageIOHandler::Transformations KSJpegDecoder::transformation() const
{
    return m_state->transformation;
}

QSize KSJpegDecoder::size() const
{
    if (!m_state->headerRead)
        return {};
    return QSize(int(m_state->info.image_width), int(m_state->info.image_height));
}

qint64 KSJpegDecoder::heldBytes(const QSize& out) const
{
    if (!m_state->headerRead)
        return 0;
    const QSize drawn = drawnSize(size(), denominatorFor(size(), out));
    qint64 bytes = decoderBytes(m_state->info) + qint64(out.width()) * out.height() * 4;
    if (out != drawn)
        bytes += KSRowShrink::heldBytes(drawn.width(), out.width());
    return bytes;
}

QImage KSJpegDecoder::decode(const QSize& out, QString* error)
{
    State* s = m_state.get();
    if (!s->headerRead)
        return {};
    jpeg_decompress_struct& info = s->info;
    bool cmyk = false;
    switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        info.out_color_space = JCS_EXT_BGRA;
#else
        info.out_color_space = JCS_EXT_ARGB;
#endif
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        info.out_color_space = JCS_CMYK;
        cmyk = true;
        break;
    default:
        if (error)
            *error = QStringLiteral("unsupported JPEG colour space");
        return {};
    }
    const int denominator = denominatorFor(size(), out);
    info.scale_num = 1;
    info.scale_denom = unsigned(denominator);
    // Beyond what was counted it fails rather than holds more.
    info.mem->max_memory_to_use = long(std::min<qint64>(decoderBytes(info), LONG_MAX));
    s->coefficientLimit = coefficientBytes(info);
    s->realizeInPools = info.mem->realize_virt_arrays;
    info.mem->request_virt_barray = requestCoefficients;
    info.mem->realize_virt_arrays = realizeCoefficients;
    info.mem->access_virt_barray = accessCoefficients;
    // Drawn rows are averaged into the output as they come: the drawn size is never held whole.
    const QSize drawn = drawnSize(size(), denominator);
    QImage image = KSRowShrink::outputImage(out, QImage::Format_RGB32);
    if (image.isNull()) {
        if (error)
            *error = QStringLiteral("image too large");
        return {};
    }
    std::optional<KSRowShrink> shrink;
    if (out != drawn)
        shrink.emplace(&image, drawn.width(), drawn.height(), false);
    if (!drawRows(s, &image, shrink ? &*shrink : nullptr, drawn, cmyk)) {
        if (!error)
            return {};
        const int code = s->error.pub.msg_code;
        if (code == JERR_NO_BACKING_STORE || code == JERR_OUT_OF_MEMORY)
            *error = QStringLiteral("image too large to decode: %1×%2 pixels")
                         .arg(size().width())
                         .arg(size().height());
        else
            *error = QString::fromLatin1(s->error.message);
        return {};
    }
    return image;
}
