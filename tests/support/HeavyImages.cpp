#include "HeavyImages.h"

#include "DeclaredWebP.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>

namespace fixture {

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
    bytes.insert(bytes.indexOf("\xFF\xDA"), strayBeforeScan);
    bytes.insert(bytes.indexOf(scans == JpegScans::Progressive ? "\xFF\xC2" : "\xFF\xC0"), strayBeforeFrame);
    return bytes;
}

namespace {

    // Deflates length zero bytes.
    QByteArray deflatedZeros(qint64 length)
    {
        const QByteArray zeros(1 << 20, '\0');
        QByteArray data;
        QByteArray out(1 << 16, '\0');
        z_stream stream {};
        deflateInit(&stream, Z_BEST_COMPRESSION);
        for (qint64 left = length; left >= 0;) {
            const qint64 step = std::min<qint64>(left, zeros.size());
            left -= step;
            const bool last = left == 0;
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
            stream.avail_in = uInt(step);
            do {
                stream.next_out = reinterpret_cast<Bytef*>(out.data());
                stream.avail_out = uInt(out.size());
                deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
                data.append(out.constData(), out.size() - qsizetype(stream.avail_out));
            } while (stream.avail_in > 0 || (last && stream.avail_out == 0));
            if (last)
                break;
        }
        deflateEnd(&stream);
        return data;
    }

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

} // namespace

QByteArray deepPng(const QSize& size, DeepPng kind)
{
    const int channels = kind == DeepPng::Grey ? 1 : kind == DeepPng::Colour ? 3 : 4;
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(size.width()), header.data());
    qToBigEndian<quint32>(quint32(size.height()), header.data() + 4);
    header[8] = 16;
    header[9] = char(kind == DeepPng::Grey ? 0 : kind == DeepPng::Colour ? 2 : 6);
    appendChunk(png, "IHDR", header);
    // Each row: its filter byte and its zero samples.
    appendChunk(
        png, "IDAT", deflatedZeros(qint64(size.height()) * (1 + qint64(size.width()) * channels * 2)));
    appendChunk(png, "IEND", {});
    return png;
}

QByteArray plainPng(const QSize& size, PlainPng kind)
{
    const bool indexed = kind == PlainPng::Indexed || kind == PlainPng::InterlacedIndexed;
    const bool interlaced = kind != PlainPng::Indexed;
    const int channels = indexed ? 1 : kind == PlainPng::InterlacedColour ? 3 : 4;
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(size.width()), header.data());
    qToBigEndian<quint32>(quint32(size.height()), header.data() + 4);
    header[8] = 8;
    header[9] = char(indexed ? 3 : channels == 3 ? 2 : 6);
    header[12] = char(interlaced ? 1 : 0);
    appendChunk(png, "IHDR", header);
    if (indexed) {
        appendChunk(png, "PLTE", QByteArray("\x20\x60\x40\xff\xff\xff", 6));
        appendChunk(png, "tRNS", QByteArray("\x80\xff", 2)); // the first colour half transparent
    }
    // Every row of every pass: its filter byte and its samples.
    qint64 length = 0;
    if (!interlaced) {
        length = qint64(size.height()) * (1 + qint64(size.width()) * channels);
    } else {
        const int start[2][7] = { { 0, 4, 0, 2, 0, 1, 0 }, { 0, 0, 4, 0, 2, 0, 1 } };
        const int step[2][7] = { { 8, 8, 4, 4, 2, 2, 1 }, { 8, 8, 8, 4, 4, 2, 2 } };
        for (int pass = 0; pass < 7; ++pass) {
            const qint64 columns = (size.width() - start[0][pass] + step[0][pass] - 1) / step[0][pass];
            const qint64 rows = (size.height() - start[1][pass] + step[1][pass] - 1) / step[1][pass];
            if (columns > 0 && rows > 0)
                length += rows * (1 + columns * channels);
        }
    }
    appendChunk(png, "IDAT", deflatedZeros(length));
    appendChunk(png, "IEND", {});
    return png;
}

QByteArray declaredAnimatedWebP(const QSize& size)
{
    auto le = [](quint32 value, int bytes) {
        QByteArray out;
        for (int i = 0; i < bytes; ++i)
            out.append(char((value >> (8 * i)) & 0xff));
        return out;
    };
    auto chunk = [&](const QByteArray& name, const QByteArray& payload) {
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

} // namespace fixture
