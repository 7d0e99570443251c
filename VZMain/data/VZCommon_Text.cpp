// Text, address and date utilities of VZCommon.
#include "data/VZCommon.h"

#include <QDateTime>
#include <QStringDecoder>

#include <unicode/ucnv.h>

#include <memory>

namespace {

// Successful decoders never hand back a null text, so a null result stays reserved for null input
// or failure.
QString nonNull(const QString& s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

// Strict UTF-8: false on any malformed or truncated sequence. Stateless, so a sequence cut off
// at the end counts as an error instead of waiting for more bytes.
bool decodeUtf8(const QByteArray& bytes, QString* out)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return false;
    *out = nonNull(text);
    return true;
}

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};

// Strict GB18030 through ICU (Qt's codecs have none): false on any invalid or truncated bytes.
bool decodeGb18030(const QByteArray& bytes, QString* out)
{
    UErrorCode error = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open("gb18030", &error));
    if (U_FAILURE(error))
        return false;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
    if (U_FAILURE(error))
        return false;
    // Every GB18030 sequence gives at most one UTF-16 unit per byte.
    QString text(bytes.size() + 1, Qt::Uninitialized);
    // The buffer is one unit longer than the input, which leaves room for ICU's terminating zero.
    // The returned length excludes that zero, and truncate drops the unused tail. The STOP
    // callback makes the first invalid byte a failure.
    const int32_t length = ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(text.data()),
        int32_t(text.size()), bytes.constData(), int32_t(bytes.size()), &error);
    if (U_FAILURE(error))
        return false;
    text.truncate(length);
    *out = nonNull(text);
    return true;
}

bool isTrail(uchar b)
{
    return b >= 0x80 && b <= 0xBF;
}

// Length of the valid UTF-8 sequence at data[i], or 0.
int validSequenceLength(const uchar* data, qsizetype i, qsizetype size)
{
    // Control bytes other than TAB, LF and CR, and DEL as well, give 0 and are replaced in
    // VZ_Class_UTF8Data.
    const uchar b = data[i];
    const qsizetype left = size - i;
    if ((b >= 0x20 && b <= 0x7E) || b == 0x09 || b == 0x0A || b == 0x0D)
        return 1;
    // The range starts at C2, so the overlong two-byte leads C0 and C1 are refused.
    if (b >= 0xC2 && b <= 0xDF)
        return left >= 2 && isTrail(data[i + 1]) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        if (left < 3 || !isTrail(data[i + 2]))
            return 0;
        const uchar b1 = data[i + 1];
        // E0 needs a second byte of A0–BF, which refuses overlong forms. ED needs 80–9F, which
        // refuses the surrogate range U+D800–U+DFFF.
        if (b == 0xE0)
            return b1 >= 0xA0 && b1 <= 0xBF ? 3 : 0;
        if (b == 0xED)
            return b1 >= 0x80 && b1 <= 0x9F ? 3 : 0;
        return isTrail(b1) ? 3 : 0;
    }
    // F0 needs a second byte of 90–BF, which refuses overlong four-byte forms. Leads outside the
    // ranges checked here give 0.
    if (b >= 0xF0 && b <= 0xF3) {
        if (left < 4 || !isTrail(data[i + 2]) || !isTrail(data[i + 3]))
            return 0;
        const uchar b1 = data[i + 1];
        if (b == 0xF0)
            return b1 >= 0x90 && b1 <= 0xBF ? 4 : 0;
        return isTrail(b1) ? 4 : 0;
    }
    return 0;
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// One backslash escape of an old-style property-list string; s[i] is the character after the
// backslash. Advances i past the escape.
QChar slashedChar(const QString& s, qsizetype& i)
{
    const QChar c = s.at(i++);
    const char16_t u = c.unicode();
    // Up to three octal digits are read and the value is masked to a byte. For example, "\101"
    // gives 'A' (65), and "\777" gives 511 & 0xFF = 255.
    if (u >= '0' && u <= '7') {
        unsigned num = u - '0';
        for (int n = 0; n < 2 && i < s.size() && s.at(i) >= u'0' && s.at(i) <= u'7'; ++n)
            num = (num << 3) + (s.at(i++).unicode() - '0');
        return QChar(char16_t(num & 0xFF));
    }
    switch (u) {
    // Up to four hex digits are read, stopping at the first non-hex character. For example,
    // "\U41z" gives 'A' and leaves 'z'; no digits at all gives U+0000.
    case 'U': {
        unsigned num = 0;
        for (int n = 0; n < 4 && i < s.size() && hexValue(s.at(i)) >= 0; ++n)
            num = (num << 4) + unsigned(hexValue(s.at(i++)));
        return QChar(char16_t(num));
    }
    case 'a':
        return QChar(u'\a');
    case 'b':
        return QChar(u'\b');
    case 'f':
        return QChar(u'\f');
    case 'n':
        return QChar(u'\n');
    case 'r':
        return QChar(u'\r');
    case 't':
        return QChar(u'\t');
    case 'v':
        return QChar(u'\v');
    // Any other escaped character, a quote or backslash among them, stands for itself.
    default:
        return c;
    }
}

// Only white space and comments may follow the closing quote.
bool onlyTrivia(const QString& s, qsizetype i)
{
    while (i < s.size()) {
        if (s.at(i).isSpace()) {
            ++i;
        } else if (s.mid(i, 2) == QLatin1String("//")) {
            const qsizetype end = s.indexOf(QLatin1Char('\n'), i);
            if (end < 0)
                return true;
            i = end + 1;
        } else if (s.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = s.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0)
                return false;
            i = end + 2;
        } else {
            return false;
        }
    }
    return true;
}

// Parses a document that is one quoted old-style property-list string.
bool parseQuotedPlistString(const QString& s, QString* out)
{
    // The parse fails when the text has no closing quote, when a backslash ends the text, or when
    // anything other than trivia follows the closing quote.
    if (!s.startsWith(QLatin1Char('"')))
        return false;
    QString result;
    qsizetype i = 1;
    while (i < s.size()) {
        const QChar c = s.at(i++);
        if (c == QLatin1Char('"')) {
            if (!onlyTrivia(s, i))
                return false;
            *out = nonNull(result);
            return true;
        }
        if (c == QLatin1Char('\\')) {
            if (i >= s.size())
                return false;
            result.append(slashedChar(s, i));
        } else {
            result.append(c);
        }
    }
    return false; // no closing quote
}

} // namespace

QString VZCommon::VZ_Class_EncodeResponseObject(const QByteArray& responseObject)
{
    // The order of tries is strict UTF-8, then strict GB18030, then byte repair. The last step
    // cannot fail, so only null input gives a null text.
    if (responseObject.isNull())
        return QString();
    QString text;
    if (decodeUtf8(responseObject, &text) || decodeGb18030(responseObject, &text))
        return text;
    return nonNull(QString::fromUtf8(VZ_Class_UTF8Data(responseObject)));
}

QByteArray VZCommon::VZ_Class_UTF8Data(const QByteArray& data)
{
    static const char replacement[] = "\xEF\xBF\xBD";
    QByteArray out;
    // Output is at least as long as the input, since each rejected byte grows to the three bytes
    // of U+FFFD.
    out.reserve(data.size());
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    const qsizetype size = data.size();
    for (qsizetype i = 0; i < size;) {
        const int n = validSequenceLength(bytes, i, size);
        if (n == 0) {
            out.append(replacement, 3);
            ++i;
        } else {
            out.append(data.constData() + i, n);
            i += n;
        }
    }
    return out;
}

QString VZCommon::VZ_Class_CutResponseStr(
    const QString& responseStr, const QString& beginStr, const QString& endStr)
{
    if (responseStr.isNull())
        return QString();
    QString text = responseStr;
    // For example, "a<b>c</b>d" with begin "<b>" and end "</b>" gives "c". The end marker is
    // searched only in what remains after the begin cut.
    if (!beginStr.isEmpty()) {
        const qsizetype at = text.indexOf(beginStr);
        if (at >= 0)
            text = text.mid(at + beginStr.size());
    }
    if (!endStr.isEmpty()) {
        const qsizetype at = text.indexOf(endStr);
        if (at >= 0)
            text = text.left(at);
    }
    return nonNull(text);
}

QString VZCommon::VZ_Class_CutVZ_Class_ResponseData(
    const QByteArray& responseData, const QString& beginStr, const QString& endStr)
{
    QString text;
    if (responseData.isNull() || !decodeUtf8(responseData, &text))
        return QString();
    return VZ_Class_CutResponseStr(text, beginStr, endStr);
}

QString VZCommon::VZ_Class_UrlStr(const QString& urlStr, const QString& prefixVZ_Class_UrlStr)
{
    // A missing address stays missing rather than becoming the bare prefix.
    if (urlStr.isNull() || prefixVZ_Class_UrlStr.isNull() || urlStr.startsWith(QLatin1String("http")))
        return urlStr;
    const QString joined = prefixVZ_Class_UrlStr + urlStr;
    const qsizetype scheme = joined.indexOf(QLatin1String("://"));
    // Without "://" the whole joined text is folded.
    const qsizetype headLength = scheme < 0 ? 0 : scheme + 3;
    QString rest = joined.mid(headLength);
    rest.replace(QLatin1String("//"), QLatin1String("/"));
    return nonNull(joined.left(headLength) + rest);
}

QMap<QString, QString> VZCommon::VZ_Class_SetRequestHeader(
    const QMap<QString, QString>& header, const QString& refererStr)
{
    static const QString referer = QStringLiteral("Referer");
    QMap<QString, QString> copy = header;
    const auto it = header.constFind(referer);
    // Referer is filled only when the key is present with an empty value and the address is
    // non-empty. An absent key stays absent.
    if (!refererStr.isEmpty() && it != header.constEnd() && it.value().isEmpty())
        copy.insert(referer, refererStr);
    return copy;
}

QString VZCommon::VZ_Class_ConfigTimeyyMMddHHmm(qint64 seconds)
{
    // The seconds are shown in local time.
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString VZCommon::VZ_Class_ConfigTimeyyMMdd()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

QString VZCommon::VZ_Class_GetTimeInt()
{
    // Milliseconds are divided by 1000 and rounded by "%.0f" to the nearest second, so 1999 ms
    // gives "2".
    return QString::asprintf("%.0f", double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
}

QString VZCommon::filterStr(const QString& name)
{
    static const QString marks[] = { QStringLiteral("（"), QStringLiteral("["), QStringLiteral("【"),
        QStringLiteral("("), QStringLiteral("/"), QStringLiteral("|") };
    // The cut falls at the earliest of all the marks. For example, "Name(2)/x" gives "Name". A
    // name that begins with a mark gives empty text.
    qsizetype cut = name.size();
    for (const QString& mark : marks) {
        const qsizetype at = name.indexOf(mark);
        if (at >= 0 && at < cut)
            cut = at;
    }
    return nonNull(name.left(cut));
}

bool VZCommon::isFilterChapterName(const QString& name)
{
    // Only the first phrase is compared in lower case, so "下载APP" matches as well. A name holding
    // any phrase gives false.
    return !(name.toLower().contains(QStringLiteral("下载app")) || name.contains(QStringLiteral("更多章节"))
        || name.contains(QStringLiteral("下拉式阅读")) || name.contains(QStringLiteral("直达页面底部")));
}

QString VZCommon::replaceUnicode(const QString& text)
{
    if (text.isNull())
        return QString();
    QString escaped = text;
    escaped.replace(QLatin1String("\\u"), QLatin1String("\\U"));
    escaped.replace(QLatin1String("\""), QLatin1String("\\\""));
    QString decoded;
    if (!parseQuotedPlistString(QLatin1Char('"') + escaped + QLatin1Char('"'), &decoded))
        return QString();
    // The four characters of "\r\n" survive decoding only where the input doubled its backslashes
    // ("\\r\\n"). Here they become one line feed.
    decoded.replace(QLatin1String("\\r\\n"), QLatin1String("\n"));
    return decoded;
}
