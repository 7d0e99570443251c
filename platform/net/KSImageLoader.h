#pragma once

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>

class QIODevice;
class QThread;
class QThreadPool;
class KSImageLoader;

// What a load asks for: the size the image is shown at, in device pixels. A zero width or height
// leaves that side free (the image keeps its aspect ratio); an empty size decodes at full size.
// Images are never scaled up.
struct KSImageTarget {
    enum class Mode { Fit, Fill }; // with both sides given: fit inside, or cover the box
    QSize pixelSize;
    Mode mode = Mode::Fit;

    static KSImageTarget full() { return {}; }
    static KSImageTarget width(int pixels) { return { QSize(pixels, 0), Mode::Fit }; }
    static KSImageTarget box(QSize pixels, Mode mode = Mode::Fit) { return { pixels, mode }; }

    // The size an image of `source` pixels decodes to.
    QSize scaledSize(const QSize& source) const;
    QString key() const;
};

// One load in flight. Cancelling it guarantees its completion and progress are never called.
class KSImageRequest {
public:
    QUrl url() const { return m_url; }
    quint64 id() const { return m_id; }
    bool isCancelled() const { return m_cancelled.load(); }
    bool isFinished() const { return m_finished; }
    void cancel(); // GUI thread

private:
    friend class KSImageLoader;
    QUrl m_url;
    quint64 m_id = 0;
    std::atomic<bool> m_cancelled { false };
    bool m_finished = false;
    QPointer<KSImageLoader> m_loader;
};
using KSImageHandle = std::shared_ptr<KSImageRequest>;

// Loads images from http(s) addresses and local files, decoding them off the GUI thread at the
// size they are shown. Decoded images are kept in a memory cache costed in bytes; the raw bytes of
// downloaded images are kept on disk. Every call and every callback is on the GUI thread.
class KSImageLoader : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(const QImage& image, const QString& error)>;
    using Progress = std::function<void(qint64 received, qint64 total)>; // total -1 when unknown
    using SizeCompletion = std::function<void(const QSize& size)>; // invalid when unknown
    // Headers of one request (name, value), in the order they are set.
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    static constexpr qint64 kDefaultMemoryLimit = 125829120;
    static constexpr qint64 kMaxDownloadBytes = 64 * 1024 * 1024;
    static constexpr qint64 kProbePrefixBytes = 64 * 1024;
    // Each answer is read as it comes, on a thread of its own (not the GUI thread), through a
    // buffer of kAnswerReadBytes, and written there to a file beside the disk cache that its
    // decode reads: no answer is held or copied whole, and none of its bytes pass the GUI thread.
    static constexpr qint64 kAnswerReadBytes = 1024 * 1024;
    // The idle time-out alone lets a server that trickles bytes hold an answer for ever.
    static constexpr int kDefaultAnswerDeadlineMs = 60000;
    // Answers on the wire at once per host (what the network stack opens per host); the rest wait.
    static constexpr int kMaxAnswersPerHost = 6;
    // An answer that brought less than this per second over the last stall interval is stalled:
    // while others wait for its host, it gives its connection up and goes to the back of the line.
    // An image whose owner is a widget out of sight (a page scrolled past, a cell put aside) gives
    // its connection up in the same way to one that is shown.
    static constexpr int kDefaultStallIntervalMs = 10000;
    static constexpr qint64 kStalledBytesPerSecond = 400;
    // An answer past this many bytes is large. While every connection to its host carries a large
    // one, the image asked last is asked on one connection more (one at a time), whenever it was
    // asked, so a small image is not kept behind a page of large ones.
    static constexpr qint64 kLargeAnswerBytes = 4 * 1024 * 1024;

    // The process-wide loader, made on first use and deleted with the application object.
    static KSImageLoader& shared();

    // diskCacheDir: where raw bytes are kept (default: <caches>/images).
    explicit KSImageLoader(const QString& diskCacheDir = QString(), QObject* parent = nullptr);
    ~KSImageLoader() override;

    // Headers sent with every image request, copied into each request when it is made. A header
    // of the request's own (load, probe) takes the place of a shared one of the same name.
    void setSharedHeader(const QByteArray& name, const QByteArray& value);
    void removeSharedHeader(const QByteArray& name);
    QByteArray sharedHeader(const QByteArray& name) const;
    QList<QPair<QByteArray, QByteArray>> sharedHeaders() const;

    // Starts a load. `done` runs once, through `context` (nothing runs once it is gone), with the
    // image or an error text. A memory-cache hit completes before load() returns. `headers` go
    // with this request only (a site's Referer, say).
    KSImageHandle load(const QUrl& url, const KSImageTarget& target, QObject* context, Completion done,
        Progress progress = {}, const Headers& headers = {});

    // Reads the pixel size from the image header only (EXIF rotations applied).
    void probeSize(const QUrl& url, QObject* context, SizeCompletion done, const Headers& headers = {});
    // The same, blocking: for worker threads only, never the GUI thread.
    QSize probeSizeNow(const QUrl& url, const Headers& headers = {});
    // Answers on the wire now, those let go and not yet ended included (for tests).
    int answersOnTheWire() const { return m_wireTransfers.load(); }
    // Bytes read by every size probe so far (for measurements).
    qint64 probeBytesRead() const { return m_probeBytes.load(); }

    // Time allowed for a whole answer, from when it is first asked of its server to its last byte
    // (a size probe's too). Tests shorten both; the application keeps the defaults.
    int answerDeadline() const { return m_deadlineMs.load(); }
    void setAnswerDeadline(int milliseconds) { m_deadlineMs.store(milliseconds); }
    int stallInterval() const { return m_stallMs; }
    void setStallInterval(int milliseconds) { m_stallMs = milliseconds; }

    QImage cachedImage(const QUrl& url, const KSImageTarget& target) const;
    // Drops one decoded image from the memory cache (a large decode its user has let go).
    void forget(const QUrl& url, const KSImageTarget& target);
    void setMemoryLimit(qint64 bytes);
    qint64 memoryLimit() const;
    qint64 memoryCost() const; // decoded bytes held
    int memoryCount() const;
    void clearMemory();
    void clearDisk();
    QString diskCacheDir() const { return m_diskDir; }
    QString diskCacheFile(const QUrl& url) const;

    // Decoding without a loader (public for benchmarks). Every decode first
    // reserves the memory it holds in the process-wide KSDecodeBudget, waiting (on the calling
    // thread) while other decodes hold it, until cancelled answers true; one that needs more than
    // the whole budget is refused as too large.
    using Cancelled = std::function<bool()>;
    static QImage decode(const QByteArray& bytes, const KSImageTarget& target, QString* error = nullptr,
        const Cancelled& cancelled = {});
    static QImage decodeFile(const QString& path, const KSImageTarget& target, QString* error = nullptr,
        const Cancelled& cancelled = {});
    // The pixel size of the picture a decoded image was made from (its own size when it was not
    // scaled), EXIF rotations applied.
    static QSize sourceSize(const QImage& image);
    // Why an image is refused from its first bytes alone (a WebP declaring a size past the
    // allocation limit); null when it is not. *told is false while more bytes could still tell.
    static QString headerRefusal(const QByteArray& prefix, bool* told);
    // The pixel size read from the first bytes of an image; invalid when they do not tell it. Read
    // by the decoders that would decode it, header only: other formats tell none.
    static QSize headerSize(const QByteArray& prefix);
    static QSize headerSize(QIODevice* device);
    static QSize fileHeaderSize(const QString& path);

private:
    // One try at a decode (bytes, or the file at path) without waiting: null, with *wanted set to
    // the bytes it needs, when the budget has no room for it now.
    static QImage decodeIfRoom(const QByteArray& bytes, const QString& path, const KSImageTarget& target,
        QString* error, qint64* wanted);

    friend class KSImageRequest;
    struct Pending;
    struct DecodeJob;
    class Wire;
    // The answers of one host: those on the wire, and those waiting for a connection, in order.
    struct HostLine {
        QList<std::shared_ptr<Pending>> active;
        QList<std::shared_ptr<Pending>> waiting;
        std::shared_ptr<Pending> aside; // on the connection beside the host's own
    };
    bool eventFilter(QObject* watched, QEvent* event) override;
    static bool isBackground(const Pending& pending);
    static bool carriesLargeAnswersOnly(const HostLine& line);
    void enqueue(const std::shared_ptr<Pending>& pending);
    void pump(const QString& host);
    void release(const std::shared_ptr<Pending>& pending);
    void fetch(const std::shared_ptr<Pending>& pending, bool aside = false);
    void decodeOffThread(const std::shared_ptr<Pending>& pending, QByteArray bytes, QString path,
        bool fromDisk, bool writeDisk);
    // Runs a decode on a worker, an image shown before one nobody sees. A decode with no room in
    // the budget now gives its worker up and waits here until a decode in flight ends.
    void startDecode(const std::shared_ptr<DecodeJob>& job);
    void dispatchWaitingDecodes();
    void endDecode(const std::shared_ptr<DecodeJob>& job);
    // What the wire reports of the answer it carries as order.
    void wireProgress(quint64 order, qint64 received, qint64 total);
    void wireEnded(quint64 order, const QString& error, bool stored);
    QString answerFile(quint64 order) const; // where the wire writes it
    // Takes the answer off the wire, its file with it.
    void dropReply(Pending& pending);
    // Ends an answer that failed before its end.
    void endAnswer(const std::shared_ptr<Pending>& pending, const QString& error);
    void finish(const std::shared_ptr<Pending>& pending, const QImage& image, const QString& error);
    void cancelRequest(quint64 id);
    static bool isNetworkUrl(const QUrl& url);
    // The shared headers with the request's own laid over them.
    Headers requestHeaders(const Headers& own) const;

    mutable QMutex m_headersLock; // probeSizeNow reads the headers from worker threads
    Headers m_headers;
    QCache<QString, QImage> m_memory;
    QString m_diskDir;
    QThread* m_wireThread = nullptr;
    Wire* m_wire = nullptr; // on m_wireThread
    std::atomic<int> m_wireTransfers { 0 };
    QHash<quint64, std::shared_ptr<Pending>> m_onWire; // by the order of their answers
    QThreadPool* m_decodePool = nullptr;
    QThreadPool* m_probePool = nullptr;
    QThreadPool* m_spoolPool = nullptr; // removes the answers' files that are let go
    QHash<quint64, std::shared_ptr<Pending>> m_pending;
    QHash<QString, HostLine> m_hosts;
    std::atomic<int> m_deadlineMs { kDefaultAnswerDeadlineMs };
    int m_stallMs = kDefaultStallIntervalMs;
    quint64 m_nextId = 1;
    QList<std::shared_ptr<DecodeJob>> m_waitingDecodes;
    int m_freedListener = 0;
    std::atomic<bool> m_dispatchPosted { false };
    quint64 m_nextFetch = 1;
    std::atomic<qint64> m_probeBytes { 0 };
};
