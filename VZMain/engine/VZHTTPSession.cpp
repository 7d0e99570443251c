/*
 * Runs GET and POST requests on a QNetworkAccessManager that is created lazily on the GUI thread.
 * At most kMaxAnswersPerHost requests are in flight for each scheme, host and port; the rest wait
 * in that line's queue. start hops to the GUI thread when needed, and issue checks the address and
 * queues the request. pump sends from the queue, and send sets up the reply with a transfer
 * timeout, a deadline timer and incremental reading under kMaxAnswerBytes. finish turns the
 * outcome into a VZNetError or into the body. Weak copies of m_alive let queued work see that the
 * session is gone.
 */
#include "engine/VZHTTPSession.h"

#include "app/KSDispatch.h"
#include "engine/VZEngineLog.h"
#include "net/KSReplyAbort.h"

#include <QCoreApplication>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>

namespace {

bool holdsControlBreak(const QByteArray& text)
{
    // Rejecting CR, LF and NUL stops a header name or value from ending its line and starting
    // another header.
    return text.contains('\r') || text.contains('\n') || text.contains('\0');
}

VZNetErrorPtr makeError(VZNetError::Kind kind, int code, int status, const QString& message, const QUrl& url)
{
    auto error = std::make_shared<VZNetError>();
    error->kind = kind;
    error->code = code;
    error->httpStatus = status;
    error->message = message;
    error->url = url;
    return error;
}

// These properties record on the reply why it was aborted, so finish can tell these causes apart
// from other cancellations.
const char* const kTooLarge = "vzTooLarge";
const char* const kPastDeadline = "vzPastDeadline";

// Moves what the reply holds into body; past the size limit the reply is aborted.
void readInto(QNetworkReply* reply, QByteArray& body)
{
    // Once a reply has been marked too large, or has closed, nothing more is read into the body.
    if (!reply->isOpen() || reply->property(kTooLarge).isValid())
        return;
    for (qint64 available; (available = reply->bytesAvailable()) > 0;) {
        // Reads at most one byte more than the room left, which is enough to see the limit
        // crossed. With 10 bytes of room and 100 available, 11 are read, the body goes over, and
        // the reply is aborted.
        const qint64 room = VZHTTPSession::kMaxAnswerBytes - body.size();
        body += reply->read(qMin(available, room + 1));
        if (body.size() > VZHTTPSession::kMaxAnswerBytes) {
            // The recorded size is what finish reports as VZNetError::received.
            reply->setProperty(kTooLarge, qint64(body.size()));
            body.clear();
            KSAbortReply(reply);
            return;
        }
    }
}

QByteArray formEscape(const QString& text)
{
    // Form fields keep letters, digits and - . _ ~ / ? only; everything else is %XX of UTF-8.
    return text.toUtf8().toPercentEncoding("/?", QByteArray(), '%');
}

QByteArray parameterText(const QVariant& value)
{
    // Booleans are sent as "1" and "0", not as "true" and "false".
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? "1" : "0";
    return value.toString().toUtf8();
}

}

VZHTTPSession::VZHTTPSession(QStringList acceptableContentTypes)
    : m_acceptable(std::move(acceptableContentTypes))
{
}

VZHTTPSession::~VZHTTPSession()
{
    // Resetting m_alive first means that hops already queued by start and issue find the session
    // gone.
    m_alive.reset();
    if (!m_manager)
        return;
    Q_ASSERT_X(KSDispatch::isMainThread(), "VZHTTPSession", "a session with requests dies on the GUI thread");
    // The callbacks go first, so the aborts below report to no one.
    const auto replies = m_manager->findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly);
    for (QNetworkReply* reply : replies) {
        // The finished handlers capture this, so they are disconnected before the abort, which
        // would otherwise run them on a dying session.
        reply->disconnect();
        KSAbortReply(reply);
    }
    m_manager.reset();
}

VZRequestHeaders VZHTTPSession::headersFromDictionary(const QMap<QString, QString>& dictionary)
{
    VZRequestHeaders headers;
    for (auto it = dictionary.constBegin(); it != dictionary.constEnd(); ++it) {
        const QByteArray name = it.key().trimmed().toUtf8();
        const QByteArray value = it.value().toUtf8();
        // Unusable headers are skipped without a report.
        if (name.isEmpty() || name.contains(':') || holdsControlBreak(name) || holdsControlBreak(value))
            continue;
        // Accept-Encoding is left to the network stack, which decompresses answers only when it
        // set that header itself.
        if (name.compare("Accept-Encoding", Qt::CaseInsensitive) == 0)
            continue;
        headers.append({ name, value });
    }
    return headers;
}

QByteArray VZHTTPSession::formEncode(const VZRequestParameters& parameters)
{
    QByteArray body;
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
        // Pairs are joined by '&' in the map's key order.
        if (!body.isEmpty())
            body += '&';
        body += formEscape(it.key());
        body += '=';
        body += formEscape(QString::fromUtf8(parameterText(it.value())));
    }
    return body;
}

void VZHTTPSession::GET(const QUrl& url, const VZRequestParameters& parameters,
    const VZRequestHeaders& headers, Success success, Failure failure)
{
    QUrl target = url;
    if (!parameters.isEmpty() && url.isValid()) {
        QByteArray encoded = url.toEncoded();
        const qsizetype hash = encoded.indexOf('#');
        if (hash >= 0)
            encoded.truncate(hash);
        encoded += url.hasQuery() ? '&' : '?';
        encoded += formEncode(parameters);
        target = QUrl::fromEncoded(encoded, QUrl::StrictMode);
    }
    start({ "GET", target, QByteArray(), headers, std::move(success), std::move(failure) });
}

void VZHTTPSession::POST(const QUrl& url, const VZRequestParameters& parameters,
    const VZRequestHeaders& headers, Success success, Failure failure)
{
    start({ "POST", url, formEncode(parameters), headers, std::move(success), std::move(failure) });
}

void VZHTTPSession::start(Request request)
{
    // QNetworkAccessManager belongs to the GUI thread: requests made elsewhere hop there with
    // their own copies of address, body and headers.
    if (KSDispatch::isMainThread()) {
        issue(std::move(request));
        return;
    }
    // The weak copy is checked on the GUI thread, so a session destroyed before the hop issues
    // nothing.
    std::weak_ptr<bool> alive = m_alive;
    KSDispatch::mainAsync([this, alive, request = std::move(request)]() mutable {
        if (alive.lock())
            issue(std::move(request));
    });
}

QNetworkAccessManager* VZHTTPSession::manager()
{
    Q_ASSERT(KSDispatch::isMainThread());
    if (!m_manager) {
        m_manager = std::make_unique<QNetworkAccessManager>();
        // Redirects are followed, except from https to http.
        m_manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    return m_manager.get();
}

void VZHTTPSession::issue(Request request)
{
    const QUrl& url = request.url;
    const QString scheme = url.scheme().toLower();
    // Only a valid http or https URL with a host is queued.
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https")) {
        const VZNetErrorPtr error = makeError(VZNetError::BadAddress, QNetworkReply::ProtocolUnknownError, 0,
            QStringLiteral("not an http or https address: %1").arg(url.toString()), url);
        // Failures are always delivered later, never inside the call that started the request.
        std::weak_ptr<bool> alive = m_alive;
        KSDispatch::mainAsync([alive, failure = std::move(request.failure), error] {
            if (failure && alive.lock())
                failure(error);
        });
        return;
    }
    // The stack keeps one set of connections per scheme, host and port.
    const QString host = QStringLiteral("%1://%2:%3")
                             .arg(scheme, url.host().toLower())
                             .arg(url.port(scheme == u"https" ? 443 : 80));
    m_lines[host].waiting.push_back(std::move(request));
    pump(host);
}

void VZHTTPSession::pump(const QString& host)
{
    const auto line = m_lines.find(host);
    if (line == m_lines.end())
        return;
    // active counts requests that have been sent and are not yet finished. Waiting requests leave
    // the queue in the order they arrived.
    while (line->active < kMaxAnswersPerHost && !line->waiting.empty()) {
        Request next = std::move(line->waiting.front());
        line->waiting.pop_front();
        line->active += 1;
        send(host, std::move(next));
    }
    // A line with nothing waiting and nothing active is removed, so m_lines holds only hosts with
    // work.
    if (line->active == 0 && line->waiting.empty())
        m_lines.erase(line);
}

void VZHTTPSession::send(const QString& host, Request sent)
{
    QNetworkRequest request(sent.url);
    // The transfer timeout fires when no data moves for m_timeoutMs, while the deadline timer
    // bounds the whole answer. Both values are atomics, read when each request is sent.
    request.setTransferTimeout(m_timeoutMs.load());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    for (const auto& header : std::as_const(sent.headers))
        request.setRawHeader(header.first, header.second);
    if (sent.verb == "POST" && !request.hasRawHeader("Content-Type"))
        request.setHeader(
            QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));

    QNetworkReply* reply
        = sent.verb == "POST" ? manager()->post(request, sent.body) : manager()->get(request);
    // The answer is read as it arrives through a small buffer, so the size limit holds before
    // the bytes are in memory rather than after.
    reply->setReadBufferSize(kReadBufferBytes);
    auto received = std::make_shared<QByteArray>();
    QPointer<QNetworkReply> guard(reply);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [guard, received] {
        if (guard)
            readInto(guard, *received);
    });
    // The timer is a child of the reply, so it goes away with the reply. The guard covers a reply
    // that is already gone.
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [guard] {
        // A reply that has already finished is not marked as past its deadline.
        if (guard && guard->isRunning()) {
            guard->setProperty(kPastDeadline, true);
            KSAbortReply(guard);
        }
    });
    deadline->start(m_deadlineMs.load());
    QObject::connect(reply, &QNetworkReply::finished, reply,
        [this, reply, host, received, success = std::move(sent.success), failure = std::move(sent.failure)] {
            // A last read takes in any bytes that readyRead has not delivered yet.
            readInto(reply, *received);
            // The next one goes out before the callbacks run: one of them may end the session.
            if (const auto line = m_lines.find(host); line != m_lines.end())
                line->active -= 1;
            pump(host);
            finish(reply, std::move(*received), success, failure);
        });
}

void VZHTTPSession::finish(
    QNetworkReply* reply, QByteArray body, const Success& success, const Failure& failure)
{
    // deleteLater keeps the reply usable for the rest of this call.
    reply->deleteLater();
    const QUrl url = reply->url();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();

    VZNetErrorPtr error;
    // The session's own abort causes are checked first, because any abort also sets
    // OperationCanceledError. Then comes any status outside 2xx, so a 404 is a Status error with
    // status 404 whatever reply->error says. A status of 0 means no HTTP answer.
    if (reply->property(kTooLarge).isValid()) {
        auto tooLarge = std::make_shared<VZNetError>(*makeError(VZNetError::TooLarge,
            QNetworkReply::OperationCanceledError, status, QStringLiteral("answer too large"), url));
        tooLarge->received = reply->property(kTooLarge).toLongLong();
        error = tooLarge;
    } else if (reply->property(kPastDeadline).toBool()) {
        error = makeError(VZNetError::Transport, QNetworkReply::TimeoutError, status,
            QStringLiteral("answer not complete in time"), url);
    } else if (status != 0 && (status < 200 || status > 299)) {
        error = makeError(VZNetError::Status, reply->error(), status,
            QStringLiteral("request failed with status %1").arg(status), url);
    } else if (reply->error() == QNetworkReply::OperationCanceledError) {
        // Nothing else aborts a reply: it is the transfer time-out.
        error = makeError(VZNetError::Transport, QNetworkReply::TimeoutError, status,
            QStringLiteral("request timed out"), url);
    } else if (reply->error() != QNetworkReply::NoError) {
        error = makeError(VZNetError::Transport, reply->error(), status, reply->errorString(), url);
    } else if (!m_acceptable.isEmpty()) {
        const QByteArray contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        // "Text/HTML; charset=utf-8" is compared as "text/html".
        const QString mime = QString::fromLatin1(contentType.split(';').first()).trimmed().toLower();
        // An empty answer without a type passes, as it carries nothing to misread.
        if (!(mime.isEmpty() && body.isEmpty()) && !m_acceptable.contains(mime))
            error = makeError(VZNetError::ContentType, QNetworkReply::UnknownContentError, status,
                QStringLiteral("unacceptable content-type: %1").arg(mime), url);
    }

    // An error is logged and goes only to failure. success receives the body only when no error
    // was found.
    if (error) {
        qCInfo(lcVZEngine).noquote() << "request failed:" << url.toString() << error->message;
        if (failure)
            failure(error);
        return;
    }
    if (success)
        success(body);
}
