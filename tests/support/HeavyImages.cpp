#include "HeavyImages.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>

#include <zlib.h>

namespace fixture {

QByteArray declaredProgressiveJpeg(const QSize& size)
{
    QImage small(64, 64, QImage::Format_RGB32);
    small.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.write(small);
    const qsizetype frame = bytes.indexOf("\xFF\xC2");
    Q_ASSERT(frame > 0);
    qToBigEndian<quint16>(quint16(size.height()), bytes.data() + frame + 5);
    qToBigEndian<quint16>(quint16(size.width()), bytes.data() + frame + 7);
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
