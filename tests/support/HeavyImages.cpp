#include "HeavyImages.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>

#include <zlib.h>

namespace fixture {

QByteArray declaredJpeg(const QSize& size, JpegScans scans)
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
    return bytes;
}

namespace {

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
    // Each row: its filter byte and its zero samples, deflated row by row.
    const QByteArray row(1 + qsizetype(size.width()) * channels * 2, '\0');
    QByteArray data;
    QByteArray out(1 << 16, '\0');
    z_stream stream {};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    for (int y = 0; y < size.height(); ++y) {
        const bool last = y == size.height() - 1;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.constData()));
        stream.avail_in = uInt(row.size());
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = uInt(out.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            data.append(out.constData(), out.size() - qsizetype(stream.avail_out));
        } while (stream.avail_in > 0 || (last && stream.avail_out == 0));
    }
    deflateEnd(&stream);
    appendChunk(png, "IDAT", data);
    appendChunk(png, "IEND", {});
    return png;
}

} // namespace fixture
