#include "KSImageLoader.h"

#include "KSDecodeBudget.h"
#include "KSWebPShrink.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QScopeGuard>

#include <webp/decode.h>

#include <algorithm>

// Decoding: what the loader's workers run, each decode within the process's KSDecodeBudget.

namespace {

const QString kSourceSizeKey = QStringLiteral("KSSourceSize");

// Kept with the image, cached copies included, so a page shown small can tell how far it zooms.
// Takes the only reference: metadata written to a shared image copies its pixels.
QImage withSourceSize(QImage&& image, const QSize& source)
{
    if (!image.isNull() && source.isValid() && source != image.size())
        image.setText(kSourceSizeKey, QStringLiteral("%1x%2").arg(source.width()).arg(source.height()));
    return image;
}

bool isWebP(const QByteArray& bytes)
{
    return bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP";
}

bool isJpeg(const QByteArray& bytes)
{
    return bytes.size() >= 3 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xD8 && uchar(bytes[2]) == 0xFF;
}

// Whether the bytes reach a JPEG frame header; before it the decoder cannot tell the size and
// would only complain about a truncated file.
bool jpegHasFrameHeader(const QByteArray& bytes)
{
    qsizetype at = 2;
    while (at + 4 <= bytes.size()) {
        if (uchar(bytes[at]) != 0xFF)
            return false;
        const uchar marker = uchar(bytes[at + 1]);
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return at + 9 <= bytes.size();
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) // scan or end before any frame
            return false;
        const int length = (uchar(bytes[at + 2]) << 8) | uchar(bytes[at + 3]);
        if (length < 2)
            return false;
        at += 2 + length;
    }
    return false;
}

// Qt's readers refuse an image whose pixels would pass their allocation limit. A WebP is held to
// the same limit at its full size, whatever size it is shown at: the lossless decoder holds the
// whole image while it scales, and either decoder's time grows with the full size.
bool withinAllocationLimit(const QSize& size)
{
    const qint64 limitMB = QImageReader::allocationLimit();
    return limitMB <= 0 || qint64(size.width()) * size.height() * 4 <= limitMB * 1024 * 1024;
}

// The refusal of a WebP whose declared size passes the limit; null when it is within it.
QString webPTooLarge(const WebPBitstreamFeatures& features)
{
    if (withinAllocationLimit(QSize(features.width, features.height)))
        return {};
    return QStringLiteral("image too large: %1×%2 pixels").arg(features.width).arg(features.height);
}

QString tooLargeToDecode(const QSize& size)
{
    return QStringLiteral("image too large to decode: %1×%2 pixels").arg(size.width()).arg(size.height());
}

// How a decode takes its room in the budget: waiting for it (until cancelled), or not at all, the
// bytes it wants told back.
struct Room {
    KSImageLoader::Cancelled cancelled;
    bool wait = true;
    qint64 wanted = 0;
};

// Reserves the bytes a decode of an image of `source` pixels holds; not held, with the error told,
// when the decode would take more than the whole budget (or is no longer wanted), or with
// room.wanted set when it would have to wait.
KSDecodeBudget::Reservation reserveDecode(qint64 bytes, const QSize& source, Room& room, QString* error)
{
    if (!room.wait && KSDecodeBudget::capacity() > 0 && bytes > KSDecodeBudget::capacity()) {
        if (error)
            *error = tooLargeToDecode(source);
        return {};
    }
    KSDecodeBudget::Reservation reservation
        = room.wait ? KSDecodeBudget::reserve(bytes, room.cancelled) : KSDecodeBudget::tryReserve(bytes);
    if (!reservation.isHeld() && !room.wait)
        room.wanted = bytes;
    else if (!reservation.isHeld() && error)
        *error = room.cancelled && room.cancelled() ? QStringLiteral("cancelled") : tooLargeToDecode(source);
    return reservation;
}

// What libwebp holds to decode an image to out: the lossless decoder keeps the whole image, the
// lossy one a few rows, and the alpha plane when there is one.
qint64 webPHeldBytes(const WebPBitstreamFeatures& features, const QSize& out)
{
    const qint64 pixels = qint64(features.width) * features.height;
    return features.format == 1 ? KSDecodeBudget::bytesFor(features.has_alpha ? pixels : 0, out, 1)
                                : KSDecodeBudget::bytesFor(pixels, out);
}

QImage decodeWebP(const QByteArray& bytes, const WebPBitstreamFeatures& features, const KSImageTarget& target,
    QString* error)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return {};
    config.input = features;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const QSize source(config.input.width, config.input.height);
    const QSize out = target.scaledSize(source);
    // Shown at half its size or less, a lossy page is resampled from its YUV planes; anything
    // else, or a page that path cannot decode, goes through libwebp's own scaling below.
    if (QImage image = KSDecodeWebPShrunk(bytes, config.input, out); !image.isNull())
        return withSourceSize(std::move(image), source);
    if (out != source) {
        config.options.use_scaling = 1;
        config.options.scaled_width = out.width();
        config.options.scaled_height = out.height();
    }
    QImage image(out, config.input.has_alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (image.isNull()) {
        if (error)
            *error = QStringLiteral("image too large");
        return {};
    }
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    config.output.colorspace = config.input.has_alpha ? MODE_bgrA : MODE_BGRA;
#else
    config.output.colorspace = config.input.has_alpha ? MODE_Argb : MODE_ARGB;
#endif
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.bits();
    config.output.u.RGBA.stride = int(image.bytesPerLine());
    config.output.u.RGBA.size = size_t(image.sizeInBytes());
    const VP8StatusCode status = WebPDecode(data, size_t(bytes.size()), &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) {
        if (error)
            *error = QStringLiteral("damaged WebP image");
        return {};
    }
    return withSourceSize(std::move(image), source);
}

// The pixels Qt's reader holds to read an image of `stored` pixels at `out`: JPEG decodes at the
// smallest of a half, a quarter or an eighth that still covers out; the others decode whole.
qint64 readerHeldPixels(QImageReader& reader, const QSize& stored, const QSize& out)
{
    int denominator = 1;
    if (reader.format() == "jpeg" && !out.isEmpty()) {
        const int fits = std::min(stored.width() / out.width(), stored.height() / out.height());
        denominator = fits >= 8 ? 8 : fits >= 4 ? 4 : fits >= 2 ? 2 : 1;
    }
    const qint64 width = (stored.width() + denominator - 1) / denominator;
    const qint64 height = (stored.height() + denominator - 1) / denominator;
    return width * height;
}

// The bytes of coefficients libjpeg keeps for the whole frame when the JPEG on device comes in
// several scans (progressive, or its components in scans of their own): it gathers every scan
// before it draws a row, at full size whatever size it draws at. 0 for a JPEG it draws as it
// reads, or anything else. The device is left where it was.
qint64 jpegWholeFrameBytes(QIODevice* device)
{
    const qint64 start = device->pos();
    const auto restore = qScopeGuard([&] { device->seek(start); });
    const QByteArray soi = device->read(2);
    if (soi.size() != 2 || uchar(soi[0]) != 0xFF || uchar(soi[1]) != 0xD8)
        return 0;
    auto readU8 = [&](int* value) {
        char c;
        if (!device->getChar(&c))
            return false;
        *value = uchar(c);
        return true;
    };
    auto readU16 = [&](int* value) {
        int high = 0;
        int low = 0;
        if (!readU8(&high) || !readU8(&low))
            return false;
        *value = (high << 8) | low;
        return true;
    };
    struct Component {
        int h = 1;
        int v = 1;
    };
    QList<Component> components;
    int width = 0;
    int height = 0;
    bool progressive = false;
    auto coefficientBytes = [&]() -> qint64 {
        int hMax = 1;
        int vMax = 1;
        for (const Component& c : std::as_const(components)) {
            hMax = std::max(hMax, c.h);
            vMax = std::max(vMax, c.v);
        }
        qint64 bytes = 0;
        for (const Component& c : std::as_const(components)) {
            const qint64 columns = (qint64(width) * c.h + hMax * 8 - 1) / (hMax * 8);
            const qint64 rows = (qint64(height) * c.v + vMax * 8 - 1) / (vMax * 8);
            // Rounded up to whole rows and columns of the component's blocks; 64 coefficients of
            // 2 bytes each.
            bytes += (columns + c.h - 1) / c.h * c.h * ((rows + c.v - 1) / c.v * c.v) * 128;
        }
        return bytes;
    };
    for (;;) {
        int byte = 0;
        if (!readU8(&byte))
            break;
        if (byte != 0xFF)
            return 0; // not a marker where one belongs: the decoder refuses it
        int marker = 0xFF;
        while (marker == 0xFF)
            if (!readU8(&marker))
                return progressive ? coefficientBytes() : 0;
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01 || marker == 0xD8)
            continue;
        if (marker == 0xD9)
            break;
        int length = 0;
        if (!readU16(&length) || length < 2)
            break;
        const qint64 body = device->pos();
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            int precision = 0;
            int count = 0;
            if (!readU8(&precision) || !readU16(&height) || !readU16(&width) || !readU8(&count))
                return 0;
            progressive = (marker & 0x03) == 0x02; // SOF2, SOF6, SOF10, SOF14
            components.clear();
            for (int i = 0; i < count; ++i) {
                int id = 0;
                int sampling = 0;
                int table = 0;
                if (!readU8(&id) || !readU8(&sampling) || !readU8(&table))
                    return 0;
                components.append({ std::max(1, sampling >> 4), std::max(1, sampling & 0x0F) });
            }
        } else if (marker == 0xDA) {
            int inScan = 0;
            if (components.isEmpty() || !readU8(&inScan))
                return 0;
            return progressive || inScan < components.size() ? coefficientBytes() : 0;
        }
        if (!device->seek(body + length - 2))
            break;
    }
    return progressive ? coefficientBytes() : 0;
}

// Whether Qt's reader decodes the image with 16 bits a channel; it then reads it whole before
// any scaling, at 8 bytes a pixel (2 for grey).
bool isDeepFormat(QImage::Format format)
{
    return format == QImage::Format_RGBA64 || format == QImage::Format_RGBX64
        || format == QImage::Format_RGBA64_Premultiplied || format == QImage::Format_Grayscale16;
}

// A 16-bit image read whole, scaled to out with no copy of the whole beside it: Qt's scaling would
// first copy it premultiplied (RGBA64) or widened to 8 bytes a pixel (grey); the output comes at
// 8 bits a channel, as every other image.
QImage scaleDeep(QImage&& image, const QSize& out)
{
    if (image.format() == QImage::Format_RGBA64)
        image.convertTo(QImage::Format_RGBA64_Premultiplied); // in place
    else if (image.format() == QImage::Format_Grayscale16)
        image = image.convertToFormat(QImage::Format_RGB32);
    if (out != image.size())
        image = image.scaled(out, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    return image;
}

// What a 16-bit image holds read whole and scaled by scaleDeep: the whole, grey widened to
// 4 bytes a pixel beside it, and the output at 8 bytes a pixel and at 4.
qint64 deepHeldBytes(QImage::Format format, const QSize& stored, const QSize& out)
{
    const qint64 pixels = qint64(stored.width()) * stored.height();
    const qint64 whole = format == QImage::Format_Grayscale16 ? pixels * (2 + 4) : pixels * 8;
    return whole + qint64(out.width()) * out.height() * (8 + 4);
}

QImage readScaled(QIODevice* device, const KSImageTarget& target, QString* error, Room& room)
{
    const qint64 wholeFrame = jpegWholeFrameBytes(device);
    QImageReader reader(device);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    const QImage::Format format = reader.imageFormat();
    const bool deep = isDeepFormat(format);
    // An image whose size its header does not tell may take the whole budget.
    qint64 held = KSDecodeBudget::capacity();
    QSize out;
    if (stored.isValid()) {
        // The scaled size applies before the EXIF rotation.
        const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        const QSize shown = turned ? stored.transposed() : stored;
        out = target.scaledSize(shown);
        if (deep)
            held = deepHeldBytes(format, stored, out);
        else {
            if (out != shown)
                reader.setScaledSize(turned ? out.transposed() : out);
            held = KSDecodeBudget::bytesFor(
                       readerHeldPixels(reader, stored, turned ? out.transposed() : out), out)
                + wholeFrame;
        }
    }
    const KSDecodeBudget::Reservation reservation = reserveDecode(held, stored, room, error);
    if (!reservation.isHeld())
        return {};
    QImage image = reader.read();
    if (image.isNull()) {
        if (error)
            *error = reader.errorString();
        return {};
    }
    if (!stored.isValid()) {
        const QSize source = image.size();
        const QSize scaled = target.scaledSize(source);
        if (scaled != source)
            image = image.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return withSourceSize(std::move(image), source);
    }
    if (deep)
        image = scaleDeep(std::move(image), out);
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    return withSourceSize(std::move(image), turned ? stored.transposed() : stored);
}

} // namespace

QSize KSImageTarget::scaledSize(const QSize& source) const
{
    if (source.isEmpty())
        return source;
    const int tw = pixelSize.width();
    const int th = pixelSize.height();
    if (tw <= 0 && th <= 0)
        return source;
    double scale;
    if (th <= 0)
        scale = double(tw) / source.width();
    else if (tw <= 0)
        scale = double(th) / source.height();
    else {
        const double sx = double(tw) / source.width();
        const double sy = double(th) / source.height();
        scale = mode == Mode::Fit ? qMin(sx, sy) : qMax(sx, sy);
    }
    if (scale >= 1.0)
        return source;
    return QSize(qMax(1, qRound(source.width() * scale)), qMax(1, qRound(source.height() * scale)));
}

QString KSImageTarget::key() const
{
    return QStringLiteral("%1x%2%3")
        .arg(qMax(0, pixelSize.width()))
        .arg(qMax(0, pixelSize.height()))
        .arg(mode == Mode::Fit ? QLatin1Char('f') : QLatin1Char('c'));
}

QSize KSImageLoader::sourceSize(const QImage& image)
{
    const QStringList parts = image.text(kSourceSizeKey).split(QLatin1Char('x'));
    if (parts.size() == 2) {
        const QSize size(parts.at(0).toInt(), parts.at(1).toInt());
        if (!size.isEmpty())
            return size;
    }
    return image.size();
}

namespace {

QImage decodeBytes(const QByteArray& bytes, const KSImageTarget& target, QString* error, Room& room)
{
    if (isWebP(bytes)) {
        WebPBitstreamFeatures features;
        if (WebPGetFeatures(
                reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), &features)
            == VP8_STATUS_OK) {
            // Refused from its header alone, and never handed on to another decoder.
            if (const QString refusal = webPTooLarge(features); !refusal.isNull()) {
                if (error)
                    *error = refusal;
                return {};
            }
            // Qt's reader takes the first frame of an animation.
            if (!features.has_animation) {
                const QSize source(features.width, features.height);
                const KSDecodeBudget::Reservation reservation
                    = reserveDecode(webPHeldBytes(features, target.scaledSize(source)), source, room, error);
                if (!reservation.isHeld())
                    return {};
                if (QImage image = decodeWebP(bytes, features, target, error); !image.isNull())
                    return image;
            }
        }
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return readScaled(&buffer, target, error, room);
}

QImage decodePath(const QString& path, const KSImageTarget& target, QString* error, Room& room)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return {};
    }
    if (isWebP(file.peek(16)))
        return decodeBytes(file.readAll(), target, error, room);
    return readScaled(&file, target, error, room);
}

} // namespace

QImage KSImageLoader::decode(
    const QByteArray& bytes, const KSImageTarget& target, QString* error, const Cancelled& cancelled)
{
    Room room;
    room.cancelled = cancelled;
    return decodeBytes(bytes, target, error, room);
}

QImage KSImageLoader::decodeFile(
    const QString& path, const KSImageTarget& target, QString* error, const Cancelled& cancelled)
{
    Room room;
    room.cancelled = cancelled;
    return decodePath(path, target, error, room);
}

QImage KSImageLoader::decodeIfRoom(
    const QByteArray& bytes, const QString& path, const KSImageTarget& target, QString* error, qint64* wanted)
{
    Room room;
    room.wait = false;
    QImage image
        = path.isEmpty() ? decodeBytes(bytes, target, error, room) : decodePath(path, target, error, room);
    *wanted = room.wanted;
    return image;
}

QString KSImageLoader::headerRefusal(const QByteArray& prefix, bool* told)
{
    *told = true;
    if (prefix.size() < 12)
        *told = false;
    if (!isWebP(prefix))
        return {};
    WebPBitstreamFeatures features;
    const VP8StatusCode status = WebPGetFeatures(
        reinterpret_cast<const uint8_t*>(prefix.constData()), size_t(prefix.size()), &features);
    if (status == VP8_STATUS_NOT_ENOUGH_DATA)
        *told = false;
    return status == VP8_STATUS_OK ? webPTooLarge(features) : QString();
}

QSize KSImageLoader::headerSize(const QByteArray& prefix)
{
    if (isWebP(prefix)) {
        int width = 0;
        int height = 0;
        if (WebPGetInfo(
                reinterpret_cast<const uint8_t*>(prefix.constData()), size_t(prefix.size()), &width, &height))
            return QSize(width, height);
        return {};
    }
    if (isJpeg(prefix) && !jpegHasFrameHeader(prefix))
        return {};
    QBuffer buffer;
    buffer.setData(prefix);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QSize size = reader.size();
    if (!size.isValid())
        return {};
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    return size;
}
