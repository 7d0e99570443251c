#include "KSImageLoader.h"

#include "KSDecodeBudget.h"
#include "KSReplyAbort.h"
#include "KSWebPShrink.h"
#include "app/KSLog.h"
#include "store/KSFolders.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <webp/decode.h>

#include <algorithm>

namespace {

constexpr int kTransferTimeoutMs = 30000;
constexpr int kProbeTimeoutMs = 15000;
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

// Bytes of an answer looked at for a WebP header as they arrive; a header not told by then is
// left to the decoder (metadata chunks before the image are that long only in odd files).
constexpr qint64 kHeaderWatchBytes = 64 * 1024;

QString tooLargeToDecode(const QSize& size)
{
    return QStringLiteral("image too large to decode: %1×%2 pixels").arg(size.width()).arg(size.height());
}

// Reserves the bytes a decode of an image of `source` pixels holds; not held, with the error told,
// when the decode would take more than the whole budget (or is no longer wanted).
KSDecodeBudget::Reservation reserveDecode(
    qint64 bytes, const QSize& source, const KSImageLoader::Cancelled& cancelled, QString* error)
{
    KSDecodeBudget::Reservation reservation = KSDecodeBudget::reserve(bytes, cancelled);
    if (!reservation.isHeld() && error)
        *error = cancelled && cancelled() ? QStringLiteral("cancelled") : tooLargeToDecode(source);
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

QImage readScaled(QImageReader& reader, const KSImageTarget& target, QString* error,
    const KSImageLoader::Cancelled& cancelled)
{
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    // An image whose size its header does not tell may take the whole budget.
    qint64 held = KSDecodeBudget::capacity();
    if (stored.isValid()) {
        // The scaled size applies before the EXIF rotation.
        const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        const QSize shown = turned ? stored.transposed() : stored;
        const QSize out = target.scaledSize(shown);
        if (out != shown)
            reader.setScaledSize(turned ? out.transposed() : out);
        held = KSDecodeBudget::bytesFor(
            readerHeldPixels(reader, stored, turned ? out.transposed() : out), out);
    }
    const KSDecodeBudget::Reservation reservation = reserveDecode(held, stored, cancelled, error);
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
        const QSize out = target.scaledSize(source);
        if (out != source)
            image = image.scaled(out, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return withSourceSize(std::move(image), source);
    }
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    return withSourceSize(std::move(image), turned ? stored.transposed() : stored);
}

QString cacheKey(const QUrl& url, const KSImageTarget& target)
{
    return url.toString(QUrl::FullyEncoded) + QLatin1Char('#') + target.key();
}

QString hostOf(const QUrl& url)
{
    return url.scheme().toLower() + QStringLiteral("://") + url.host().toLower() + QLatin1Char(':')
        + QString::number(url.port(url.scheme().compare(u"https", Qt::CaseInsensitive) == 0 ? 443 : 80));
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

void KSImageRequest::cancel()
{
    if (m_cancelled.exchange(true))
        return;
    if (m_loader)
        m_loader->cancelRequest(m_id);
}

struct KSImageLoader::Pending {
    KSImageHandle handle;
    KSImageTarget target;
    QString key;
    QPointer<QObject> context;
    Completion done;
    Progress progress;
    KSImageLoader::Headers headers;
    QPointer<QNetworkReply> reply;
    bool tooLarge = false;
    QString refusal; // told by the header before the rest of the answer came
    bool headerTold = false;
    // Network answers only (GUI thread).
    QString host;
    QPointer<QTimer> deadline; // from when it is first asked, through any wait after a stall
    qint64 received = 0;
    qint64 receivedAtCheck = 0;
    bool stalled = false;
    bool yielded = false; // gave its connection up once: waits behind those that did not
    bool pastDeadline = false;
};

KSImageLoader& KSImageLoader::shared()
{
    static QPointer<KSImageLoader> instance;
    if (!instance) {
        Q_ASSERT(QCoreApplication::instance());
        instance = new KSImageLoader(QString(), QCoreApplication::instance());
    }
    return *instance;
}

KSImageLoader::KSImageLoader(const QString& diskCacheDir, QObject* parent)
    : QObject(parent)
    , m_diskDir(diskCacheDir.isEmpty() ? KSFolders::cachesPath() + QStringLiteral("/images") : diskCacheDir)
    , m_decodePool(new QThreadPool(this))
    , m_probePool(new QThreadPool(this))
{
    m_memory.setMaxCost(kDefaultMemoryLimit);
    m_decodePool->setMaxThreadCount(qBound(2, QThread::idealThreadCount() / 2, 4));
    m_probePool->setMaxThreadCount(4);
    QDir().mkpath(m_diskDir);
}

KSImageLoader::~KSImageLoader()
{
    m_hosts.clear(); // an aborted answer starts no waiting one
    const auto pending = m_pending;
    for (const auto& p : pending)
        p->handle->cancel();
    m_decodePool->clear();
    m_probePool->clear();
    m_decodePool->waitForDone();
    m_probePool->waitForDone();
}

void KSImageLoader::setSharedHeader(const QByteArray& name, const QByteArray& value)
{
    QMutexLocker lock(&m_headersLock);
    for (auto& h : m_headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            h = { name, value };
            return;
        }
    }
    m_headers.append({ name, value });
}

void KSImageLoader::removeSharedHeader(const QByteArray& name)
{
    QMutexLocker lock(&m_headersLock);
    m_headers.removeIf([&](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
}

QByteArray KSImageLoader::sharedHeader(const QByteArray& name) const
{
    QMutexLocker lock(&m_headersLock);
    for (const auto& h : m_headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

QList<QPair<QByteArray, QByteArray>> KSImageLoader::sharedHeaders() const
{
    QMutexLocker lock(&m_headersLock);
    return m_headers;
}

KSImageLoader::Headers KSImageLoader::requestHeaders(const Headers& own) const
{
    Headers headers = sharedHeaders();
    for (const auto& h : own) {
        headers.removeIf([&](const auto& s) { return s.first.compare(h.first, Qt::CaseInsensitive) == 0; });
        headers.append(h);
    }
    return headers;
}

bool KSImageLoader::isNetworkUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

QString KSImageLoader::diskCacheFile(const QUrl& url) const
{
    const QByteArray hash = QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Sha1).toHex();
    return m_diskDir + QLatin1Char('/') + QString::fromLatin1(hash);
}

QNetworkAccessManager* KSImageLoader::network()
{
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    return m_network;
}

KSImageHandle KSImageLoader::load(const QUrl& url, const KSImageTarget& target, QObject* context,
    Completion done, Progress progress, const Headers& headers)
{
    Q_ASSERT(QThread::currentThread() == thread());
    auto handle = std::make_shared<KSImageRequest>();
    handle->m_url = url;
    handle->m_id = m_nextId++;
    handle->m_loader = this;

    auto pending = std::make_shared<Pending>();
    pending->handle = handle;
    pending->target = target;
    pending->key = cacheKey(url, target);
    pending->context = context ? context : this;
    pending->done = std::move(done);
    pending->progress = std::move(progress);
    pending->headers = requestHeaders(headers);

    if (const QImage* hit = m_memory.object(pending->key)) {
        handle->m_finished = true;
        if (pending->done)
            pending->done(*hit, QString());
        return handle;
    }
    m_pending.insert(handle->m_id, pending);

    if (url.isLocalFile()) {
        decodeOffThread(pending, {}, url.toLocalFile(), false, false);
    } else if (isNetworkUrl(url) && url.isValid() && !url.host().isEmpty()) {
        const QString cached = diskCacheFile(url);
        if (QFileInfo::exists(cached))
            decodeOffThread(pending, {}, cached, true, false);
        else
            enqueue(pending);
    } else {
        QMetaObject::invokeMethod(
            this, [this, pending] { finish(pending, {}, QStringLiteral("unsupported address")); },
            Qt::QueuedConnection);
    }
    return handle;
}

void KSImageLoader::enqueue(const std::shared_ptr<Pending>& pending)
{
    pending->host = hostOf(pending->handle->url());
    // A widget waiting for its image is told apart from one nobody sees by its visibility, which
    // its show and hide events report.
    if (auto* widget = qobject_cast<QWidget*>(pending->context.data()))
        widget->installEventFilter(this);
    m_hosts[pending->host].waiting.append(pending);
    pump(pending->host);
}

bool KSImageLoader::isBackground(const Pending& pending)
{
    if (!pending.context)
        return true; // nobody waits for it any more
    const auto* widget = qobject_cast<const QWidget*>(pending.context.data());
    return widget && !widget->isVisible();
}

bool KSImageLoader::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
        QStringList hosts;
        for (const auto& pending : std::as_const(m_pending)) {
            if (pending->context == watched && !pending->host.isEmpty() && !hosts.contains(pending->host))
                hosts << pending->host;
        }
        for (const QString& host : std::as_const(hosts))
            pump(host);
    }
    return QObject::eventFilter(watched, event);
}

// Starts what waits for the host while it has a free connection: an image shown before one
// nobody sees, and one that has not stalled yet before one that has. When every connection is
// taken, the next one takes that of a stalled answer, or, when it is shown, that of an answer
// nobody sees; one that stalled itself takes none.
void KSImageLoader::pump(const QString& host)
{
    auto line = m_hosts.find(host);
    if (line == m_hosts.end())
        return;
    const auto rank
        = [](const Pending& p, bool yielded) { return (isBackground(p) ? 2 : 0) + (yielded ? 1 : 0); };
    while (!line->waiting.isEmpty()) {
        const auto next = std::min_element(line->waiting.begin(), line->waiting.end(),
            [&](const auto& a, const auto& b) { return rank(*a, a->yielded) < rank(*b, b->yielded); });
        if (line->active.size() < kMaxAnswersPerHost) {
            const std::shared_ptr<Pending> started = *next;
            line->waiting.erase(next);
            line->active.append(started);
            fetch(started);
            continue;
        }
        if ((*next)->yielded)
            break;
        const int nextRank = rank(**next, false);
        // The one giving way: a stalled answer first, then the one that has brought the least.
        std::shared_ptr<Pending> yielding;
        for (const auto& p : std::as_const(line->active)) {
            if (!(p->stalled || isBackground(*p)) || rank(*p, p->stalled) <= nextRank)
                continue;
            if (!yielding || (p->stalled && !yielding->stalled)
                || (p->stalled == yielding->stalled && p->received < yielding->received))
                yielding = p;
        }
        if (!yielding)
            break;
        // Its answer is dropped, not its request: it asks again when a connection is free. One
        // that gave way to a shown image keeps its place among those nobody sees.
        line->active.removeOne(yielding);
        line->waiting.append(yielding);
        yielding->yielded = yielding->stalled;
        if (QNetworkReply* reply = yielding->reply) {
            yielding->reply = nullptr;
            disconnect(reply, nullptr, this, nullptr);
            KSAbortReply(reply);
            reply->deleteLater();
        }
        qCInfo(lcKSNet) << (yielding->stalled ? "image answer stalled, asked again later:"
                                              : "image answer gave way to a shown one:")
                        << yielding->handle->url().toString();
        yielding->stalled = false;
    }
    if (line->active.isEmpty() && line->waiting.isEmpty())
        m_hosts.erase(line);
}

void KSImageLoader::release(const std::shared_ptr<Pending>& pending)
{
    if (pending->deadline) {
        pending->deadline->stop();
        pending->deadline->deleteLater(); // this may run inside its own time-out
    }
    auto line = m_hosts.find(pending->host);
    if (line == m_hosts.end())
        return;
    line->active.removeOne(pending);
    line->waiting.removeOne(pending);
    pump(pending->host);
}

void KSImageLoader::fetch(const std::shared_ptr<Pending>& pending)
{
    if (!pending->deadline) {
        pending->deadline = new QTimer(this);
        pending->deadline->setSingleShot(true);
        connect(pending->deadline, &QTimer::timeout, this, [this, pending] {
            if (pending->handle->isCancelled())
                return;
            if (pending->reply) {
                pending->pastDeadline = true;
                KSAbortReply(pending->reply); // its end finishes it
                return;
            }
            release(pending);
            finish(pending, {}, QStringLiteral("image answer not complete in time"));
        });
        pending->deadline->start(m_deadlineMs.load());
    }
    QNetworkRequest request(pending->handle->url());
    for (const auto& h : std::as_const(pending->headers))
        request.setRawHeader(h.first, h.second);
    request.setTransferTimeout(kTransferTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = network()->get(request);
    pending->reply = reply;
    pending->received = 0;
    pending->receivedAtCheck = 0;
    pending->stalled = false;
    connect(reply, &QNetworkReply::downloadProgress, this, [pending, reply](qint64 received, qint64 total) {
        if (pending->handle->isCancelled())
            return;
        pending->received = received;
        if (received > kMaxDownloadBytes || total > kMaxDownloadBytes) {
            pending->tooLarge = true;
            KSAbortReply(reply);
            return;
        }
        if (pending->progress && pending->context)
            pending->progress(received, total);
    });
    // A WebP past the size limit is refused as soon as its header is in, not after its body.
    connect(reply, &QNetworkReply::readyRead, this, [pending, reply] {
        if (pending->headerTold || pending->handle->isCancelled())
            return;
        const QByteArray head = reply->peek(kHeaderWatchBytes);
        pending->refusal = KSImageLoader::headerRefusal(head, &pending->headerTold);
        if (!pending->headerTold && head.size() >= kHeaderWatchBytes)
            pending->headerTold = true;
        if (!pending->refusal.isNull())
            KSAbortReply(reply); // its end finishes it
    });
    auto* stallCheck = new QTimer(reply);
    connect(stallCheck, &QTimer::timeout, this, [this, pending, reply, interval = m_stallMs] {
        if (pending->reply != reply)
            return;
        const qint64 brought = pending->received - pending->receivedAtCheck;
        pending->receivedAtCheck = pending->received;
        pending->stalled = brought * 1000 < kStalledBytesPerSecond * interval;
        if (pending->stalled)
            pump(pending->host);
    });
    stallCheck->start(m_stallMs);
    connect(reply, &QNetworkReply::finished, this, [this, pending, reply] {
        reply->deleteLater();
        if (pending->reply != reply)
            return;
        pending->reply = nullptr;
        release(pending);
        if (pending->handle->isCancelled())
            return;
        if (pending->tooLarge) {
            finish(pending, {}, QStringLiteral("image too large"));
            return;
        }
        if (!pending->refusal.isNull()) {
            finish(pending, {}, pending->refusal);
            return;
        }
        if (pending->pastDeadline) {
            finish(pending, {}, QStringLiteral("image answer not complete in time"));
            return;
        }
        if (reply->error() != QNetworkReply::NoError) {
            finish(pending, {}, reply->errorString());
            return;
        }
        decodeOffThread(pending, reply->readAll(), QString(), false, true);
    });
}

void KSImageLoader::decodeOffThread(
    const std::shared_ptr<Pending>& pending, QByteArray bytes, QString path, bool fromDisk, bool writeDisk)
{
    const QString diskFile = writeDisk ? diskCacheFile(pending->handle->url()) : QString();
    m_decodePool->start([this, pending, bytes, path, fromDisk, diskFile] {
        if (pending->handle->isCancelled())
            return;
        QString error;
        // A decode waiting for room in the budget gives up when its page no longer wants it.
        const Cancelled cancelled = [&pending] { return pending->handle->isCancelled(); };
        const QImage image = path.isEmpty() ? decode(bytes, pending->target, &error, cancelled)
                                            : decodeFile(path, pending->target, &error, cancelled);
        // Only bytes that made an image are kept: an error page served as an image is not.
        if (!diskFile.isEmpty() && !image.isNull()) {
            QSaveFile file(diskFile);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
                qCWarning(lcKSNet) << "image cache: could not write" << diskFile;
        }
        QMetaObject::invokeMethod(
            this,
            [this, pending, image, error, fromDisk, path] {
                if (pending->handle->isCancelled())
                    return;
                if (image.isNull() && fromDisk) {
                    // A damaged cache file is dropped and the image fetched again.
                    QFile::remove(path);
                    enqueue(pending);
                    return;
                }
                finish(pending, image,
                    image.isNull() && error.isEmpty() ? QStringLiteral("unreadable image") : error);
            },
            Qt::QueuedConnection);
    });
}

void KSImageLoader::finish(const std::shared_ptr<Pending>& pending, const QImage& image, const QString& error)
{
    m_pending.remove(pending->handle->id());
    if (pending->handle->isCancelled())
        return;
    pending->handle->m_finished = true;
    if (!image.isNull())
        m_memory.insert(pending->key, new QImage(image), qMax<qint64>(1, image.sizeInBytes()));
    if (!pending->context || !pending->done)
        return;
    if (!image.isNull())
        pending->done(image, QString());
    else
        pending->done(QImage(), error);
}

void KSImageLoader::cancelRequest(quint64 id)
{
    const auto pending = m_pending.take(id);
    if (!pending)
        return;
    if (pending->reply)
        KSAbortReply(pending->reply); // its end releases its connection
    else
        release(pending);
}

QImage KSImageLoader::cachedImage(const QUrl& url, const KSImageTarget& target) const
{
    const QImage* hit = m_memory.object(cacheKey(url, target));
    return hit ? *hit : QImage();
}

void KSImageLoader::forget(const QUrl& url, const KSImageTarget& target)
{
    m_memory.remove(cacheKey(url, target));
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

void KSImageLoader::setMemoryLimit(qint64 bytes)
{
    m_memory.setMaxCost(bytes);
}

qint64 KSImageLoader::memoryLimit() const
{
    return m_memory.maxCost();
}

qint64 KSImageLoader::memoryCost() const
{
    return m_memory.totalCost();
}

int KSImageLoader::memoryCount() const
{
    return int(m_memory.count());
}

void KSImageLoader::clearMemory()
{
    m_memory.clear();
}

void KSImageLoader::clearDisk()
{
    QDir dir(m_diskDir);
    for (const QString& name : dir.entryList(QDir::Files))
        dir.remove(name);
}

QImage KSImageLoader::decode(
    const QByteArray& bytes, const KSImageTarget& target, QString* error, const Cancelled& cancelled)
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
                const KSDecodeBudget::Reservation reservation = reserveDecode(
                    webPHeldBytes(features, target.scaledSize(source)), source, cancelled, error);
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
    QImageReader reader(&buffer);
    return readScaled(reader, target, error, cancelled);
}

QImage KSImageLoader::decodeFile(
    const QString& path, const KSImageTarget& target, QString* error, const Cancelled& cancelled)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return {};
    }
    if (isWebP(file.peek(16)))
        return decode(file.readAll(), target, error, cancelled);
    QImageReader reader(&file);
    return readScaled(reader, target, error, cancelled);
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

void KSImageLoader::probeSize(const QUrl& url, QObject* context, SizeCompletion done, const Headers& headers)
{
    QPointer<QObject> owner = context ? context : this;
    const Headers sent = requestHeaders(headers);
    m_probePool->start([this, url, owner, done, sent] {
        const QSize size = probeSizeNow(url, sent);
        QMetaObject::invokeMethod(
            this,
            [owner, done, size] {
                if (owner && done)
                    done(size);
            },
            Qt::QueuedConnection);
    });
}

QSize KSImageLoader::probeSizeNow(const QUrl& url, const Headers& headers)
{
    Q_ASSERT(QThread::currentThread() != thread() || !QCoreApplication::instance());
    auto probeFile = [this](const QString& path) -> QSize {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray prefix = file.read(kProbePrefixBytes);
        m_probeBytes.fetch_add(prefix.size());
        QSize size = headerSize(prefix);
        if (!size.isValid() && file.size() > prefix.size()) {
            // A header larger than the prefix (big EXIF blocks): let the reader seek through it.
            file.seek(0);
            QImageReader reader(&file);
            size = reader.size();
            if (size.isValid() && (reader.transformation() & QImageIOHandler::TransformationRotate90))
                size.transpose();
        }
        return size;
    };
    if (url.isLocalFile())
        return probeFile(url.toLocalFile());
    if (!isNetworkUrl(url) || !url.isValid())
        return {};
    const QString cached = diskCacheFile(url);
    if (QFileInfo::exists(cached))
        return probeFile(cached);

    const Headers sent = requestHeaders(headers);
    QNetworkAccessManager network;
    // First a ranged read of the prefix; a server that ignores the range is read as a stream and
    // cut off as soon as the header has arrived.
    for (const bool ranged : { true, false }) {
        QNetworkRequest request(url);
        for (const auto& h : sent)
            request.setRawHeader(h.first, h.second);
        if (ranged)
            request.setRawHeader("Range", "bytes=0-" + QByteArray::number(kProbePrefixBytes - 1));
        request.setTransferTimeout(kProbeTimeoutMs);
        request.setAttribute(
            QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        QByteArray received;
        QSize size;
        QEventLoop loop;
        QNetworkReply* reply = network.get(request);
        // Small reads, so a stream is cut off soon after the header rather than buffered whole.
        reply->setReadBufferSize(16 * 1024);
        QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
            received += reply->readAll();
            size = headerSize(received);
            if (size.isValid() || received.size() > kMaxDownloadBytes)
                KSAbortReply(reply);
        });
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, reply, [reply] { KSAbortReply(reply); });
        deadline.start(m_deadlineMs.load());
        if (!reply->isFinished())
            loop.exec();
        if (!size.isValid() && reply->error() == QNetworkReply::NoError) {
            received += reply->readAll();
            size = headerSize(received);
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool failed = !size.isValid() && reply->error() != QNetworkReply::NoError;
        delete reply;
        m_probeBytes.fetch_add(received.size());
        if (size.isValid())
            return size;
        if (failed || !ranged || status != 206)
            return {};
    }
    return {};
}
