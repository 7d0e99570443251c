#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QPair>

#include <memory>

// A request as the upload listener hands it on once its head is in; the body follows through the
// exchange made for it.
struct VZUploadRequest {
    // "HEAD" is handed on as "GET": the listener leaves out the answer's body.
    QByteArray method;
    // Percent-decoded, without the query.
    QByteArray path;
    // Names lower-cased, values trimmed.
    QList<QPair<QByteArray, QByteArray>> headers;

    QByteArray header(const QByteArray& lowerName) const;
};

// An answer: a short content, or a file sent as the peer takes it.
struct VZUploadReply {
    int status = 200;
    QByteArray contentType = "text/plain";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray content;
    // Sent instead of content when set, from its start to its end; a single byte range asked for
    // is answered from it.
    std::unique_ptr<QIODevice> file;

    static VZUploadReply text(int status, const QByteArray& text, const QByteArray& type = "text/plain");
};

// What one request does with its body and how it answers. The listener makes one per request
// through its router and destroys it once the answer is made, or when the peer goes first.
class VZUploadExchange {
public:
    enum class BodyEnd {
        Whole, // every byte of the body came (or there was none)
        Refused, // takeBody said stop
        Silent, // the peer sent nothing for the silence time
    };

    VZUploadExchange() = default;
    virtual ~VZUploadExchange() = default;
    VZUploadExchange(const VZUploadExchange&) = delete;
    VZUploadExchange& operator=(const VZUploadExchange&) = delete;

    // Whether the body is read; when not, the answer goes at once, and a body sent all the same
    // closes the connection after it.
    virtual bool wantsBody() const { return false; }
    // A piece of the body; false stops it.
    virtual bool takeBody(const char* data, qsizetype size);
    virtual VZUploadReply answer(BodyEnd end) = 0;

    // An exchange that answers reply whatever comes.
    static std::unique_ptr<VZUploadExchange> replying(VZUploadReply reply);
};
