/*
 * Serves playlists and segments to the media backend from a loopback HTTP server that runs on a
 * thread of its own. The caller's thread stores texts and segment lists in the shared Texts, under
 * its mutex, by paths made of a random prefix and a generation number, and gets back loopback
 * addresses. The Worker on the relay thread answers each connection from the same tables. A
 * segment is fetched from the site and, once a shift has been taken from the anchor segment's
 * first time, passed through KSSegmentRemux::shifted. clear() starts a new generation, and the
 * Worker then drops its fetches and waiting connections from the old one.
 */
#include "KSPlaylistRelay.h"

#include "app/KSLog.h"
#include "media/KSMediaNetwork.h"
#include "media/KSSegmentRemux.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <optional>

namespace {

// At most this much of a request is looked at; a head that reaches it without its blank line is
// answered from what came.
constexpr qsizetype kMaxRequest = 8192;
// A connection that sends no whole request within this is closed, and no more than so many are
// held: the backend asks for one or two things at a time, and another program must not use up
// the application's descriptors.
constexpr int kRequestGraceMs = 5000;
constexpr int kMaxConnections = 32;
// The transfer time-out of each segment fetch.
constexpr int kSegmentTimeoutMs = 15000;

void drop(QTcpSocket* socket)
{
    // Marked so that makeRoom stops counting it while it waits to be deleted.
    socket->setProperty("closed", true);
    socket->abort();
    socket->deleteLater();
}

// Past the cap, the oldest connection that has not asked for anything yet makes room (the
// backend's own ask at once), so a program holding idle connections cannot keep the backend out;
// when every other one is being answered, the newcomer goes.
void makeRoom(QTcpServer* server)
{
    QList<QTcpSocket*> open;
    // The server's direct children are the connections it handed out; those already dropped are
    // left out.
    for (QTcpSocket* socket : server->findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly)) {
        if (!socket->property("closed").toBool())
            open << socket;
    }
    if (open.size() <= kMaxConnections)
        return;
    // The last in the list is the fallback; the first one not yet answered is taken before it.
    QTcpSocket* victim = open.last();
    for (QTcpSocket* socket : std::as_const(open)) {
        if (!socket->property("answered").toBool()) {
            victim = socket;
            break;
        }
    }
    drop(victim);
}

struct Segments {
    QList<QByteArray> addresses;
};

} // namespace

struct KSPlaylistRelay::Texts {
    QMutex mutex;
    // Raised by each clear(). The Worker compares it with its own to tell whether its shift and
    // fetches belong to old texts.
    quint64 generation = 0;
    QHash<QByteArray, QByteArray> byPath;
    // A text for the first GET of a path, taken out once read; later reads get the one in byPath.
    QHash<QByteArray, QByteArray> firstByPath;
    QHash<QByteArray, Segments> segmentsByPath; // by the path before "/<i>.ts"
    QByteArray anchor; // the site's address of the segment that holds zero
    qint64 anchorIntoUs = 0; // where zero is in it
};

namespace {

using Texts = KSPlaylistRelay::Texts;

void send(
    QTcpSocket* socket, const QByteArray& status, const QByteArray& type, const QByteArray& body, bool head)
{
    // Every reply closes the connection, so each connection answers one request. A HEAD gets the
    // Content-Length of the body it leaves out.
    QByteArray reply = "HTTP/1.1 " + status + "\r\n";
    if (!type.isEmpty())
        reply += "Content-Type: " + type + "\r\n";
    reply += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    if (!head)
        reply += body;
    socket->write(reply);
    socket->disconnectFromHost();
}

// Lives on the relay's thread: answers, fetches segments from the site and remuxes them there.
class Worker : public QObject {
public:
    explicit Worker(std::shared_ptr<Texts> texts)
        : m_texts(std::move(texts))
    {
    }

    void answer(QTcpSocket* socket);
    // Drops what an earlier set of texts was fetching.
    void reset(quint64 generation);

private:
    using Fetched = std::function<void(const QByteArray& bytes, const QString& error)>;
    void fetch(const QByteArray& address, Fetched done);
    void serveSegment(QPointer<QTcpSocket> socket, bool head, const QByteArray& address, bool anchor);
    void withShift(std::function<void()> then);

    std::shared_ptr<Texts> m_texts;
    QNetworkAccessManager* m_network = nullptr;
    quint64 m_generation = 0;
    enum class Shift { Unknown, Fetching, Known } m_shiftState = Shift::Unknown;
    std::optional<qint64> m_shiftUs; // none: the segments go as they are
    QByteArray m_anchorBytes; // fetched for the shift, kept for the first time it is asked for
    QList<std::function<void()>> m_waiting;
    QList<QPointer<QTcpSocket>> m_waitingSockets;
    QList<QPointer<QNetworkReply>> m_replies;
};

void Worker::reset(quint64 generation)
{
    // The same generation has nothing to drop, which lets answer() call this before every segment.
    if (generation == m_generation)
        return;
    m_generation = generation;
    m_shiftState = Shift::Unknown;
    m_shiftUs.reset();
    m_anchorBytes.clear();
    m_waiting.clear();
    // The lists are emptied before aborting. A reply that finishes during abort then no longer
    // finds itself in m_replies, and its callback never runs.
    for (const QPointer<QNetworkReply>& reply : std::exchange(m_replies, {}))
        if (reply)
            reply->abort();
    for (const QPointer<QTcpSocket>& socket : std::exchange(m_waitingSockets, {}))
        if (socket)
            socket->abort();
}

void Worker::answer(QTcpSocket* socket)
{
    // readyRead fires again as more of the request arrives, and may fire after it is answered.
    // peek leaves the bytes in the socket, so each call sees the whole head so far.
    if (socket->property("answered").toBool())
        return;
    const QByteArray head = socket->peek(kMaxRequest);
    if (!head.contains("\r\n\r\n") && head.size() < kMaxRequest)
        return; // the rest of the request is still coming
    socket->setProperty("answered", true);
    // The request line must be three words, e.g. GET /p/2/v.m3u8 HTTP/1.1; any method but GET or
    // HEAD gets 405.
    const QList<QByteArray> request = head.left(head.indexOf("\r\n")).split(' ');
    const bool get = request.size() == 3 && (request.at(0) == "GET" || request.at(0) == "HEAD");
    const bool onlyHead = get && request.at(0) == "HEAD";
    if (!get) {
        send(socket, "405 Method Not Allowed", {}, {}, false);
        return;
    }
    const QByteArray path = request.at(1);
    QByteArray text, segment;
    bool found = false, anchor = false;
    quint64 generation = 0;
    {
        QMutexLocker lock(&m_texts->mutex);
        generation = m_texts->generation;
        const auto it = m_texts->byPath.constFind(path);
        if (it != m_texts->byPath.constEnd()) {
            found = true;
            // A HEAD leaves the first text to the GET that reads it.
            text = !onlyHead && m_texts->firstByPath.contains(path) ? m_texts->firstByPath.take(path) : *it;
        } else if (path.endsWith(".ts")) {
            // Example: /p/2/v/12.ts gives the list under /p/2/v and index 12. An index that is not
            // a number, or is outside the list, gives 404.
            const qsizetype slash = path.lastIndexOf('/');
            bool ok = false;
            const qsizetype index = path.mid(slash + 1).chopped(3).toLongLong(&ok);
            const auto segments = m_texts->segmentsByPath.constFind(path.left(slash));
            if (ok && segments != m_texts->segmentsByPath.constEnd() && index >= 0
                && index < segments->addresses.size()) {
                segment = segments->addresses.at(index);
                anchor = segment == m_texts->anchor;
            }
        }
    }
    if (found) {
        send(socket, "200 OK", "application/vnd.apple.mpegurl", text, onlyHead);
        return;
    }
    if (segment.isEmpty()) {
        send(socket, "404 Not Found", {}, {}, false);
        return;
    }
    // The generation was read under the same lock as the lookup. A segment of new texts therefore
    // drops the old shift and fetches even before the reset queued by clear() arrives.
    reset(generation);
    serveSegment(socket, onlyHead, segment, anchor);
}

void Worker::fetch(const QByteArray& address, Fetched done)
{
    // Made on first use, so it lives on the relay thread with the Worker.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(QUrl::fromEncoded(address));
    request.setTransferTimeout(kSegmentTimeoutMs);
    QNetworkReply* reply = m_network->get(request);
    m_replies.append(reply);
    // Replies already deleted leave null pointers, which are pruned here.
    m_replies.removeAll(nullptr);
    // Bounded: a segment larger than any a player needs is not read to its end.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > KSSegmentRemux::kMaxBytes || total > KSSegmentRemux::kMaxBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, done = std::move(done)] {
        // Scheduled before the check, so a reply dropped by a reset is freed too.
        reply->deleteLater();
        if (!m_replies.contains(reply))
            return; // dropped by a reset
        m_replies.removeAll(reply);
        if (reply->error() != QNetworkReply::NoError) {
            done({}, reply->errorString());
            return;
        }
        const QByteArray bytes = reply->readAll();
        // The progress check aborts on the way; the size is checked again on what was read.
        if (bytes.size() > KSSegmentRemux::kMaxBytes)
            done({}, QStringLiteral("segment too large"));
        else
            done(bytes, {});
    });
}

// Runs then once the shift is known. The first caller starts one fetch of the anchor; later
// callers queue in m_waiting and all run, in order, when it ends.
void Worker::withShift(std::function<void()> then)
{
    if (m_shiftState == Shift::Known) {
        then();
        return;
    }
    m_waiting.append(std::move(then));
    if (m_shiftState == Shift::Fetching)
        return;
    m_shiftState = Shift::Fetching;
    QByteArray anchor;
    qint64 into = 0;
    {
        QMutexLocker lock(&m_texts->mutex);
        // Texts of another generation give no anchor, so the segments go unshifted.
        if (m_texts->generation == m_generation) {
            anchor = m_texts->anchor;
            into = m_texts->anchorIntoUs;
        }
    }
    if (anchor.isEmpty()) {
        m_shiftState = Shift::Known;
        for (const auto& waiting : std::exchange(m_waiting, {}))
            waiting();
        return;
    }
    fetch(anchor, [this, into](const QByteArray& bytes, const QString& error) {
        m_shiftState = Shift::Known;
        if (error.isEmpty()) {
            // Example: an anchor whose first time is 10,000,000 µs, with into 2,000,000, gives a
            // shift of 12,000,000. A failed fetch or no time found leaves no shift, yet the state
            // is still Known, so it is not tried again in this generation.
            m_shiftUs = KSSegmentRemux::firstTime(bytes);
            if (m_shiftUs)
                *m_shiftUs += into;
            // Kept so the anchor's own request needs no second fetch.
            m_anchorBytes = bytes;
        }
        if (!m_shiftUs)
            qCInfo(lcKSMedia) << "video: segments relayed as they are" << error;
        for (const auto& waiting : std::exchange(m_waiting, {}))
            waiting();
    });
}

void Worker::serveSegment(QPointer<QTcpSocket> socket, bool head, const QByteArray& address, bool anchor)
{
    // Tracked so a reset aborts a connection still waiting for the shift or its segment.
    m_waitingSockets.append(socket);
    m_waitingSockets.removeAll(nullptr);
    withShift([this, socket, head, address, anchor] {
        auto finish = [this, socket, head](const QByteArray& bytes, const QString& error) {
            // The connection may be gone by the time the fetch ends; the bytes are then dropped.
            if (!socket)
                return;
            m_waitingSockets.removeAll(socket);
            if (!error.isEmpty()) {
                qCInfo(lcKSMedia) << "video: segment failed" << error;
                send(socket, "502 Bad Gateway", {}, {}, head);
                return;
            }
            QByteArray body = bytes;
            if (m_shiftUs) {
                QString why;
                const QByteArray moved = KSSegmentRemux::shifted(bytes, *m_shiftUs, &why);
                // shifted gives empty bytes when it cannot retime them; the fetched bytes then go
                // as they are.
                if (!moved.isEmpty())
                    body = moved;
                else
                    qCInfo(lcKSMedia) << "video: segment relayed as it is:" << why;
            }
            send(socket, "200 OK", "video/mp2t", body, head);
        };
        // The kept anchor bytes are handed out once; after that the anchor is fetched like any
        // other segment.
        if (anchor && !m_anchorBytes.isEmpty())
            finish(std::exchange(m_anchorBytes, {}), {});
        else
            fetch(address, finish);
    });
}

} // namespace

KSPlaylistRelay::KSPlaylistRelay(QObject* parent)
    : QObject(parent)
    , m_texts(std::make_shared<Texts>())
{
    // A test or a tool may have set a proxy after start-up.
    KSMediaNetwork::keepLoopbackOffProxy();
    // Another program on the machine cannot guess where the playlists are.
    m_prefix = '/' + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
    m_thread.setObjectName(QStringLiteral("playlist relay"));
    auto* worker = new Worker(m_texts);
    m_worker = worker;
    m_worker->moveToThread(&m_thread);
    // When the thread ends the Worker is deleted, and with it the server and its connections,
    // which are its children.
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
    // Blocking, so the server is made on the relay thread and m_port is set before the constructor
    // returns. If listening fails, m_port is left as it was.
    QMetaObject::invokeMethod(
        m_worker,
        [this, worker] {
            auto* server = new QTcpServer(worker);
            if (!server->listen(QHostAddress::LocalHost))
                return;
            m_port = server->serverPort();
            connect(server, &QTcpServer::newConnection, server, [server, worker] {
                while (QTcpSocket* socket = server->nextPendingConnection()) {
                    // The new connection counts against the cap and may push out an idle one, or
                    // itself.
                    makeRoom(server);
                    connect(
                        socket, &QTcpSocket::readyRead, socket, [socket, worker] { worker->answer(socket); });
                    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                    // The timer belongs to the socket, so it cannot fire after the socket is
                    // deleted.
                    QTimer::singleShot(kRequestGraceMs, socket, [socket] {
                        if (!socket->property("answered").toBool())
                            drop(socket);
                    });
                }
            });
        },
        Qt::BlockingQueuedConnection);
}

KSPlaylistRelay::~KSPlaylistRelay()
{
    // Waits for the thread to end, so no answer runs while this object goes away.
    m_thread.quit();
    m_thread.wait();
}

void KSPlaylistRelay::clear()
{
    quint64 generation = 0;
    {
        QMutexLocker lock(&m_texts->mutex);
        m_texts->byPath.clear();
        m_texts->firstByPath.clear();
        m_texts->segmentsByPath.clear();
        m_texts->anchor.clear();
        m_texts->anchorIntoUs = 0;
        // New lookups and withShift see only the new texts from here on.
        generation = ++m_texts->generation;
    }
    // m_generation goes into every new path, so an address from before clear() gets 404 rather
    // than a newer text.
    ++m_generation;
    auto* worker = static_cast<Worker*>(m_worker);
    // Queued to the relay thread, where the Worker drops the old generation's fetches and waiting
    // connections.
    QMetaObject::invokeMethod(m_worker, [worker, generation] { worker->reset(generation); });
}

QUrl KSPlaylistRelay::address(const QByteArray& path) const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_port);
    url.setPath(QString::fromUtf8(path));
    return url;
}

QUrl KSPlaylistRelay::put(const QString& name, const QByteArray& text, const QByteArray& first)
{
    // Example: prefix /p, generation 2 and name v.m3u8 give /p/2/v.m3u8. Putting the same name
    // again replaces its text.
    const QByteArray path = m_prefix + '/' + QByteArray::number(m_generation) + '/' + name.toUtf8();
    {
        QMutexLocker lock(&m_texts->mutex);
        m_texts->byPath.insert(path, text);
        if (!first.isEmpty())
            m_texts->firstByPath.insert(path, first);
    }
    return address(path);
}

QByteArray KSPlaylistRelay::putSegments(
    const QString& name, const QList<QByteArray>& addresses, int anchor, qint64 intoAnchorUs)
{
    const QByteArray path = m_prefix + '/' + QByteArray::number(m_generation) + '/' + name.toUtf8();
    {
        QMutexLocker lock(&m_texts->mutex);
        m_texts->segmentsByPath.insert(path, Segments { addresses });
        // An anchor index outside the list leaves the earlier anchor in place; a negative offset
        // into it counts as 0.
        if (anchor >= 0 && anchor < addresses.size()) {
            m_texts->anchor = addresses.at(anchor);
            m_texts->anchorIntoUs = qMax<qint64>(0, intoAnchorUs);
        }
    }
    // Encoded for use as the base of KSPlaylist::from, which names segment i base/<i>.ts; answer()
    // parses those names back.
    return address(path).toEncoded();
}
