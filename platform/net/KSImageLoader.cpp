#include "KSImageLoader.h"

#include "KSDecodeBudget.h"
#include "app/KSLog.h"
#include "store/KSFolders.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

constexpr int kTransferTimeoutMs = 30000;
constexpr int kProbeTimeoutMs = 15000;

// Bytes of an answer looked at for a WebP header as they arrive; a header not told by then is
// left to the decoder (metadata chunks before the image are that long only in odd files).
constexpr qint64 kHeaderWatchBytes = 64 * 1024;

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
    // Network answers only (GUI thread).
    QString host;
    QPointer<QTimer> deadline; // from when it is first asked, through any wait after a stall
    qint64 received = 0;
    qint64 receivedAtCheck = 0;
    bool stalled = false;
    bool large = false; // its answer has passed kLargeAnswerBytes
    bool yielded = false; // gave its connection up once: waits behind those that did not
    quint64 wire = 0; // its answer on the wire (see Wire), 0 while none is
    QPointer<QTimer> stallCheck;
};

// The answers on the wire, on a thread of their own: each is read as it comes and written to its
// file there, so that no byte of an image's answer is copied on the GUI thread. It reports to the
// loader (GUI thread), which decides what goes on the wire and what leaves it.
class KSImageLoader::Wire : public QObject {
public:
    explicit Wire(KSImageLoader* loader)
        : m_loader(loader)
    {
    }
    ~Wire() override
    {
        const auto transfers = std::exchange(m_transfers, {});
        for (const auto& t : transfers)
            end(*t, true);
    }

    void start(quint64 order, const QNetworkRequest& request, bool aside, const QString& path)
    {
        auto t = std::make_shared<Transfer>();
        t->file.setFileName(path);
        t->failed = !t->file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QNetworkAccessManager*& network = aside ? m_aside : m_network;
        if (!network)
            network = new QNetworkAccessManager(this);
        QNetworkReply* reply = network->get(request);
        reply->setReadBufferSize(kAnswerReadBytes);
        t->reply = reply;
        ++m_loader->m_wireTransfers;
        // Counted until it is deleted: deleting it is what ends its transfer.
        connect(
            reply, &QObject::destroyed, reply, [count = &m_loader->m_wireTransfers] { --*count; },
            Qt::DirectConnection);
        m_transfers.insert(order, t);
        connect(reply, &QNetworkReply::downloadProgress, this, [this, order](qint64 received, qint64 total) {
            report([order, received, total](
                       KSImageLoader* loader) { loader->wireProgress(order, received, total); });
        });
        connect(reply, &QNetworkReply::readyRead, this, [this, order, t] {
            const QString refusal = read(*t);
            if (!refusal.isNull())
                finish(order, refusal, false);
        });
        connect(reply, &QNetworkReply::finished, this, [this, order, t] {
            if (m_transfers.value(order) != t)
                return; // refused from its header
            if (t->reply->error() != QNetworkReply::NoError) {
                finish(order, t->reply->errorString(), false);
                return;
            }
            const QString refusal = read(*t);
            finish(order, refusal, refusal.isNull() && !t->failed);
        });
    }

    // Lets an answer go, and its file with it.
    void drop(quint64 order)
    {
        if (const auto t = m_transfers.take(order))
            end(*t, true);
    }

private:
    struct Transfer {
        QNetworkReply* reply = nullptr;
        QFile file;
        QByteArray head; // the answer's first bytes, for the header's refusal
        bool headerTold = false;
        bool failed = false; // its file could not be written
    };

    // Writes what has come to its file; the refusal of its header, when it is refused.
    QString read(Transfer& t)
    {
        if (m_buffer.size() < kAnswerReadBytes)
            m_buffer.resize(kAnswerReadBytes);
        qint64 read = 0;
        while ((read = t.reply->read(m_buffer.data(), m_buffer.size())) > 0) {
            if (!t.failed)
                t.failed = t.file.write(m_buffer.constData(), read) != read;
            if (t.headerTold)
                continue;
            t.head += QByteArrayView(m_buffer.constData(), std::min(read, kHeaderWatchBytes - t.head.size()));
            // A WebP past the size limit is refused as soon as its header is in, not after its body.
            const QString refusal = KSImageLoader::headerRefusal(t.head, &t.headerTold);
            if (!refusal.isNull())
                return refusal;
            if (t.head.size() >= kHeaderWatchBytes)
                t.headerTold = true;
            if (t.headerTold)
                t.head = QByteArray();
        }
        return QString();
    }

    void finish(quint64 order, const QString& error, bool stored)
    {
        const auto t = m_transfers.take(order);
        if (!t)
            return;
        end(*t, !stored);
        report([order, error, stored](KSImageLoader* loader) { loader->wireEnded(order, error, stored); });
    }

    // Lets the answer go without aborting it: one whose failure is already on its way would be
    // failed a second time (Qt warns of it). Deleting it ends its transfer.
    void end(Transfer& t, bool removeFile)
    {
        disconnect(t.reply, nullptr, this, nullptr);
        t.reply->deleteLater();
        t.file.close();
        if (removeFile)
            t.file.remove();
    }

    template <class Report> void report(Report&& call)
    {
        // The loader outlives its wire: it deletes it before it goes.
        QMetaObject::invokeMethod(
            m_loader, [loader = m_loader, call = std::forward<Report>(call)] { call(loader); },
            Qt::QueuedConnection);
    }

    KSImageLoader* m_loader;
    QNetworkAccessManager* m_network = nullptr;
    QNetworkAccessManager* m_aside = nullptr;
    QHash<quint64, std::shared_ptr<Transfer>> m_transfers;
    QByteArray m_buffer;
};

struct KSImageLoader::DecodeJob {
    std::shared_ptr<Pending> pending;
    QByteArray bytes;
    QString path;
    bool fromDisk = false;
    QString diskFile; // where the bytes go once they make an image
    bool spooled = false; // path is an answer's file: it becomes diskFile, or goes
    qint64 wanted = 0; // the budget it waits for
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
    , m_spoolPool(new QThreadPool(this))
{
    m_memory.setMaxCost(kDefaultMemoryLimit);
    m_decodePool->setMaxThreadCount(qBound(2, QThread::idealThreadCount() / 2, 4));
    m_probePool->setMaxThreadCount(4);
    m_spoolPool->setMaxThreadCount(1);
    m_spoolPool->setExpiryTimeout(-1);
    QDir().mkpath(m_diskDir);
    m_wireThread = new QThread(this);
    m_wireThread->setObjectName(QStringLiteral("image answers"));
    m_wire = new Wire(this);
    m_wire->moveToThread(m_wireThread);
    m_wireThread->start();
    m_freedListener = KSDecodeBudget::addFreedListener([this] {
        if (!m_dispatchPosted.exchange(true))
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_dispatchPosted = false;
                    dispatchWaitingDecodes();
                },
                Qt::QueuedConnection);
    });
}

KSImageLoader::~KSImageLoader()
{
    KSDecodeBudget::removeFreedListener(m_freedListener);
    m_waitingDecodes.clear();
    m_hosts.clear(); // an aborted answer starts no waiting one
    const auto pending = m_pending;
    for (const auto& p : pending)
        p->handle->cancel();
    // The answers dropped above leave the wire first; then the wire goes, on its own thread.
    QMetaObject::invokeMethod(
        m_wire, [wire = m_wire] { delete wire; }, Qt::BlockingQueuedConnection);
    m_wireThread->quit();
    m_wireThread->wait();
    m_decodePool->clear();
    m_probePool->clear();
    m_decodePool->waitForDone();
    m_probePool->waitForDone();
    m_spoolPool->waitForDone();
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
    HostLine& line = m_hosts[pending->host];
    line.waiting.append(pending);
    pump(pending->host);
}

bool KSImageLoader::carriesLargeAnswersOnly(const HostLine& line)
{
    return line.active.size() >= kMaxAnswersPerHost
        && std::all_of(line.active.cbegin(), line.active.cend(), [](const auto& p) { return p->large; });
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
        dropReply(*yielding);
        qCInfo(lcKSNet) << (yielding->stalled ? "image answer stalled, asked again later:"
                                              : "image answer gave way to a shown one:")
                        << yielding->handle->url().toString();
        yielding->stalled = false;
    }
    // Every connection carries a large answer: the image asked last goes beside them (what a
    // reader has just turned to), whenever it was asked. A large answer there gives way to one
    // asked after it, keeping its place.
    if (carriesLargeAnswersOnly(*line)) {
        std::shared_ptr<Pending> next;
        for (const auto& p : std::as_const(line->waiting)) {
            if (!next || rank(*p, p->yielded) < rank(*next, next->yielded)
                || (rank(*p, p->yielded) == rank(*next, next->yielded)
                    && p->handle->id() > next->handle->id()))
                next = p;
        }
        const std::shared_ptr<Pending> aside = line->aside;
        if (next && aside && aside->large && next->handle->id() > aside->handle->id()
            && rank(*next, next->yielded) <= rank(*aside, false)) {
            line->aside = nullptr;
            line->waiting.append(aside);
            dropReply(*aside);
            qCInfo(lcKSNet) << "large image answer gave way to one asked after it:"
                            << aside->handle->url().toString();
        }
        if (next && !line->aside) {
            line->waiting.removeOne(next);
            line->aside = next;
            fetch(next, true);
        }
    }
    if (line->active.isEmpty() && line->waiting.isEmpty() && !line->aside)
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
    if (line->aside == pending)
        line->aside = nullptr;
    pump(pending->host);
}

void KSImageLoader::fetch(const std::shared_ptr<Pending>& pending, bool aside)
{
    if (!pending->deadline) {
        pending->deadline = new QTimer(this);
        pending->deadline->setSingleShot(true);
        connect(pending->deadline, &QTimer::timeout, this, [this, pending] {
            if (!pending->handle->isCancelled())
                endAnswer(pending, QStringLiteral("image answer not complete in time"));
        });
        pending->deadline->start(m_deadlineMs.load());
    }
    QNetworkRequest request(pending->handle->url());
    for (const auto& h : std::as_const(pending->headers))
        request.setRawHeader(h.first, h.second);
    request.setTransferTimeout(kTransferTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    const quint64 order = m_nextFetch++;
    pending->wire = order;
    m_onWire.insert(order, pending);
    const QString path = answerFile(order);
    QMetaObject::invokeMethod(
        m_wire, [wire = m_wire, order, request, aside, path] { wire->start(order, request, aside, path); },
        Qt::QueuedConnection);
    pending->received = 0;
    pending->receivedAtCheck = 0;
    pending->stalled = false;
    pending->large = false;
    pending->stallCheck = new QTimer(this);
    connect(pending->stallCheck, &QTimer::timeout, this, [this, pending, interval = m_stallMs] {
        const qint64 brought = pending->received - pending->receivedAtCheck;
        pending->receivedAtCheck = pending->received;
        pending->stalled = brought * 1000 < kStalledBytesPerSecond * interval;
        if (pending->stalled)
            pump(pending->host);
    });
    pending->stallCheck->start(m_stallMs);
}

QString KSImageLoader::answerFile(quint64 order) const
{
    return m_diskDir + QStringLiteral("/.answer-%1-%2").arg(QCoreApplication::applicationPid()).arg(order);
}

void KSImageLoader::wireProgress(quint64 order, qint64 received, qint64 total)
{
    const std::shared_ptr<Pending> pending = m_onWire.value(order);
    if (!pending || pending->handle->isCancelled())
        return;
    pending->received = received;
    if (received > kMaxDownloadBytes || total > kMaxDownloadBytes) {
        endAnswer(pending, QStringLiteral("image too large"));
        return;
    }
    if (!pending->large && received >= kLargeAnswerBytes) {
        pending->large = true;
        pump(pending->host);
        if (!pending->wire)
            return; // gave its connection up
    }
    if (pending->progress && pending->context)
        pending->progress(received, total);
}

void KSImageLoader::wireEnded(quint64 order, const QString& error, bool stored)
{
    const QString path = answerFile(order);
    const std::shared_ptr<Pending> pending = m_onWire.value(order);
    if (!pending || pending->handle->isCancelled()) {
        if (stored)
            m_spoolPool->start([path] { QFile::remove(path); });
        return;
    }
    if (!error.isNull()) {
        endAnswer(pending, error);
        return;
    }
    dropReply(*pending); // it has left the wire by itself
    release(pending);
    if (!stored) {
        finish(pending, {}, QStringLiteral("image answer could not be stored"));
        return;
    }
    decodeOffThread(pending, {}, path, false, true);
}

void KSImageLoader::dropReply(Pending& pending)
{
    if (pending.stallCheck) {
        pending.stallCheck->stop();
        pending.stallCheck->deleteLater(); // this may run inside its own time-out
    }
    const quint64 order = std::exchange(pending.wire, 0);
    if (!order)
        return;
    m_onWire.remove(order);
    QMetaObject::invokeMethod(
        m_wire, [wire = m_wire, order] { wire->drop(order); }, Qt::QueuedConnection);
}

void KSImageLoader::endAnswer(const std::shared_ptr<Pending>& pending, const QString& error)
{
    dropReply(*pending);
    release(pending);
    finish(pending, {}, error);
}

void KSImageLoader::decodeOffThread(
    const std::shared_ptr<Pending>& pending, QByteArray bytes, QString path, bool fromDisk, bool writeDisk)
{
    auto job = std::make_shared<DecodeJob>();
    job->pending = pending;
    job->bytes = std::move(bytes);
    job->path = std::move(path);
    job->fromDisk = fromDisk;
    if (writeDisk) {
        // An answer's file, kept as the cached copy once it makes an image.
        job->diskFile = diskCacheFile(pending->handle->url());
        job->spooled = true;
    }
    startDecode(job);
}

void KSImageLoader::startDecode(const std::shared_ptr<DecodeJob>& job)
{
    const int priority = isBackground(*job->pending) ? 0 : 1;
    m_decodePool->start(
        [this, job] {
            QString error;
            qint64 wanted = 0;
            QImage image;
            if (!job->pending->handle->isCancelled()) {
                image = decodeIfRoom(job->bytes, job->path, job->pending->target, &error, &wanted);
                // Only bytes that made an image are kept: an error page served as an image is not.
                if (job->spooled && !image.isNull()) {
                    QFile::remove(job->diskFile);
                    if (!QFile::rename(job->path, job->diskFile))
                        qCWarning(lcKSNet) << "image cache: could not keep" << job->diskFile;
                }
            }
            QMetaObject::invokeMethod(
                this,
                [this, job, image, error, wanted] {
                    const std::shared_ptr<Pending>& pending = job->pending;
                    if (wanted > 0 && !pending->handle->isCancelled()) {
                        job->wanted = wanted;
                        m_waitingDecodes.append(job);
                        dispatchWaitingDecodes();
                        return;
                    }
                    endDecode(job);
                    if (pending->handle->isCancelled())
                        return;
                    if (image.isNull() && job->fromDisk) {
                        // A damaged cache file is dropped and the image fetched again.
                        QFile::remove(job->path);
                        enqueue(pending);
                        return;
                    }
                    finish(pending, image,
                        image.isNull() && error.isEmpty() ? QStringLiteral("unreadable image") : error);
                },
                Qt::QueuedConnection);
        },
        priority);
}

// Starts the waiting decodes the budget has room for now, an image shown before one nobody sees,
// each in the order it came.
void KSImageLoader::dispatchWaitingDecodes()
{
    if (m_waitingDecodes.isEmpty())
        return;
    std::stable_sort(m_waitingDecodes.begin(), m_waitingDecodes.end(),
        [](const auto& a, const auto& b) { return !isBackground(*a->pending) && isBackground(*b->pending); });
    const qint64 capacity = KSDecodeBudget::capacity();
    qint64 promised = 0; // of those started here, not yet reserved
    const QList<std::shared_ptr<DecodeJob>> waiting = std::exchange(m_waitingDecodes, {});
    for (const auto& job : waiting) {
        if (job->pending->handle->isCancelled()) {
            endDecode(job);
            continue;
        }
        const qint64 after = promised + job->wanted;
        if (!KSDecodeBudget::hasRoomFor(after) || (promised > 0 && capacity > 0 && after > capacity)) {
            m_waitingDecodes.append(job);
            continue;
        }
        promised = after;
        startDecode(job);
    }
}

void KSImageLoader::endDecode(const std::shared_ptr<DecodeJob>& job)
{
    job->bytes = QByteArray();
    // An answer's file that made no image goes (one that did is the cached copy by now).
    if (job->spooled) {
        job->spooled = false;
        m_spoolPool->start([path = job->path] { QFile::remove(path); });
    }
    job->diskFile.clear();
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
    dropReply(*pending);
    release(pending);
    if (!m_waitingDecodes.isEmpty())
        QMetaObject::invokeMethod(this, &KSImageLoader::dispatchWaitingDecodes, Qt::QueuedConnection);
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
            // A header larger than the prefix (big EXIF blocks): let the decoder read through it.
            file.seek(0);
            size = headerSize(&file);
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
        // Cut off by leaving the loop and deleting the answer, never by aborting it: one whose
        // failure is on its way would be failed twice.
        bool cut = false;
        QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
            received += reply->readAll();
            size = headerSize(received);
            if (size.isValid() || received.size() > kMaxDownloadBytes) {
                cut = true;
                loop.quit();
            }
        });
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
            cut = true;
            loop.quit();
        });
        deadline.start(m_deadlineMs.load());
        if (!reply->isFinished())
            loop.exec();
        if (!size.isValid() && !cut && reply->error() == QNetworkReply::NoError) {
            received += reply->readAll();
            size = headerSize(received);
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool failed = !size.isValid() && (cut || reply->error() != QNetworkReply::NoError);
        delete reply;
        m_probeBytes.fetch_add(received.size());
        if (size.isValid())
            return size;
        if (failed || !ranged || status != 206)
            return {};
    }
    return {};
}
