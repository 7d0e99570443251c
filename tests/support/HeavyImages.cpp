/*
 * Builds image files byte by byte for tests: mostly files whose headers declare a size far larger
 * than their data, or whose data inflate or decode to far more than their own bytes. PNGs start
 * with pngStart, then get chunks from appendChunk, which adds each chunk's length and CRC. Their
 * pixel or text data are deflated from repeated runs, so huge inflated sizes cost little memory.
 * JPEGs come from Qt's writer or from libjpeg through writtenJpeg, and some then have their frame
 * dimensions rewritten. GIFs share gifHead and frameDescriptor and encode pixels through
 * LzwWriter; the rest wrap a PNG in ICO, ICNS or SVG, or write BMP and animated WebP headers
 * directly.
 */
#include "HeavyImages.h"

#include "DeclaredWebP.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>

#include <zlib.h>

#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

namespace fixture {

// Encodes a real 64×64 JPEG, then overwrites height and width in its frame header. The marker
// takes two bytes, the length two and the precision one, which puts height at offset 5 and width
// at offset 7. The scan data still hold only 64×64 pixels.
QByteArray declaredJpeg(
    const QSize& size, JpegScans scans, const QByteArray& strayBeforeFrame, const QByteArray& strayBeforeScan)
{
    QImage small(64, 64, QImage::Format_RGB32);
    small.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(scans == JpegScans::Progressive);
    writer.write(small);
    const qsizetype frame = bytes.indexOf(scans == JpegScans::Progressive ? "\xFF\xC2" : "\xFF\xC0");
    Q_ASSERT(frame > 0);
    qToBigEndian<quint16>(quint16(size.height()), bytes.data() + frame + 5);
    qToBigEndian<quint16>(quint16(size.width()), bytes.data() + frame + 7);
    // A scan header's length counts itself, the component count, two bytes per component and the
    // three closing bytes: 12 for three components. The replacement, of length 8, keeps the first
    // component's two bytes at scan+5 and the three bytes that end the old header at
    // scan+2+length.
    if (scans == JpegScans::OneComponentFirst) {
        // The scan header keeps its first component of three: marker, length, count, one
        // component's selector and tables, then the spectral selection and approximation.
        const qsizetype scan = bytes.indexOf("\xFF\xDA");
        const int length = qFromBigEndian<quint16>(bytes.constData() + scan + 2);
        Q_ASSERT(uchar(bytes[scan + 4]) == 3);
        QByteArray header("\xFF\xDA\x00\x08\x01", 5);
        header += bytes.mid(scan + 5, 2) + bytes.mid(scan + 2 + length - 3, 3);
        bytes.replace(scan, 2 + length, header);
    }
    // The scan is inserted before first: it lies after the frame marker, so this insert leaves the
    // frame marker's offset unchanged. An empty stray inserts nothing.
    bytes.insert(bytes.indexOf("\xFF\xDA"), strayBeforeScan);
    bytes.insert(bytes.indexOf(scans == JpegScans::Progressive ? "\xFF\xC2" : "\xFF\xC0"), strayBeforeFrame);
    return bytes;
}

namespace {

    // Deflates each piece repeated its count of times, one after another.
    QByteArray deflated(const std::vector<std::pair<QByteArray, qint64>>& runs)
    {
        QByteArray data;
        QByteArray out(1 << 16, '\0');
        z_stream stream {};
        deflateInit(&stream, Z_BEST_COMPRESSION);
        const auto feed = [&](const QByteArray& piece, int flush) {
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.constData()));
            stream.avail_in = uInt(piece.size());
            // Calls deflate while input remains. On Z_FINISH it also repeats while the last call
            // filled the buffer, since a full buffer means more output may be pending.
            do {
                stream.next_out = reinterpret_cast<Bytef*>(out.data());
                stream.avail_out = uInt(out.size());
                deflate(&stream, flush);
                data.append(out.constData(), out.size() - qsizetype(stream.avail_out));
            } while (stream.avail_in > 0 || (flush == Z_FINISH && stream.avail_out == 0));
        };
        for (const auto& [piece, count] : runs) {
            for (qint64 i = 0; i < count; ++i)
                feed(piece, Z_NO_FLUSH);
        }
        // A finishing call with no input emits the buffered output and the stream's trailer.
        feed({}, Z_FINISH);
        deflateEnd(&stream);
        return data;
    }

    // Deflates length bytes of one value.
    QByteArray deflated(qint64 length, char byte = '\0')
    {
        // Splits length into whole 1 MiB blocks plus a remainder: 2.5 MiB is two 1 MiB pieces,
        // then one of 512 KiB. A zero count feeds nothing, and an empty remainder adds no input.
        constexpr qint64 kBlock = 1 << 20;
        return deflated({ { QByteArray(kBlock, byte), length / kBlock },
            { QByteArray(qsizetype(length % kBlock), byte), 1 } });
    }

    // The length field counts only data, while the CRC covers type and data together.
    void appendChunk(QByteArray& png, const char* type, const QByteArray& data)
    {
        char length[4];
        qToBigEndian<quint32>(quint32(data.size()), length);
        png.append(length, 4);
        const QByteArray typed = QByteArray(type, 4) + data;
        png += typed;
        char crc[4];
        qToBigEndian<quint32>(
            quint32(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()))), crc);
        png.append(crc, 4);
    }

    // The signature and the header chunk.
    QByteArray pngStart(const QSize& size, int depth, int colourType, bool interlaced = false)
    {
        QByteArray png("\x89PNG\r\n\x1a\n", 8);
        QByteArray header(13, '\0');
        qToBigEndian<quint32>(quint32(size.width()), header.data());
        qToBigEndian<quint32>(quint32(size.height()), header.data() + 4);
        header[8] = char(depth);
        header[9] = char(colourType);
        header[12] = char(interlaced ? 1 : 0);
        appendChunk(png, "IHDR", header);
        return png;
    }

} // namespace

QByteArray deepPng(const QSize& size, DeepPng kind)
{
    // Sixteen-bit samples take two bytes each. A 100×10 colour image needs 10 × (1 + 100×3×2) =
    // 6010 zero bytes, each row's filter byte being 0, which means none.
    const int channels = kind == DeepPng::Grey ? 1 : kind == DeepPng::Colour ? 3 : 4;
    QByteArray png = pngStart(size, 16, kind == DeepPng::Grey ? 0 : kind == DeepPng::Colour ? 2 : 6);
    // Each row: its filter byte and its zero samples.
    appendChunk(png, "IDAT", deflated(qint64(size.height()) * (1 + qint64(size.width()) * channels * 2)));
    appendChunk(png, "IEND", {});
    return png;
}

QByteArray plainPng(const QSize& size, PlainPng kind)
{
    // Every kind but Indexed is interlaced. A non-indexed kind other than InterlacedColour gets
    // four channels and colour type 6.
    const bool indexed = kind == PlainPng::Indexed || kind == PlainPng::InterlacedIndexed;
    const bool interlaced = kind != PlainPng::Indexed;
    const int channels = indexed ? 1 : kind == PlainPng::InterlacedColour ? 3 : 4;
    QByteArray png = pngStart(size, 8, indexed ? 3 : channels == 3 ? 2 : 6, interlaced);
    if (indexed) {
        appendChunk(png, "PLTE", QByteArray("\x20\x60\x40\xff\xff\xff", 6));
        appendChunk(png, "tRNS", QByteArray("\x80\xff", 2)); // the first colour half transparent
    }
    // Every row of every pass: its filter byte and its samples.
    qint64 length = 0;
    if (!interlaced) {
        length = qint64(size.height()) * (1 + qint64(size.width()) * channels);
    } else {
        // Start and step per Adam7 pass, columns in the first array and rows in the second. A pass
        // counts only when it has both columns and rows. A 1×1 image has only the first pass, so
        // its length is 1 + channels.
        const int start[2][7] = { { 0, 4, 0, 2, 0, 1, 0 }, { 0, 0, 4, 0, 2, 0, 1 } };
        const int step[2][7] = { { 8, 8, 4, 4, 2, 2, 1 }, { 8, 8, 8, 4, 4, 2, 2 } };
        for (int pass = 0; pass < 7; ++pass) {
            const qint64 columns = (size.width() - start[0][pass] + step[0][pass] - 1) / step[0][pass];
            const qint64 rows = (size.height() - start[1][pass] + step[1][pass] - 1) / step[1][pass];
            if (columns > 0 && rows > 0)
                length += rows * (1 + columns * channels);
        }
    }
    appendChunk(png, "IDAT", deflated(length));
    appendChunk(png, "IEND", {});
    return png;
}

// Drawn rows use index 0 for the upper part and index 1 below. Rows past the rows count are absent
// from the data, so the picture is cut short. With height 100 and rows 30, upper = min(30, 50) =
// 30, so all 30 rows are index 0; with rows −1 the split is 50 and 50. With rows 0 the data are an
// empty deflate stream.
QByteArray twoColourPng(const QSize& size, QRgb top, QRgb bottom, qint64 rows)
{
    QByteArray png = pngStart(size, 8, 3);
    QByteArray palette;
    for (const QRgb colour : { top, bottom })
        palette.append(char(qRed(colour))).append(char(qGreen(colour))).append(char(qBlue(colour)));
    appendChunk(png, "PLTE", palette);
    // Every row: its filter byte (none) and its indices.
    rows = rows < 0 ? size.height() : std::min<qint64>(rows, size.height());
    const qint64 upper = std::min<qint64>(rows, size.height() / 2);
    std::vector<std::pair<QByteArray, qint64>> runs;
    if (rows > 0) {
        const auto row
            = [&size](char index) { return QByteArray(1, '\0') + QByteArray(size.width(), index); };
        runs = { { row(0), upper }, { row(1), rows - upper } };
    }
    appendChunk(png, "IDAT", deflated(runs));
    appendChunk(png, "IEND", {});
    return png;
}

// Reuses the lossless still as the single frame: mid(12) drops the RIFF header and "WEBP", leaving
// its VP8L chunk. canvas holds width−1 and height−1 in three bytes each. The ANMF payload is a
// zero frame offset in six bytes, canvas, a duration of 100, a zero flags byte, then the frame.
QByteArray declaredAnimatedWebP(const QSize& size)
{
    auto le = [](quint32 value, int bytes) {
        QByteArray out;
        for (int i = 0; i < bytes; ++i)
            out.append(char((value >> (8 * i)) & 0xff));
        return out;
    };
    auto chunk = [&](const QByteArray& name, const QByteArray& payload) {
        // Odd payloads get one padding byte that the size field does not count.
        return name + le(quint32(payload.size()), 4) + payload
            + (payload.size() % 2 ? QByteArray(1, '\0') : "");
    };
    // The still image's chunk, after its RIFF header.
    const QByteArray frame = declaredLosslessWebP(size).mid(12);
    const QByteArray canvas = le(quint32(size.width() - 1), 3) + le(quint32(size.height() - 1), 3);
    const QByteArray vp8x = chunk("VP8X", QByteArray("\x02\0\0\0", 4) + canvas);
    const QByteArray anim = chunk("ANIM", QByteArray(6, '\0'));
    const QByteArray anmf
        = chunk("ANMF", QByteArray(6, '\0') + canvas + le(100, 3) + QByteArray(1, '\0') + frame);
    const QByteArray body = "WEBP" + vp8x + anim + anmf;
    return "RIFF" + le(quint32(body.size()), 4) + body;
}

namespace {

    // A JPEG written by libjpeg a row at a time: fill draws row y; its colour stored at half
    // resolution both ways unless fullColour.
    QByteArray writtenJpeg(const QSize& size, int components, J_COLOR_SPACE space, bool progressive,
        bool fullColour, const std::function<void(int, JSAMPLE*)>& fill)
    {
        jpeg_compress_struct info {};
        jpeg_error_mgr error {};
        info.err = jpeg_std_error(&error);
        jpeg_create_compress(&info);
        unsigned char* out = nullptr;
        unsigned long length = 0;
        jpeg_mem_dest(&info, &out, &length);
        info.image_width = JDIMENSION(size.width());
        info.image_height = JDIMENSION(size.height());
        info.input_components = components;
        info.in_color_space = space;
        jpeg_set_defaults(&info);
        // jpeg_set_defaults stores colour at half resolution by giving the first component factors
        // of 2; setting them to 1 leaves every component at full resolution.
        if (fullColour)
            info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
        if (progressive)
            jpeg_simple_progression(&info);
        jpeg_start_compress(&info, TRUE);
        std::vector<JSAMPLE> row(size_t(size.width()) * size_t(components));
        // One row buffer is reused: fill gets the scanline index and writes width × components
        // samples.
        while (info.next_scanline < info.image_height) {
            fill(int(info.next_scanline), row.data());
            JSAMPROW rows[] = { row.data() };
            jpeg_write_scanlines(&info, rows, 1);
        }
        jpeg_finish_compress(&info);
        QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(length));
        jpeg_destroy_compress(&info);
        std::free(out);
        return bytes;
    }

} // namespace

// A real 16×16 progressive CMYK JPEG whose frame header then declares size, at the same offsets as
// in declaredJpeg. Progression guarantees the marker searched for, and the fill covers 16 pixels
// of 4 samples.
QByteArray declaredCmykJpeg(const QSize& size)
{
    QByteArray bytes = writtenJpeg({ 16, 16 }, 4, JCS_CMYK, true, false,
        [](int, JSAMPLE* row) { std::fill(row, row + 16 * 4, JSAMPLE(0x80)); });
    const qsizetype frame = bytes.indexOf("\xFF\xC2");
    Q_ASSERT(frame > 0);
    qToBigEndian<quint16>(quint16(size.height()), bytes.data() + frame + 5);
    qToBigEndian<quint16>(quint16(size.width()), bytes.data() + frame + 7);
    return bytes;
}

// Each zTXt chunk is identical, so a reader that inflates them all produces chunks × inflatedBytes
// of text: 100 chunks of 1 MiB give 100 MiB. The picture itself is 64×64 RGB of zero samples, 64
// rows of 1 + 64×3 bytes.
QByteArray textChunkPng(int chunks, qint64 inflatedBytes)
{
    QByteArray png = pngStart({ 64, 64 }, 8, 2);
    // A keyword, its end, the compression method, then the deflated text.
    const QByteArray text = QByteArray("Comment\0\0", 9) + deflated(inflatedBytes, 'x');
    for (int i = 0; i < chunks; ++i)
        appendChunk(png, "zTXt", text);
    appendChunk(png, "IDAT", deflated(64 * (1 + 64 * 3)));
    appendChunk(png, "IEND", {});
    return png;
}

// One directory entry: size bytes, one plane, 32 bits per pixel, the PNG's length, and offset 22,
// just after the 6-byte header and this 16-byte entry, so the PNG follows directly.
QByteArray icoAround(const QByteArray& png, const QSize& size)
{
    QByteArray ico("\0\0\1\0\1\0", 6);
    QByteArray entry(16, '\0');
    // 0 stands for 256 and more.
    entry[0] = char(size.width() >= 256 ? 0 : size.width());
    entry[1] = char(size.height() >= 256 ? 0 : size.height());
    qToLittleEndian<quint16>(1, entry.data() + 4);
    qToLittleEndian<quint16>(32, entry.data() + 6);
    qToLittleEndian<quint32>(quint32(png.size()), entry.data() + 8);
    qToLittleEndian<quint32>(6 + 16, entry.data() + 12);
    return ico + entry + png;
}

// Each size field counts its own 8-byte header. A 1000-byte PNG gives an entry size of 1008 and a
// file size of 1016.
QByteArray icnsAround(const QByteArray& png)
{
    QByteArray entry("ic10");
    entry.resize(8);
    qToBigEndian<quint32>(quint32(8 + png.size()), entry.data() + 4);
    QByteArray icns("icns");
    icns.resize(8);
    qToBigEndian<quint32>(quint32(8 + entry.size() + png.size()), icns.data() + 4);
    return icns + entry + png;
}

// Each of the count image elements carries its own base64 copy of the PNG, about 4/3 of its size,
// so a renderer decodes count pictures.
QByteArray svgEmbedding(const QByteArray& png, const QSize& size, int count)
{
    QByteArray svg = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='%1' height='%2'>")
                         .arg(size.width())
                         .arg(size.height())
                         .toUtf8();
    const QByteArray data = png.toBase64();
    for (int i = 0; i < count; ++i) {
        svg += QStringLiteral("<image x='0' y='0' width='%1' height='%2' href='data:image/png;base64,")
                   .arg(size.width())
                   .arg(size.height())
                   .toUtf8()
            + data + "'/>";
    }
    return svg + "</svg>";
}

// Path i sits at column i mod 390 and row (i/390) mod 600, and its fill is i mod 4096 as three hex
// digits: i = 400 is drawn at (10, 1) with fill #190.
QByteArray svgOfPaths(int count)
{
    QByteArray svg("<svg xmlns='http://www.w3.org/2000/svg' width='390' height='600'>");
    for (int i = 0; i < count; ++i)
        svg += QStringLiteral("<path d='M%1 %2 l10 0 l0 10 z' fill='#%3'/>")
                   .arg(i % 390)
                   .arg(i / 390 % 600)
                   .arg(i % 4096, 3, 16, QLatin1Char('0'))
                   .toLatin1();
    return svg + "</svg>";
}

// Each row is runs of at most 255 pixels of index y mod 2, so rows alternate colours; width 600
// gives runs of 255, 255 and 90, then the row's end mark. The file header, the 40-byte info header
// and the two-entry palette come first, and offset points past them.
QByteArray rle8Bmp(const QSize& size)
{
    QByteArray pixels;
    for (int y = 0; y < size.height(); ++y) {
        for (int left = size.width(); left > 0; left -= 255)
            pixels += QByteArray(1, char(std::min(left, 255))) + QByteArray(1, char(y % 2));
        pixels += QByteArray("\0\0", 2); // end of the row
    }
    pixels += QByteArray("\0\1", 2); // end of the picture
    const int palette = 2 * 4;
    const int offset = 14 + 40 + palette;
    QByteArray bmp(offset, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    qToLittleEndian<quint32>(quint32(offset + pixels.size()), bmp.data() + 2);
    qToLittleEndian<quint32>(quint32(offset), bmp.data() + 10);
    char* info = bmp.data() + 14;
    qToLittleEndian<quint32>(40, info);
    qToLittleEndian<qint32>(size.width(), info + 4);
    qToLittleEndian<qint32>(size.height(), info + 8);
    qToLittleEndian<quint16>(1, info + 12);
    qToLittleEndian<quint16>(8, info + 14);
    qToLittleEndian<quint32>(1, info + 16); // BI_RLE8
    qToLittleEndian<quint32>(quint32(pixels.size()), info + 20);
    // Two palette colours used, matching the entries written below.
    qToLittleEndian<quint32>(2, info + 32);
    const QByteArray colours("\x40\x80\x20\0\xff\xff\xff\0", 8);
    bmp.replace(14 + 40, palette, colours);
    return bmp + pixels;
}

// Screen and frame sizes are written independently, and the image data end right after they start,
// so a decoder that allocates by either header gets almost no pixels.
QByteArray declaredGif(const QSize& screen, const QSize& frame)
{
    QByteArray gif("GIF89a");
    QByteArray descriptor(7, '\0');
    qToLittleEndian<quint16>(quint16(screen.width()), descriptor.data());
    qToLittleEndian<quint16>(quint16(screen.height()), descriptor.data() + 2);
    descriptor[4] = char(0x80); // a global table of two colours
    gif += descriptor + QByteArray("\x20\x60\x40\xff\xff\xff", 6);
    QByteArray image(",\0\0\0\0\0\0\0\0\0", 10);
    qToLittleEndian<quint16>(quint16(frame.width()), image.data() + 5);
    qToLittleEndian<quint16>(quint16(frame.height()), image.data() + 7);
    // Codes of 3 bits: a clear code (4), then the end (5); the rest of the frame stays as it was.
    gif += image + QByteArray("\x02\x01\x2C\x00;", 5);
    return gif;
}

namespace {

    // Codes of growing width, low bit first, cut into sub-blocks of 255 bytes and a last empty
    // one.
    class LzwWriter {
    public:
        // Places value's low width bits above those pending and flushes whole bytes. At most 7
        // bits wait between calls, so a 12-bit code fits in the 64-bit buffer.
        void code(int value, int width)
        {
            m_bits |= quint64(value) << m_count;
            m_count += width;
            while (m_count >= 8) {
                m_bytes += char(m_bits & 0xff);
                m_bits >>= 8;
                m_count -= 8;
            }
        }
        // Flushes a partial last byte, then writes the minimum code size and length-prefixed
        // sub-blocks: 600 bytes become 255, 255 and 90, then the empty terminator.
        QByteArray blocks(int minCodeSize)
        {
            if (m_count > 0)
                m_bytes += char(m_bits & 0xff);
            QByteArray data(1, char(minCodeSize));
            for (qsizetype at = 0; at < m_bytes.size(); at += 255) {
                const QByteArray block = m_bytes.mid(at, 255);
                data += char(block.size()) + block;
            }
            return data + QByteArray(1, '\0');
        }

    private:
        QByteArray m_bytes;
        quint64 m_bits = 0;
        int m_count = 0;
    };

    // Pads the palette to 256 entries with black; background is the index stored in the screen
    // descriptor.
    QByteArray gifHead(const QSize& screen, const QList<QRgb>& palette, int background)
    {
        QByteArray gif("GIF89a");
        QByteArray descriptor(7, '\0');
        qToLittleEndian<quint16>(quint16(screen.width()), descriptor.data());
        qToLittleEndian<quint16>(quint16(screen.height()), descriptor.data() + 2);
        descriptor[4] = char(0xF7); // a global table of 256 colours
        descriptor[5] = char(background);
        gif += descriptor;
        for (int i = 0; i < 256; ++i) {
            const QRgb colour = i < palette.size() ? palette.at(i) : 0;
            gif += char(qRed(colour));
            gif += char(qGreen(colour));
            gif += char(qBlue(colour));
        }
        return gif;
    }

    // Bit 0x40 of the last byte marks an interlaced frame, and the frame has no local colour
    // table.
    QByteArray frameDescriptor(const QRect& frame, bool interlaced)
    {
        QByteArray image(",\0\0\0\0\0\0\0\0\0", 10);
        qToLittleEndian<quint16>(quint16(frame.x()), image.data() + 1);
        qToLittleEndian<quint16>(quint16(frame.y()), image.data() + 3);
        qToLittleEndian<quint16>(quint16(frame.width()), image.data() + 5);
        qToLittleEndian<quint16>(quint16(frame.height()), image.data() + 7);
        image[9] = char(interlaced ? 0x40 : 0);
        return image;
    }

} // namespace

// When transparent is 0 or more, a graphic control extension naming that index precedes the frame.
// Codes stay 9 bits wide, with clear 256, end 257 and the first new entry 258. n codes after a
// clear add n−1 entries, so clearing at 253 keeps the table below 512 entries.
QByteArray framedGif(const QImage& picture, const QSize& screen, const QPoint& place, int background,
    bool interlaced, int transparent)
{
    Q_ASSERT(picture.format() == QImage::Format_Indexed8);
    QByteArray gif = gifHead(screen, picture.colorTable(), background);
    if (transparent >= 0)
        gif += QByteArray("\x21\xF9\x04\x01\0\0", 6) + char(transparent) + QByteArray(1, '\0');
    gif += frameDescriptor(QRect(place, picture.size()), interlaced);
    // Every index as a code of its own, the table cleared before its codes grow past 9 bits.
    LzwWriter lzw;
    const int clear = 256;
    int added = 0;
    lzw.code(clear, 9);
    const auto row = [&](int y) {
        const uchar* line = picture.constScanLine(y);
        for (int x = 0; x < picture.width(); ++x) {
            lzw.code(line[x], 9);
            if (++added == 511 - 258) {
                lzw.code(clear, 9);
                added = 0;
            }
        }
    };
    // Rows go in the four-pass GIF order: every 8th from row 0, every 8th from 4, every 4th from
    // 2, then every 2nd from 1.
    if (interlaced) {
        for (const auto& [from, step] : { std::pair { 0, 8 }, { 4, 8 }, { 2, 4 }, { 1, 2 } }) {
            for (int y = from; y < picture.height(); y += step)
                row(y);
        }
    } else {
        for (int y = 0; y < picture.height(); ++y)
            row(y);
    }
    lzw.code(clear + 1, 9);
    return gif + lzw.blocks(8) + ';';
}

// Draws with index 0 alone and a minimum code size of 2, which gives clear 4, end 5 and a first
// entry of 6. After clear, 0, 6, 7 the strings have lengths 1, 2 and 3, so drawn is 6. Width grows
// as next reaches 8, 16 and so on, up to 12 bits. Once the table is full, the string added last,
// of 4091 pixels, repeats.
QByteArray uniformGif(const QSize& screen, const QSize& frame, qint64 pixels)
{
    QByteArray gif = gifHead(screen, { qRgb(200, 40, 40), qRgb(255, 255, 255) }, 0);
    gif += frameDescriptor(QRect(QPoint(), frame), false);
    // Codes of minimal size 2: each adds a string one longer than the last, until the table is
    // full; then its longest string again and again.
    LzwWriter lzw;
    const int clear = 4;
    int width = 3;
    int next = clear + 2;
    lzw.code(clear, width);
    lzw.code(0, width);
    qint64 drawn = 1;
    int longest = 0;
    int longestLength = 1;
    while (drawn < pixels) {
        if (next < 4096) {
            // The code being added is the one sent: the last string and its first pixel.
            lzw.code(next, width);
            longest = next;
            longestLength += 1;
            drawn += longestLength;
            ++next;
            if (next == (1 << width) && width < 12)
                ++width;
        } else {
            lzw.code(longest, width);
            drawn += longestLength;
        }
    }
    lzw.code(clear + 1, width);
    return gif + lzw.blocks(2) + ';';
}

// Per row, red falls from 240, green from 230 and blue from 210, and blue gains up to 20 from left
// to right. On the last row of a 100-row image red is 240 − 180·99/100 = 62 and green 230 − 148 =
// 82.
QByteArray gradientJpeg(const QSize& size, bool progressive, bool fullColour)
{
    return writtenJpeg(size, 3, JCS_RGB, progressive, fullColour, [&size](int y, JSAMPLE* row) {
        for (int x = 0; x < size.width(); ++x) {
            row[size_t(x) * 3] = JSAMPLE(240 - 180 * y / size.height());
            row[size_t(x) * 3 + 1] = JSAMPLE(230 - 150 * y / size.height());
            row[size_t(x) * 3 + 2] = JSAMPLE(210 - 70 * y / size.height() + 20 * x / size.width());
        }
    });
}

} // namespace fixture
