#include "upload/VZMultipartParser.h"

VZMultipartParser::VZMultipartParser(const QByteArray& boundary)
    : m_delimiter("\r\n--" + boundary)
    // The first delimiter may open the body without a line break before it.
    , m_buffer("\r\n")
{
}

bool VZMultipartParser::feed(const char* data, qsizetype size)
{
    if (m_state == State::Failed)
        return false;
    if (m_state == State::Epilogue)
        return true;
    m_buffer.append(data, size);
    for (;;) {
        switch (m_state) {
        case State::Preamble: {
            const qsizetype at = m_buffer.indexOf(m_delimiter);
            if (at < 0) {
                // Keep only what could still be the start of a delimiter.
                if (m_buffer.size() >= m_delimiter.size())
                    m_buffer.remove(0, m_buffer.size() - m_delimiter.size() + 1);
                return true;
            }
            m_buffer.remove(0, at + m_delimiter.size());
            m_state = State::AfterDelimiter;
            break;
        }
        case State::AfterDelimiter: {
            if (m_buffer.size() < 2)
                return true;
            if (m_buffer.startsWith("--")) {
                m_buffer.clear();
                m_state = State::Epilogue;
                return true;
            }
            // Transport padding (blanks) may stand before the line break.
            // The limits hold wherever the pieces were cut: a line break that can still end
            // within the limit is waited for.
            const qsizetype lineEnd = m_buffer.indexOf("\r\n");
            if (lineEnd < 0) {
                if (m_buffer.size() > MaxHeaderBytes + 1) {
                    m_state = State::Failed;
                    return false;
                }
                return true;
            }
            if (lineEnd > MaxHeaderBytes) {
                m_state = State::Failed;
                return false;
            }
            for (qsizetype i = 0; i < lineEnd; ++i) {
                if (m_buffer.at(i) != ' ' && m_buffer.at(i) != '\t') {
                    m_state = State::Failed;
                    return false;
                }
            }
            m_buffer.remove(0, lineEnd + 2);
            m_state = State::Headers;
            break;
        }
        case State::Headers: {
            qsizetype end = -1;
            qsizetype skip = 0;
            if (m_buffer.startsWith("\r\n")) {
                end = 0;
                skip = 2;
            } else {
                end = m_buffer.indexOf("\r\n\r\n");
                skip = 4;
            }
            if (end < 0) {
                if (m_buffer.size() > MaxHeaderBytes + 3) {
                    m_state = State::Failed;
                    return false;
                }
                return true;
            }
            if (end > MaxHeaderBytes || !parseHeaders(m_buffer.left(end))) {
                m_state = State::Failed;
                return false;
            }
            m_buffer.remove(0, end + skip);
            m_state = State::Body;
            break;
        }
        case State::Body: {
            const qsizetype at = m_buffer.indexOf(m_delimiter);
            if (at < 0) {
                // Hand on all but a tail that could be the start of the next delimiter.
                const qsizetype safe = m_buffer.size() - (m_delimiter.size() - 1);
                if (safe > 0) {
                    if (onPartData)
                        onPartData(m_buffer.constData(), safe);
                    m_buffer.remove(0, safe);
                }
                return true;
            }
            if (at > 0 && onPartData)
                onPartData(m_buffer.constData(), at);
            m_buffer.remove(0, at + m_delimiter.size());
            if (onPartEnd)
                onPartEnd();
            m_state = State::AfterDelimiter;
            break;
        }
        case State::Epilogue:
            return true;
        case State::Failed:
            return false;
        }
    }
}

bool VZMultipartParser::parseHeaders(const QByteArray& block)
{
    QMap<QByteArray, QByteArray> headers;
    if (!block.isEmpty()) {
        for (const QByteArray& line : block.split('\n')) {
            const QByteArray trimmed = line.endsWith('\r') ? line.chopped(1) : line;
            if (trimmed.isEmpty())
                continue;
            const qsizetype colon = trimmed.indexOf(':');
            if (colon <= 0)
                return false;
            headers.insert(trimmed.left(colon).trimmed().toLower(), trimmed.mid(colon + 1).trimmed());
        }
    }
    if (onPartBegin)
        onPartBegin(headers);
    return true;
}

QByteArray VZMultipartParser::boundaryFromContentType(const QByteArray& contentType)
{
    const qsizetype semicolon = contentType.indexOf(';');
    if (semicolon < 0 || semicolon >= contentType.size() - 1)
        return {};
    if (contentType.left(semicolon) != "multipart/form-data")
        return {};
    QByteArray boundary;
    for (const QByteArray& piece : contentType.mid(semicolon + 1).split(';')) {
        const qsizetype equals = piece.indexOf('=');
        if (equals < 0 || equals >= piece.size() - 1)
            continue;
        // The name starts after the blank that follows each ";".
        if (piece.mid(1, equals - 1) == "boundary")
            boundary = piece.mid(equals + 1);
    }
    // Some senders quote it, as the form-data rules allow.
    if (boundary.size() > 2 && boundary.startsWith('"') && boundary.endsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    return boundary;
}

QString VZMultipartParser::fileNameFromDisposition(const QByteArray& disposition)
{
    // Parameters are name=value or name="quoted value"; a quoted value may hold ";".
    qsizetype i = disposition.indexOf(';');
    while (i >= 0 && i < disposition.size()) {
        ++i;
        while (i < disposition.size() && (disposition.at(i) == ' ' || disposition.at(i) == '\t'))
            ++i;
        const qsizetype equals = disposition.indexOf('=', i);
        if (equals < 0)
            return {};
        const QByteArray name = disposition.mid(i, equals - i).trimmed().toLower();
        QByteArray value;
        qsizetype j = equals + 1;
        if (j < disposition.size() && disposition.at(j) == '"') {
            // Browsers send "\" as written (a Windows path) and a quote as %22.
            for (++j; j < disposition.size() && disposition.at(j) != '"'; ++j)
                value.append(disposition.at(j));
            i = disposition.indexOf(';', j);
        } else {
            const qsizetype end = disposition.indexOf(';', j);
            value = disposition.mid(j, end < 0 ? -1 : end - j).trimmed();
            i = end;
        }
        // filename="" is a file part all the same (an empty file input), not a plain field.
        if (name == "filename")
            return value.isEmpty() ? QStringLiteral("") : QString::fromUtf8(value);
    }
    return {};
}
