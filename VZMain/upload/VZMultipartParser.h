#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <functional>

// Streaming parser of a multipart/form-data body. Data may arrive in pieces of any size; the parts
// come out the same whatever the chunking. Preamble and epilogue are ignored.
class VZMultipartParser {
public:
    // Header names are lower-cased; values are kept as sent.
    using PartBegin = std::function<void(const QMap<QByteArray, QByteArray>& headers)>;
    using PartData = std::function<void(const char* data, qsizetype size)>;
    using PartEnd = std::function<void()>;

    explicit VZMultipartParser(const QByteArray& boundary);

    PartBegin onPartBegin;
    PartData onPartData;
    PartEnd onPartEnd;

    // False once the body is malformed (a part's headers too long or broken); feed no more then.
    bool feed(const char* data, qsizetype size);
    bool hasFailed() const { return m_state == State::Failed; }
    // True once the closing delimiter was seen.
    bool isFinished() const { return m_state == State::Epilogue; }
    // True while a part has begun and not ended (a body that stops here was cut off).
    bool isInPart() const { return m_state == State::Body; }

    // The boundary of a Content-Type value, by the rule browsers' forms follow: the type must be
    // "multipart/form-data" followed by "; boundary=<value>" (a blank after each ";"). Empty when
    // there is none.
    static QByteArray boundaryFromContentType(const QByteArray& contentType);
    // The "filename" parameter of a Content-Disposition value; null when absent.
    static QString fileNameFromDisposition(const QByteArray& disposition);

    static constexpr qsizetype MaxHeaderBytes = 16 * 1024;

private:
    enum class State { Preamble, AfterDelimiter, Headers, Body, Epilogue, Failed };
    bool parseHeaders(const QByteArray& block);

    QByteArray m_delimiter; // "\r\n--" + boundary
    QByteArray m_buffer;
    State m_state = State::Preamble;
};
