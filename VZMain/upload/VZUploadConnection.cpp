/*
 * Serves HTTP/1.1 requests on one socket as a state machine: Head parses a request head, Body
 * streams a Content-Length or chunked body into the exchange the router returned, Answering writes
 * the reply, then Head again for a kept-alive connection or Lingering after the sending side is
 * shut, and finally Closed. No timer is kept here: checkTime must be called from outside with the
 * current time, and it compares m_since (when the state or request began) and m_moved (last
 * progress) with the limits. Both answer and fail end in send, and finish is the one way out: it
 * aborts the socket and calls ended, at most once.
 */
#include "upload/VZUploadConnection.h"

#include "upload/VZUploadLog.h"

#include <QLoggingCategory>
#include <QTcpSocket>

#include <cctype>

#include <sys/socket.h>

namespace {

// What the socket reads ahead of the request's reader, and what an answer keeps queued ahead of
// the peer: enough to keep a fast peer busy, little enough that a slow one costs little memory.
constexpr qint64 kReadAhead = 256 * 1024;
// pump stops reading the file once this much waits in the socket; bytesWritten resumes it.
constexpr qint64 kWriteAhead = 256 * 1024;
// The queue is checked before each piece, so up to 256 + 64 KiB can wait at once.
constexpr qint64 kFilePiece = 64 * 1024;
// A chunk's size line with its extensions.
constexpr qsizetype kMaxChunkLine = 1024;
// A longer trailer line is refused with 431.
constexpr qsizetype kMaxTrailerLine = 8 * 1024;

// Status-line reason phrase; an unlisted status gets a generic one, e.g. 429 gives "Error" and 502
// "Internal Server Error".
QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 408:
        return "Request Timeout";
    case 413:
        return "Payload Too Large";
    case 416:
        return "Range Not Satisfiable";
    case 431:
        return "Request Header Fields Too Large";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    default:
        return status < 500 ? "Error" : "Internal Server Error";
    }
}

// A position of a range: digits only, as the header's grammar has it.
bool rangePosition(const QByteArray& text, qint64* value)
{
    // At most 18 digits stays below qint64's maximum (19 digits), so toLongLong cannot overflow.
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    *value = text.toLongLong();
    return true;
}

// A single range "bytes=first-last", "bytes=first-" or "bytes=-suffix" of a file of size bytes:
// false when the header asks for none this answers (several ranges, another unit, or one that does
// not parse or ends before it starts), so the whole file goes, as HTTP says; *satisfiable tells a
// well-formed range outside the file. Nothing is written unless it returns true.
bool byteRange(const QByteArray& header, qint64 size, qint64* first, qint64* last, bool* satisfiable)
{
    if (!header.startsWith("bytes=") || header.contains(','))
        return false;
    const QByteArray range = header.mid(6).trimmed();
    const qsizetype dash = range.indexOf('-');
    if (dash < 0)
        return false;
    const QByteArray from = range.left(dash).trimmed();
    const QByteArray to = range.mid(dash + 1).trimmed();
    qint64 start = 0;
    qint64 end = 0;
    // Suffix form: "bytes=-500" of a 1200-byte file gives 700..1199; a suffix longer than the file
    // starts at 0; "-0" or an empty file is unsatisfiable.
    if (from.isEmpty()) {
        if (!rangePosition(to, &end))
            return false;
        *first = qMax<qint64>(0, size - end);
        *last = size - 1;
        *satisfiable = end > 0 && size > 0;
        return true;
    }
    // "bytes=500-400" returns false, so the whole file goes; "bytes=0-9999" of 100 bytes is
    // clipped to 0..99; "bytes=1000-" of 1000 bytes is well formed but unsatisfiable.
    if (!rangePosition(from, &start) || (!to.isEmpty() && (!rangePosition(to, &end) || end < start)))
        return false;
    *first = start;
    *last = to.isEmpty() ? size - 1 : qMin(size - 1, end);
    *satisfiable = start < size;
    return true;
}

}

VZUploadConnection::VZUploadConnection(
    QTcpSocket* socket, const Router& router, const Limits& limits, QObject* parent)
    : QObject(parent)
    , m_socket(socket)
    , m_peer(socket->peerAddress())
    , m_router(router)
    , m_limits(limits)
{
    // Owned from here: the socket is deleted with the connection. A capped read buffer leaves
    // unread bytes with the system, which slows the peer.
    m_socket->setParent(this);
    m_socket->setReadBufferSize(kReadAhead);
    const Clock::time_point now = Clock::now();
    m_since = now;
    m_moved = now;
    m_headDue = now + m_limits.headerDeadline;
    connect(m_socket, &QTcpSocket::readyRead, this, &VZUploadConnection::readable);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &VZUploadConnection::written);
    // A peer that disconnects is closed without a reset.
    connect(m_socket, &QTcpSocket::disconnected, this, [this] { finish(false); });
}

VZUploadConnection::~VZUploadConnection() = default;

void VZUploadConnection::close()
{
    finish(false);
}

void VZUploadConnection::refuse(int status, const QByteArray& why)
{
    fail(status, why);
}

// 0 for a lingering connection or one whose next head has begun to arrive, 1 for an idle
// connection waiting for a request's first byte, -1 in every other state.
int VZUploadConnection::giveWayRank() const
{
    if (m_state == State::Lingering || (m_state == State::Head && m_requestBegun))
        return 0;
    return m_state == State::Head ? 1 : -1;
}

void VZUploadConnection::checkTime(Clock::time_point now)
{
    switch (m_state) {
    case State::Head:
        // An idle connection is timed by keepAlive from m_since; once a head begins it has a fixed
        // deadline set at its first byte, so bytes trickling in do not extend it.
        if (m_requestBegun ? now >= m_headDue : now - m_since >= m_limits.keepAlive) {
            if (m_requestBegun)
                qCInfo(lcUpload) << "a request's head did not come whole in time: the connection is closed";
            finish(false);
        }
        break;
    case State::Body:
        // m_moved advances on each non-empty read; keep-alive is dropped because the unread rest
        // of the body cannot be skipped.
        if (now - m_moved >= m_limits.silence) {
            qCInfo(lcUpload) << "nothing came of a request's body for" << m_limits.silence.count()
                             << "ms: it is stopped";
            m_keepAlive = false;
            answer(VZUploadExchange::BodyEnd::Silent);
        }
        break;
    case State::Answering:
        // Here m_moved advances in written, on each byte the peer takes.
        if (now - m_moved >= m_limits.silence) {
            qCInfo(lcUpload) << "the peer took nothing of an answer for" << m_limits.silence.count()
                             << "ms: the connection is closed";
            finish(true);
        }
        break;
    case State::Lingering:
        if (now - m_since >= m_limits.linger)
            finish(false);
        break;
    case State::Closed:
        break;
    }
}

void VZUploadConnection::readable()
{
    // While an answer goes out, what comes next waits in the socket, which reads only so far ahead.
    if (m_state == State::Closed || m_state == State::Answering)
        return;
    // Lingering still reads so what the peer sends is dropped instead of piling up.
    const QByteArray got = m_socket->readAll();
    if (m_state == State::Lingering)
        return;
    if (!got.isEmpty()) {
        m_moved = Clock::now();
        m_in += got;
    }
    // Runs even when nothing new came: answered calls readable to parse bytes already waiting in
    // m_in.
    process();
}

void VZUploadConnection::process()
{
    // Steps repeat while one reports more: readHead only when a body follows, readChunked after
    // each finished step, readBody never.
    for (;;) {
        bool more = false;
        if (m_state == State::Head)
            more = readHead();
        else if (m_state == State::Body)
            more = m_chunked ? readChunked() : readBody();
        if (!more)
            return;
    }
}

bool VZUploadConnection::readHead()
{
    // Blank lines before a request are allowed.
    qsizetype blank = 0;
    while (blank < m_in.size() && (m_in.at(blank) == '\r' || m_in.at(blank) == '\n'))
        ++blank;
    m_in.remove(0, blank);
    if (m_in.isEmpty())
        return false;
    if (!m_requestBegun) {
        m_requestBegun = true;
        m_since = Clock::now();
        m_headDue = m_since + m_limits.headerDeadline;
    }
    // A head trickling in is searched only where its end may have come.
    const qsizetype from = qMax<qsizetype>(0, m_headSearched - 3);
    m_headSearched = m_in.size();
    qsizetype end = m_in.indexOf("\r\n\r\n", from);
    qsizetype endLength = 4;
    // A head ended by bare line feeds is accepted; whichever end comes first wins.
    const qsizetype bareEnd = m_in.indexOf("\n\n", from);
    if (bareEnd >= 0 && (end < 0 || bareEnd < end)) {
        end = bareEnd;
        endLength = 2;
    }
    // Without an end the whole buffer counts, with one only the head before it.
    if (end < 0 ? m_in.size() > m_limits.maxHeadBytes : end > m_limits.maxHeadBytes) {
        fail(431, "the request's head is too long");
        return false;
    }
    if (end < 0)
        return false;
    // Each line's trailing "\r" is removed by the lambda below, so bare "\n" heads parse the same.
    const QList<QByteArray> lines = m_in.left(end).split('\n');
    m_in.remove(0, end + endLength);
    m_headSearched = 0;

    auto line = [&lines](qsizetype i) {
        const QByteArray& text = lines.at(i);
        return text.endsWith('\r') ? text.chopped(1) : text;
    };
    const QList<QByteArray> requestLine = line(0).split(' ');
    if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/1.")) {
        fail(400, "malformed request line");
        return false;
    }
    VZUploadRequest request;
    request.method = requestLine.at(0);
    QByteArray target = requestLine.at(1);
    if (target.startsWith("http://")) {
        const qsizetype path = target.indexOf('/', 7);
        target = path < 0 ? QByteArray("/") : target.mid(path);
    }
    // The query is cut before percent-decoding, so an encoded "%3F" stays in the path.
    const qsizetype query = target.indexOf('?');
    if (query >= 0)
        target.truncate(query);
    if (!target.startsWith('/')) {
        fail(400, "malformed request target");
        return false;
    }
    request.path = QByteArray::fromPercentEncoding(target);
    QByteArrayList lengths;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray text = line(i);
        const qsizetype colon = text.indexOf(':');
        // Folded continuation lines and names with blanks are refused.
        if (colon <= 0 || text.startsWith(' ') || text.startsWith('\t') || text.left(colon).contains(' ')) {
            fail(400, "malformed header line");
            return false;
        }
        const QByteArray name = text.left(colon).toLower();
        request.headers.append({ name, text.mid(colon + 1).trimmed() });
        // Every Content-Length is collected so that repeated values can be checked for agreement.
        if (name == "content-length")
            lengths.append(request.headers.last().second);
    }

    const QByteArray connection = request.header("connection").toLower();
    // HTTP/1.1 stays open unless "close" is sent; HTTP/1.0 only when "keep-alive" is.
    m_keepAlive
        = requestLine.at(2) == "HTTP/1.1" ? !connection.contains("close") : connection.contains("keep-alive");
    // HEAD is routed as GET; send then writes only the head, with GET's Content-Length.
    m_headOnly = request.method == "HEAD";
    if (m_headOnly)
        request.method = "GET";
    m_range = request.header("range");
    const QByteArray coding = request.header("transfer-encoding").toLower();
    if (!coding.isEmpty() && coding != "chunked") {
        fail(501, "transfer coding not understood");
        return false;
    }
    qint64 length = 0;
    if (!lengths.isEmpty()) {
        // Differing lengths, or a length together with a transfer coding, make the body's end
        // ambiguous and are refused.
        bool ok = lengths.count(lengths.first()) == lengths.size() && coding.isEmpty()
            && !lengths.first().isEmpty() && lengths.first().size() <= 18;
        for (const char c : lengths.first())
            ok = ok && c >= '0' && c <= '9';
        if (!ok) {
            fail(400, "malformed Content-Length");
            return false;
        }
        length = lengths.first().toLongLong();
    }
    startRequest(request, length, !coding.isEmpty());
    // True only when a body follows, so process goes on to read it from m_in.
    return m_state == State::Body;
}

void VZUploadConnection::startRequest(const VZUploadRequest& request, qint64 length, bool chunked)
{
    m_exchange = m_router(request);
    if (!m_exchange)
        m_exchange = VZUploadExchange::replying(VZUploadReply::text(404, "Not Found"));
    m_since = Clock::now();
    const bool hasBody = chunked || length > 0;
    // A Content-Length of 0 counts as no body.
    if (!hasBody || !m_exchange->wantsBody()) {
        // A body left unread cannot be told from the next request.
        if (hasBody)
            m_keepAlive = false;
        answer(VZUploadExchange::BodyEnd::Whole);
        return;
    }
    m_state = State::Body;
    m_moved = m_since;
    m_chunked = chunked;
    m_chunk = Chunk::Size;
    m_bodyLeft = length;
    // 100 Continue is sent only once the body is wanted; an unwanted body gets the answer and a
    // close instead.
    if (request.header("expect").toLower() == "100-continue")
        m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
}

bool VZUploadConnection::feed(qsizetype size)
{
    // The bytes are removed whether or not they were taken; a refusal answers at once and closes,
    // as the rest of the body stays unread.
    const bool taken = m_exchange->takeBody(m_in.constData(), size);
    m_in.remove(0, size);
    m_bodyLeft -= size;
    if (!taken) {
        m_keepAlive = false;
        answer(VZUploadExchange::BodyEnd::Refused);
    }
    return taken;
}

bool VZUploadConnection::readBody()
{
    // Bytes beyond the body stay in m_in as the start of the next request.
    const auto size = qsizetype(qMin<qint64>(m_in.size(), m_bodyLeft));
    if (size > 0 && feed(size) && m_bodyLeft == 0)
        answer(VZUploadExchange::BodyEnd::Whole);
    return false;
}

bool VZUploadConnection::readChunked()
{
    switch (m_chunk) {
    case Chunk::Size: {
        const qsizetype end = m_in.indexOf("\r\n");
        // Fails only for a line too long or no line break within the limit; otherwise waits for
        // more.
        if (end < 0 || end > kMaxChunkLine) {
            if (end > kMaxChunkLine || m_in.size() > kMaxChunkLine)
                fail(400, "malformed chunked body");
            return false;
        }
        QByteArray size = m_in.left(end);
        const qsizetype extension = size.indexOf(';');
        if (extension >= 0)
            size.truncate(extension);
        size = size.trimmed();
        // At most 15 hex digits is 60 bits, which fits qint64.
        bool ok = !size.isEmpty() && size.size() <= 15;
        for (const char c : std::as_const(size))
            ok = ok && std::isxdigit(static_cast<unsigned char>(c));
        if (!ok) {
            fail(400, "malformed chunked body");
            return false;
        }
        m_in.remove(0, end + 2);
        m_bodyLeft = size.toLongLong(nullptr, 16);
        // A zero-size chunk ends the data; the trailer follows.
        m_chunk = m_bodyLeft == 0 ? Chunk::Trailer : Chunk::Data;
        return true;
    }
    case Chunk::Data: {
        const auto size = qsizetype(qMin<qint64>(m_in.size(), m_bodyLeft));
        if (size == 0 || !feed(size))
            return false;
        if (m_bodyLeft == 0)
            m_chunk = Chunk::DataEnd;
        return true;
    }
    // Each chunk's data must be followed by a line break.
    case Chunk::DataEnd:
        if (m_in.size() < 2)
            return false;
        if (!m_in.startsWith("\r\n")) {
            fail(400, "malformed chunked body");
            return false;
        }
        m_in.remove(0, 2);
        m_chunk = Chunk::Size;
        return true;
    // Trailer lines are skipped unparsed; the empty line ends the body, and only then is the
    // exchange answered.
    case Chunk::Trailer: {
        const qsizetype end = m_in.indexOf("\r\n");
        if (end < 0 || end > kMaxTrailerLine) {
            if (end > kMaxTrailerLine || m_in.size() > kMaxTrailerLine)
                fail(431, "a line of the request's trailer is too long");
            return false;
        }
        m_in.remove(0, end + 2);
        if (end == 0)
            answer(VZUploadExchange::BodyEnd::Whole);
        return end != 0;
    }
    }
    return false;
}

void VZUploadConnection::answer(VZUploadExchange::BodyEnd end)
{
    // The exchange learns once how the body ended and is dropped before the reply goes out.
    VZUploadReply reply = m_exchange->answer(end);
    m_exchange.reset();
    send(std::move(reply));
}

void VZUploadConnection::fail(int status, const QByteArray& why)
{
    qCInfo(lcUpload) << "request refused:" << status << why.constData();
    // The exchange is dropped without being answered; keep-alive goes, as the request's rest is
    // unread.
    m_exchange.reset();
    m_keepAlive = false;
    send(VZUploadReply::text(status, why));
}

void VZUploadConnection::send(VZUploadReply reply)
{
    m_state = State::Answering;
    m_since = Clock::now();
    m_moved = m_since;
    int status = reply.status;
    // Content length by default; a file reply replaces it below.
    qint64 length = reply.content.size();
    auto headers = reply.headers;
    if (reply.file) {
        const qint64 size = reply.file->size();
        qint64 first = 0;
        qint64 last = size - 1;
        bool satisfiable = true;
        length = size;
        headers.emplaceBack("Accept-Ranges", "bytes");
        // Ranges apply only to a 200 file reply; a 416 drops the file and sends no body.
        if (status == 200 && byteRange(m_range, size, &first, &last, &satisfiable)) {
            if (satisfiable) {
                status = 206;
                length = last - first + 1;
                headers.emplaceBack("Content-Range",
                    "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/'
                        + QByteArray::number(size));
            } else {
                status = 416;
                length = 0;
                reply.file.reset();
                headers.emplaceBack("Content-Range", "bytes */" + QByteArray::number(size));
            }
        }
        // Seeks to the range's start, 0 for the whole file; a failure closes with a reset.
        if (reply.file && !reply.file->seek(first)) {
            qCWarning(lcUpload) << "a file to send could not be read";
            finish(true);
            return;
        }
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    head += "Content-Type: " + reply.contentType + "\r\nContent-Length: " + QByteArray::number(length)
        + "\r\n";
    for (const auto& [name, value] : std::as_const(headers))
        head += name + ": " + value + "\r\n";
    if (!m_keepAlive)
        head += "Connection: close\r\n";
    m_socket->write(head + "\r\n");
    // For HEAD the file is not kept, so pump finds nothing to send.
    if (!m_headOnly) {
        if (reply.file) {
            m_file = std::move(reply.file);
            m_fileLeft = length;
        } else {
            m_socket->write(reply.content);
        }
    }
    pump();
}

void VZUploadConnection::pump()
{
    while (m_file && m_fileLeft > 0 && m_socket->bytesToWrite() < kWriteAhead) {
        const QByteArray piece = m_file->read(qMin(kFilePiece, m_fileLeft));
        if (piece.isEmpty()) {
            qCWarning(lcUpload) << "a file being sent could not be read: the connection is closed";
            finish(true);
            return;
        }
        m_fileLeft -= piece.size();
        m_socket->write(piece);
    }
    // The answer is done only when the file is used up and the socket's queue is empty.
    if (m_fileLeft == 0)
        m_file.reset();
    if (!m_file && m_socket->bytesToWrite() == 0)
        answered();
}

void VZUploadConnection::written()
{
    // A byte taken by the peer counts as progress for the silence limit.
    m_moved = Clock::now();
    if (m_state == State::Answering)
        pump();
}

void VZUploadConnection::answered()
{
    if (!m_keepAlive) {
        // The answer is all in the system's hands: end the sending side after it, and drop what
        // the peer still sends until it closes too.
        m_state = State::Lingering;
        m_since = Clock::now();
        ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
        m_in.clear();
        m_socket->readAll();
        return;
    }
    // Per-request state is reset; keep-alive is worked out again from the next head.
    m_state = State::Head;
    m_requestBegun = false;
    m_since = Clock::now();
    m_headOnly = false;
    m_range.clear();
    // The next request may be here already.
    readable();
}

void VZUploadConnection::finish(bool reset)
{
    // Calling again changes nothing, so ended is called at most once.
    if (m_state == State::Closed)
        return;
    m_state = State::Closed;
    m_exchange.reset();
    m_file.reset();
    if (reset) {
        // What the peer never took is dropped at once instead of waiting in the system.
        const struct linger drop {
            // Lingering on with a time of 0 makes abort reset the connection and drop unsent data.
            1, 0
        };
        setsockopt(int(m_socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &drop, sizeof drop);
    }
    m_socket->abort();
    if (ended)
        ended(this);
}
