#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

// A web site for tests: serves tests/fixtures/sites/ on 127.0.0.1 at an ephemeral port,
// plus routes a test adds. It answers from its own threads, so a test's event loop stays free.
namespace fixture {

struct Request {
    QString method;
    QByteArray target; // path and query exactly as sent
    QByteArray path;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QByteArray header(const QByteArray& name) const; // first value, case-insensitive
    bool hasHeader(const QByteArray& name) const;
};

struct Response {
    int status = 200;
    QByteArray contentType = "text/html; charset=utf-8";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    int delayMs = 0;
    // A 200 answer to a Range request becomes 206 with the asked part; false answers with the
    // whole body, as a server without range support.
    bool acceptRanges = true;
    // Sends the body in pieces of this many bytes with a pause after each (a slow picture whose
    // progress can be watched); 0 sends it at once. The length is announced first.
    int pieceBytes = 0;
    int pieceDelayMs = 0;
    // Sends the headers and this many bytes of the body, then nothing more for as long as the
    // client waits and the server runs (a hung site); below 0 sends all of it.
    int hangAfterBytes = -1;
};

using Handler = std::function<Response(const Request&)>;
// Writes an answer piece by piece through write, which returns false once the client has gone.
using Stream = std::function<void(const std::function<bool(const QByteArray&)>& write)>;

class Server {
public:
    // siteRoot: folder served as "/" (default: tests/fixtures/sites).
    explicit Server(const QString& siteRoot = QString());
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Its answering threads run at the lowest priority unless told otherwise before the first
    // request: a benchmark whose case is the answer itself measures it at the program's priority.
    void setGivesWay(bool givesWay);

    bool isListening() const;
    quint16 port() const;
    QString baseUrl() const; // "http://127.0.0.1:<port>"
    QString url(const QString& pathAndQuery) const;

    // Routes match the path (without query) exactly; a route wins over a file.
    void addRoute(const QByteArray& path, const Response& response);
    void addRoute(const QByteArray& path, Handler handler);
    // Answers with a JSON object of method, target, path, headers (object of arrays) and body.
    void addEchoRoute(const QByteArray& path = "/echo");
    void removeRoute(const QByteArray& path);
    // Answers path (status 200) with a chunked body written by stream. The server compresses
    // text types and holds their pieces back meanwhile: use a type such as
    // application/octet-stream to have each piece sent as it is written.
    void addStreamRoute(const QByteArray& path, const QByteArray& contentType, Stream stream);

    // Every request received so far, in order of arrival.
    QList<Request> requests() const;
    void clearRequests();

    static QString sitesDir();
    static QByteArray contentTypeFor(const QString& fileName);
    static QByteArray echoJson(const Request& request);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace fixture
