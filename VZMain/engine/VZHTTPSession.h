#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

// The error object handed to completion blocks with empty results; nullptr means "no error".
struct VZNetError {
    enum Kind {
        Transport, // connection, TLS, time-out, ... (code is a QNetworkReply::NetworkError)
        Status, // a status outside 200..299
        ContentType, // an answer type the session does not accept
        BadAddress, // no valid http or https address
        TooLarge, // the answer passed the size limit
    };
    Kind kind = Transport;
    int code = 0;
    int httpStatus = 0;
    QString message;
    QUrl url;
    qint64 received = 0; // answer bytes read when a too large answer was refused
};
using VZNetErrorPtr = std::shared_ptr<const VZNetError>;

// Headers of one request, in the order they are set.
using VZRequestHeaders = QList<QPair<QByteArray, QByteArray>>;
// Parameters of a GET query or a POST form; values are texts or numbers. Sent in key order.
using VZRequestParameters = QMap<QString, QVariant>;

// One HTTP session: its answer-type check, its time-out and its own QNetworkAccessManager on the
// GUI thread. Requests may be started from any thread; each carries its own copy of its headers, so
// two requests can never mix them. Callbacks run on the GUI thread. Destroying the session (on the
// GUI thread) aborts its requests in flight and drops those still waiting; their callbacks are
// never called.
class VZHTTPSession {
public:
    // acceptableContentTypes: MIME types accepted (lower case); empty accepts any type.
    explicit VZHTTPSession(QStringList acceptableContentTypes);
    ~VZHTTPSession();
    VZHTTPSession(const VZHTTPSession&) = delete;
    VZHTTPSession& operator=(const VZHTTPSession&) = delete;

    static constexpr int kDefaultTransferTimeoutMs = 15000;
    // The idle time-out alone lets a server that trickles bytes hold a request for ever.
    static constexpr int kDefaultAnswerDeadlineMs = 60000;
    static constexpr qint64 kMaxAnswerBytes = 64ll * 1024 * 1024;
    // The reply buffers at most this much; the rest waits in the socket until it is read.
    static constexpr qint64 kReadBufferBytes = 1024 * 1024;
    // Answers on the wire at once per host (the connections the network stack opens per host).
    // The rest wait in the session, not in the stack, whose time-out would run while they wait.
    static constexpr int kMaxAnswersPerHost = 6;

    QStringList acceptableContentTypes() const { return m_acceptable; }
    int transferTimeout() const { return m_timeoutMs.load(); }
    // Tests shorten the time-out; the application keeps 15 s.
    void setTransferTimeout(int milliseconds) { m_timeoutMs.store(milliseconds); }
    // Time allowed for a whole answer, from when it is sent to its last byte.
    int answerDeadline() const { return m_deadlineMs.load(); }
    void setAnswerDeadline(int milliseconds) { m_deadlineMs.store(milliseconds); }

    using Success = std::function<void(const QByteArray& body)>;
    using Failure = std::function<void(const VZNetErrorPtr& error)>;

    // GET: parameters, when given, are appended to the address as a query.
    void GET(const QUrl& url, const VZRequestParameters& parameters, const VZRequestHeaders& headers,
        Success success, Failure failure);
    // POST: parameters are sent as a URL-encoded form body.
    void POST(const QUrl& url, const VZRequestParameters& parameters, const VZRequestHeaders& headers,
        Success success, Failure failure);

    // Headers of a request from a header dictionary: entries whose name or value holds CR, LF or
    // NUL are dropped (they could smuggle further headers), and so is Accept-Encoding, which would
    // switch off the client's own decompression.
    static VZRequestHeaders headersFromDictionary(const QMap<QString, QString>& dictionary);
    // "k1=v1&k2=v2" in key order, each key and value percent-escaped as form fields are.
    static QByteArray formEncode(const VZRequestParameters& parameters);

private:
    struct Request {
        QByteArray verb;
        QUrl url;
        QByteArray body;
        VZRequestHeaders headers;
        Success success;
        Failure failure;
    };
    // The requests of one host: how many are on the wire, and those waiting, in order.
    struct HostLine {
        int active = 0;
        std::deque<Request> waiting;
    };
    void start(Request request);
    void issue(Request request);
    void pump(const QString& host);
    void send(const QString& host, Request request);
    void finish(QNetworkReply* reply, QByteArray body, const Success& success, const Failure& failure);
    QNetworkAccessManager* manager();

    QStringList m_acceptable;
    std::atomic<int> m_timeoutMs { kDefaultTransferTimeoutMs };
    std::unique_ptr<QNetworkAccessManager> m_manager; // GUI thread only
    // Requests that hop to the GUI thread check it first: a session gone by then starts nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::atomic<int> m_deadlineMs { kDefaultAnswerDeadlineMs };
    QHash<QString, HostLine> m_lines; // GUI thread only
};
