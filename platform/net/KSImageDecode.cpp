#include "KSImageLoader.h"

#include "KSDecodeBudget.h"
#include "KSGifDecode.h"
#include "KSJpegDecode.h"
#include "KSPngDecode.h"
#include "KSWebPShrink.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QScopeGuard>
#include <QTransform>
#include <QtEndian>

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <functional>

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

// libjpeg takes what follows its start marker as its own, stray bytes before the next marker
// included.
bool isJpeg(const QByteArray& bytes)
{
    return bytes.size() >= 2 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xD8;
}

bool isGif(const QByteArray& bytes)
{
    return bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a");
}

QString unsupportedFormat()
{
    return QStringLiteral("unsupported image format (only JPEG, PNG, WebP and GIF are shown)");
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

// The largest size within out, of its proportions, at which a decode of a picture of `stored`
// pixels holding held(size) fits the whole budget: a picture that can be shown smaller is shown
// smaller. Empty, with the refusal told, when even the smallest does not fit.
QSize fittedToBudget(
    const QSize& out, const QSize& stored, const std::function<qint64(const QSize&)>& held, QString* error)
{
    const qint64 budget = KSDecodeBudget::capacity();
    if (budget <= 0 || out.isEmpty() || held(out) <= budget)
        return out;
    const auto sized = [&out](int width) {
        return QSize(width, std::max(1, int(qint64(out.height()) * width / out.width())));
    };
    if (held(sized(1)) > budget) {
        if (error)
            *error = QStringLiteral("%1 (its decoder alone would hold %2 MB)")
                         .arg(tooLargeToDecode(stored))
                         .arg(held(QSize(1, 1)) / (1024 * 1024));
        return {};
    }
    int fits = 1;
    int passes = out.width();
    while (passes - fits > 1) {
        const int middle = fits + (passes - fits) / 2;
        (held(sized(middle)) <= budget ? fits : passes) = middle;
    }
    return sized(fits);
}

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

QImage decodeWebP(
    const QByteArray& bytes, const WebPBitstreamFeatures& features, const QSize& out, QString* error)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return {};
    config.input = features;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const QSize source(config.input.width, config.input.height);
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

// The first frame of an animation on its canvas, as Qt's reader shows it, drawn at the shown size.
// Qt's reader would hold the canvas at full size three times over before any scaling.
QImage decodeWebPAnimationStart(const QByteArray& bytes, const WebPBitstreamFeatures& features,
    const KSImageTarget& target, QString* error, Room& room)
{
    const auto damaged = [error]() -> QImage {
        if (error)
            *error = QStringLiteral("damaged WebP image");
        return {};
    };
    const WebPData data { reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()) };
    WebPDemuxer* demux = WebPDemux(&data);
    if (!demux)
        return damaged();
    const auto deleteDemux = qScopeGuard([demux] { WebPDemuxDelete(demux); });
    WebPIterator frame;
    if (!WebPDemuxGetFrame(demux, 1, &frame))
        return damaged();
    const auto releaseFrame = qScopeGuard([&frame] { WebPDemuxReleaseIterator(&frame); });
    WebPBitstreamFeatures frameFeatures;
    if (WebPGetFeatures(frame.fragment.bytes, frame.fragment.size, &frameFeatures) != VP8_STATUS_OK
        || frameFeatures.width != frame.width || frameFeatures.height != frame.height)
        return damaged();
    const QSize canvas(features.width, features.height);
    const QSize out = target.scaledSize(canvas);
    const double sx = double(out.width()) / canvas.width();
    const double sy = double(out.height()) / canvas.height();
    const QRect place(QPoint(qRound(frame.x_offset * sx), qRound(frame.y_offset * sy)),
        QSize(std::max(1, qRound(frame.width * sx)), std::max(1, qRound(frame.height * sy))));
    const bool whole = place == QRect(QPoint(), out) && !frameFeatures.has_alpha;
    const qint64 held
        = webPHeldBytes(frameFeatures, place.size()) + (whole ? 0 : qint64(out.width()) * out.height() * 4);
    const KSDecodeBudget::Reservation reservation = reserveDecode(held, canvas, room, error);
    if (!reservation.isHeld())
        return {};
    const QByteArray fragment = QByteArray::fromRawData(
        reinterpret_cast<const char*>(frame.fragment.bytes), qsizetype(frame.fragment.size));
    QImage image = decodeWebP(fragment, frameFeatures, place.size(), error);
    if (image.isNull())
        return {};
    if (!whole) {
        // Nothing is drawn on the canvas before the first frame.
        QImage drawn(out, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        QPainter painter(&drawn);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(place, image);
        painter.end();
        image = std::move(drawn);
    }
    return withSourceSize(std::move(image), canvas);
}

// Applies an EXIF transformation as Qt's reader does: mirror and flip first, then the turn.
QImage transformed(QImage&& image, QImageIOHandler::Transformations transformation)
{
    const bool mirror = transformation & QImageIOHandler::TransformationMirror;
    const bool flip = transformation & QImageIOHandler::TransformationFlip;
    if (mirror || flip)
        image = std::move(image).mirrored(mirror, flip);
    if (transformation & QImageIOHandler::TransformationRotate90)
        image = image.transformed(QTransform().rotate(90));
    return image;
}

// A JPEG is read by libjpeg directly, counted by what its own header read tells and held to it.
QImage readJpeg(QIODevice* device, const KSImageTarget& target, QString* error, Room& room)
{
    // Declared first, so the decoder's memory is freed before its room is given to the next decode.
    KSDecodeBudget::Reservation reservation;
    KSJpegDecoder decoder(device);
    if (!decoder.readHeader(error))
        return {};
    const QImageIOHandler::Transformations transformation = decoder.transformation();
    const QSize stored = decoder.size();
    const bool turned = transformation & QImageIOHandler::TransformationRotate90;
    const QSize shown = turned ? stored.transposed() : stored;
    const auto held = [&](const QSize& out) {
        return decoder.heldBytes(turned ? out.transposed() : out)
            + (transformation != QImageIOHandler::TransformationNone ? qint64(out.width()) * out.height() * 4
                                                                     : 0);
    };
    // A frame in several scans keeps its coefficients whatever size it is drawn at: past them,
    // the budget sets how large it is drawn.
    const QSize out = fittedToBudget(target.scaledSize(shown), stored, held, error);
    if (out.isEmpty())
        return {};
    const QSize storedOut = turned ? out.transposed() : out;
    reservation = reserveDecode(held(out), stored, room, error);
    if (!reservation.isHeld())
        return {};
    QImage image = decoder.decode(storedOut, error);
    if (image.isNull())
        return {};
    return withSourceSize(transformed(std::move(image), transformation), shown);
}

bool isPng(const QByteArray& bytes)
{
    return bytes.startsWith("\x89PNG\r\n\x1a\n");
}

QImage readPng(QIODevice* device, const KSImageTarget& target, QString* error, Room& room)
{
    // Declared first, as for a JPEG.
    KSDecodeBudget::Reservation reservation;
    KSPngDecoder decoder(device);
    if (!decoder.readHeader(error))
        return {};
    const QSize stored = decoder.size();
    const QSize out = fittedToBudget(
        target.scaledSize(stored), stored, [&decoder](const QSize& size) { return decoder.heldBytes(size); },
        error);
    if (out.isEmpty())
        return {};
    reservation = reserveDecode(decoder.heldBytes(out), stored, room, error);
    if (!reservation.isHeld())
        return {};
    QImage image = decoder.decode(out, error);
    if (image.isNull())
        return {};
    return withSourceSize(std::move(image), stored);
}

// The first frame of a GIF, by our own decoder, counted by what it holds at the shown size.
QImage readGif(QIODevice* device, const KSImageTarget& target, QString* error, Room& room)
{
    KSGifDecoder decoder(device);
    if (!decoder.readHeader(error))
        return {};
    if (const QString refusal = decoder.tooLarge(); !refusal.isNull()) {
        if (error)
            *error = refusal;
        return {};
    }
    const QSize canvas = decoder.size();
    const QSize out = fittedToBudget(
        target.scaledSize(canvas), canvas, [&decoder](const QSize& size) { return decoder.heldBytes(size); },
        error);
    if (out.isEmpty())
        return {};
    const KSDecodeBudget::Reservation reservation
        = reserveDecode(decoder.heldBytes(out), canvas, room, error);
    if (!reservation.isHeld())
        return {};
    QImage image = decoder.decode(out, error);
    if (image.isNull())
        return {};
    return withSourceSize(std::move(image), canvas);
}

// Only decoders that count what they hold read a picture, chosen by its first bytes: libjpeg,
// libpng, libwebp (before this), and the first frame of a GIF. Every other format is refused:
// Qt's other readers hold what they decode whole, or more, without telling it first.
QImage readScaled(QIODevice* device, const KSImageTarget& target, QString* error, Room& room)
{
    const QByteArray head = device->peek(8);
    if (isJpeg(head))
        return readJpeg(device, target, error, room);
    if (isPng(head))
        return readPng(device, target, error, room);
    if (isGif(head))
        return readGif(device, target, error, room);
    if (error)
        *error = unsupportedFormat();
    return {};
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
            if (!features.has_animation) {
                const QSize source(features.width, features.height);
                const KSDecodeBudget::Reservation reservation
                    = reserveDecode(webPHeldBytes(features, target.scaledSize(source)), source, room, error);
                if (!reservation.isHeld())
                    return {};
                return decodeWebP(bytes, features, target.scaledSize(source), error);
            }
            return decodeWebPAnimationStart(bytes, features, target, error, room);
        }
        if (error)
            *error = QStringLiteral("damaged WebP image");
        return {};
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
    if (isPng(prefix)) {
        // Its first chunk is always its header.
        if (prefix.size() < 24 || prefix.mid(12, 4) != "IHDR")
            return {};
        const QSize size(
            qFromBigEndian<qint32>(prefix.constData() + 16), qFromBigEndian<qint32>(prefix.constData() + 20));
        return size.isEmpty() ? QSize() : size;
    }
    QBuffer buffer;
    buffer.setData(prefix);
    buffer.open(QIODevice::ReadOnly);
    return headerSize(&buffer);
}

QSize KSImageLoader::headerSize(QIODevice* device)
{
    const QByteArray head = device->peek(8);
    if (isWebP(device->peek(12)))
        return headerSize(device->peek(64 * 1024));
    if (isPng(head)) {
        KSPngDecoder decoder(device);
        return decoder.readHeader(nullptr) ? decoder.size() : QSize();
    }
    if (isGif(head)) {
        KSGifDecoder decoder(device);
        return decoder.readHeader(nullptr) ? decoder.size() : QSize();
    }
    if (!isJpeg(head))
        return {};
    // Before its frame header the decoder cannot tell the size; a cut prefix reads as a file that
    // ends there.
    KSJpegDecoder decoder(device);
    if (!decoder.readHeader(nullptr))
        return {};
    QSize size = decoder.size();
    if (decoder.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    return size;
}

QSize KSImageLoader::fileHeaderSize(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return headerSize(&file);
}
