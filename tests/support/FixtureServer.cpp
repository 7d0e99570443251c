/*
 * Runs an httplib server on a loopback port in its own thread and turns each incoming request into
 * a Request. That request is answered by a registered stream, a registered route or a file under
 * the site root, in that order. Routes, streams and the request log live in Impl behind one mutex,
 * because tests add routes and read the log from their own thread while the pool's threads answer.
 * Response fields choose how the body goes out: delayed, cut to a range, cut off and then silent,
 * or sent in timed pieces. Construction binds and waits for the accept loop; destruction sets
 * stopping, stops the server and joins its thread.
 */
#include "FixtureServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

// The video player's FFmpeg follows http_proxy from the environment: the fixtures on 127.0.0.1
// are reached directly whatever proxy the machine running the tests has.
void keepLoopbackOffProxy()
{
    for (const char* name : { "no_proxy", "NO_PROXY" }) {
        QByteArray entries = qgetenv(name);
        for (const char* host : { "127.0.0.1", "localhost" }) {
            if (!entries.split(',').contains(host))
                entries += QByteArray(entries.isEmpty() ? "" : ",") + host;
        }
        qputenv(name, entries);
    }
}
// Q_CONSTRUCTOR_FUNCTION runs this during static initialisation, before main, so the environment
// is already set when any test starts.
Q_CONSTRUCTOR_FUNCTION(keepLoopbackOffProxy)

} // namespace

namespace fixture {

// A linear scan in arrival order, so when a header is repeated the first value wins. An absent
// header gives an empty array, the same as one sent with an empty value; hasHeader tells the two
// apart.
QByteArray Request::header(const QByteArray& name) const
{
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

bool Request::hasHeader(const QByteArray& name) const
{
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The site's answering threads give way to the program under test, so that a burst of answers
// (fifty at once in the search benchmark) is not measured as the application's own stall.
class GivingWayPool : public httplib::ThreadPool {
public:
    // givesWay is borrowed, not owned. It points into Impl, where it is declared before http, so
    // it is destroyed after the server and the pool that server holds.
    GivingWayPool(size_t threads, const std::atomic<bool>* givesWay)
        : httplib::ThreadPool(threads)
        , m_givesWay(givesWay)
    {
    }
    // Wraps each task so the worker running it lowers its own priority the first time it runs a
    // task while givesWay is set. The thread_local flag does this once per worker. A lowered
    // worker stays lowered even if givesWay is cleared later, so setGivesWay only reaches workers
    // that have not yet run such a task.
    void enqueue(std::function<void()> fn) override
    {
        httplib::ThreadPool::enqueue([fn = std::move(fn), givesWay = m_givesWay] {
#ifdef __linux__
            thread_local bool lowered = false;
            if (!lowered && givesWay->load()) {
                lowered = true;
                // On Linux, setpriority with PRIO_PROCESS and a thread id changes only that
                // thread; 19 is the lowest niceness.
                setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 19);
            }
#endif
            fn();
        });
    }

private:
    const std::atomic<bool>* m_givesWay;
};

// mutex guards routes, streams and log. givesWay and stopping are atomics that worker threads read
// without taking it.
struct Server::Impl {
    std::atomic<bool> givesWay { true };
    std::atomic<bool> stopping { false };
    httplib::Server http;
    std::thread thread;
    int port = -1;
    QString root;
    mutable std::mutex mutex;
    QMap<QByteArray, Handler> routes;
    QMap<QByteArray, QPair<QByteArray, Stream>> streams;
    QList<Request> log;

    // The handler is copied out under the lock and called after the lock is released, so a slow or
    // sleeping handler blocks neither other requests nor a test adding routes. Every request
    // reaching this method is logged, whether a route or a file answers it.
    Response answer(const Request& req)
    {
        Handler handler;
        {
            std::lock_guard<std::mutex> lock(mutex);
            log.append(req);
            auto it = routes.constFind(req.path);
            if (it != routes.constEnd())
                handler = it.value();
        }
        if (handler)
            return handler(req);
        return serveFile(req);
    }

    // Returns an empty pair when no stream is registered for the path. The request is logged only
    // on a hit, because answer() logs the misses and each request must appear once.
    QPair<QByteArray, Stream> stream(const Request& req)
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = streams.constFind(req.path);
        if (it == streams.constEnd())
            return {};
        log.append(req);
        return it.value();
    }

    // Percent-decodes the path and cleans it under a leading "/", so "/a/../../x" becomes "/x".
    // canonicalFilePath resolves links and is empty for a missing file, so both a missing file and
    // one resolving outside root answer 404.
    Response serveFile(const Request& req) const
    {
        Response r;
        const QString rel = QString::fromUtf8(QByteArray::fromPercentEncoding(req.path));
        const QString clean = QDir::cleanPath(QStringLiteral("/") + rel);
        QString file = root + clean;
        if (QFileInfo(file).isDir())
            file += QStringLiteral("/index.html");
        const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
        const QString canonical = QFileInfo(file).canonicalFilePath();
        QFile f(file);
        // The trailing slash makes a sibling folder such as "<root>-other" fail the prefix test.
        if (canonical.isEmpty() || !canonical.startsWith(canonicalRoot + QLatin1Char('/'))
            || !f.open(QIODevice::ReadOnly)) {
            r.status = 404;
            r.contentType = "text/html";
            r.body = "<html><body>not found</body></html>";
            return r;
        }
        r.body = f.readAll();
        r.contentType = Server::contentTypeFor(file);
        return r;
    }
};

Server::Server(const QString& siteRoot)
    : d(std::make_unique<Impl>())
{
    d->root = siteRoot.isEmpty() ? sitesDir() : siteRoot;
    // The lambda captures this, so it is valid only while the Server lives; the destructor stops
    // the server and joins its thread before d is destroyed.
    auto handle = [this](const httplib::Request& hreq, httplib::Response& hres) {
        Request req;
        req.method = QString::fromStdString(hreq.method);
        req.target = QByteArray::fromStdString(hreq.target);
        // path is target without its query, so "/a?b=1" gives "/a". It is the key used for routes,
        // streams and files.
        req.path = req.target;
        const qsizetype q = req.path.indexOf('?');
        if (q >= 0)
            req.path.truncate(q);
        for (const auto& [k, v] : hreq.headers) {
            // httplib adds these itself; they were never on the wire.
            if (k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" || k == "LOCAL_PORT")
                continue;
            req.headers.append({ QByteArray::fromStdString(k), QByteArray::fromStdString(v) });
        }
        req.body = QByteArray::fromStdString(hreq.body);
        // Streams are looked up first, so a stream route shadows both a route and a file at the
        // same path.
        const auto stream = d->stream(req);
        // A miss returns a default pair whose Stream is empty and therefore false.
        if (stream.second) {
            hres.set_chunked_content_provider(
                stream.first.toStdString(), [write = stream.second](size_t, httplib::DataSink& sink) {
                    write([&sink](const QByteArray& piece) {
                        return sink.is_writable() && sink.write(piece.constData(), size_t(piece.size()));
                    });
                    sink.done();
                    return true;
                });
            return;
        }
        const Response r = d->answer(req);
        // The delay sleeps on a pool thread, holding one of its 64 workers for that time.
        if (r.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(r.delayMs));
        hres.status = r.status;
        if (r.status == 200 && r.acceptRanges)
            hres.set_header("Accept-Ranges", "bytes");
        // For a Range request the status decides who cuts the body. Status 206 lets httplib send
        // the asked part, while clearing the parsed ranges (hreq is const here, hence the cast)
        // makes it send the whole body under 200.
        if (!hreq.ranges.empty() && r.status == 200) {
            if (r.acceptRanges)
                hres.status = 206; // httplib cuts the asked part (or answers 416)
            else // httplib would cut the body even under a 200
                const_cast<httplib::Request&>(hreq).ranges.clear();
        }
        for (const auto& h : r.headers)
            hres.set_header(h.first.toStdString(), h.second.toStdString());
        // The announced length is the whole body, but only the first bytes are provided. A
        // 1000-byte body with hangAfterBytes 100 announces 1000 and sends 100. The provider then
        // polls every 20 ms until stopping is set or the client leaves, and returning false ends
        // the connection.
        if (r.hangAfterBytes >= 0) {
            const auto body = std::make_shared<std::string>(r.body.toStdString());
            const size_t sent = std::min(size_t(r.hangAfterBytes), body->size());
            hres.set_content_provider(body->size(), r.contentType.toStdString(),
                [this, body, sent](size_t offset, size_t length, httplib::DataSink& sink) {
                    if (offset < sent)
                        return sink.write(body->data() + offset, std::min(length, sent - offset));
                    // Silent from here on, as long as the client waits and the site runs.
                    while (!d->stopping && sink.is_writable())
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    return false;
                });
            return;
        }
        // Each provider call writes at most piece bytes, then sleeps pieceDelayMs. httplib calls
        // again at the advanced offset, so a 10-byte body with pieceBytes 4 goes out as 4, 4 and 2
        // bytes with a pause after each.
        if (r.pieceBytes > 0) {
            const auto body = std::make_shared<std::string>(r.body.toStdString());
            const size_t piece = size_t(r.pieceBytes);
            const int pause = r.pieceDelayMs;
            hres.set_content_provider(body->size(), r.contentType.toStdString(),
                [body, piece, pause](size_t offset, size_t length, httplib::DataSink& sink) {
                    const size_t n = std::min({ piece, length, body->size() - offset });
                    sink.write(body->data() + offset, n);
                    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
                    return true;
                });
            return;
        }
        hres.set_content(r.body.toStdString(), r.contentType.toStdString());
    };
    // A match-all pattern routes every method to the same handler, so dispatch by path happens in
    // Impl rather than in httplib.
    const char* anything = R"(.*)";
    d->http.Get(anything, handle);
    d->http.Post(anything, handle);
    d->http.Put(anything, handle);
    d->http.Delete(anything, handle);
    d->http.Options(anything, handle);
    d->http.set_keep_alive_max_count(1000);
    d->http.set_keep_alive_timeout(1); // lets stop() return quickly while clients keep connections open
    // Headers and body go out in separate writes: with Nagle's algorithm the body waits for the
    // client's delayed acknowledgement (about 40 ms) on every answer.
    d->http.set_tcp_nodelay(true);
    // The 64 workers bound how many requests are answered at once; each hung or piecewise answer
    // holds a worker for as long as it lasts.
    d->http.new_task_queue = [this] { return new GivingWayPool(64, &d->givesWay); };
    // bind_to_any_port picks an ephemeral port and returns it, or a non-positive value on failure;
    // in that case no thread starts and isListening reports false.
    d->port = d->http.bind_to_any_port("127.0.0.1");
    if (d->port > 0) {
        d->thread = std::thread([this] { d->http.listen_after_bind(); });
        // A stop() that comes before the accept loop runs is lost and the destructor then waits
        // for ever: return only once the server is running.
        for (int i = 0; i < 5000 && !d->http.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void Server::setGivesWay(bool givesWay)
{
    d->givesWay = givesWay;
}

// stopping is set before stop() so hung providers leave their wait loop and their workers can
// finish; join then waits for listen_after_bind to return.
Server::~Server()
{
    d->stopping = true;
    d->http.stop();
    if (d->thread.joinable())
        d->thread.join();
}

bool Server::isListening() const
{
    return d->port > 0;
}
// If binding failed with -1, the cast gives 65535.
quint16 Server::port() const
{
    return quint16(d->port);
}
QString Server::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(d->port);
}

// Adds a leading slash when it is absent, so "a?b=1" and "/a?b=1" give the same URL.
QString Server::url(const QString& pathAndQuery) const
{
    return baseUrl()
        + (pathAndQuery.startsWith(QLatin1Char('/')) ? pathAndQuery : QLatin1Char('/') + pathAndQuery);
}

// The Response is copied into the handler and returned unchanged on every hit.
void Server::addRoute(const QByteArray& path, const Response& response)
{
    addRoute(path, Handler([response](const Request&) { return response; }));
}

// Inserting a path that already has a handler replaces it.
void Server::addRoute(const QByteArray& path, Handler handler)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->routes.insert(path, std::move(handler));
}

void Server::addEchoRoute(const QByteArray& path)
{
    addRoute(path, Handler([](const Request& req) {
        Response r;
        r.contentType = "application/json";
        r.body = echoJson(req);
        return r;
    }));
}

// Streams are stored apart from routes, and removeRoute does not remove them.
void Server::addStreamRoute(const QByteArray& path, const QByteArray& contentType, Stream stream)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->streams.insert(path, { contentType, std::move(stream) });
}

void Server::removeRoute(const QByteArray& path)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->routes.remove(path);
}

// Returns a copy, so the caller can read it while further requests keep arriving.
QList<Request> Server::requests() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->log;
}

void Server::clearRequests()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->log.clear();
}

// KESTRELLE_FIXTURES_DIR is a string literal macro, joined at compile time with "/sites".
QString Server::sitesDir()
{
    return QStringLiteral(KESTRELLE_FIXTURES_DIR "/sites");
}

// The suffix is compared in lower case, so "A.JPG" is image/jpeg; an unknown or missing suffix
// gives application/octet-stream.
QByteArray Server::contentTypeFor(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == u"html" || suffix == u"htm")
        return "text/html";
    if (suffix == u"json")
        return "application/json";
    if (suffix == u"js")
        return "application/javascript";
    if (suffix == u"txt")
        return "text/plain";
    if (suffix == u"xml")
        return "application/xml";
    if (suffix == u"png")
        return "image/png";
    if (suffix == u"jpg" || suffix == u"jpeg")
        return "image/jpeg";
    if (suffix == u"webp")
        return "image/webp";
    if (suffix == u"gif")
        return "image/gif";
    if (suffix == u"zip")
        return "application/zip";
    if (suffix == u"mp4")
        return "video/mp4";
    if (suffix == u"m3u8")
        return "application/vnd.apple.mpegurl";
    if (suffix == u"ts")
        return "video/mp2t";
    return "application/octet-stream";
}

// Header names are lower-cased, and repeated names gather into one array in arrival order, so two
// Accept headers give "accept": ["a", "b"]. target and path are read as Latin-1 and the body as
// UTF-8.
QByteArray Server::echoJson(const Request& req)
{
    QJsonObject headers;
    for (const auto& h : req.headers) {
        const QString key = QString::fromLatin1(h.first).toLower();
        QJsonArray values = headers.value(key).toArray();
        values.append(QString::fromUtf8(h.second));
        headers.insert(key, values);
    }
    QJsonObject o;
    o.insert(QStringLiteral("method"), req.method);
    o.insert(QStringLiteral("target"), QString::fromLatin1(req.target));
    o.insert(QStringLiteral("path"), QString::fromLatin1(req.path));
    o.insert(QStringLiteral("headers"), headers);
    o.insert(QStringLiteral("body"), QString::fromUtf8(req.body));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace fixture
