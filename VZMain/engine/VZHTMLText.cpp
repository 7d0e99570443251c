/*
 * Turns HTML fragments into plain text in one forward scan, and decodes character references.
 * convert returns text that already looks plain untouched. Otherwise it copies runs of ordinary
 * characters, skips tags, comments and script bodies, and replaces white space runs with one
 * space. It then passes the result to stringByDecodingHTMLEntities. That function decodes numeric
 * references itself and looks named references up in libxml2's HTML entity table.
 */
#include "engine/VZHTMLText.h"

#include <libxml/HTMLparser.h>

#include <algorithm>

namespace {

bool isWhiteSpace(QChar c, bool keepLineFeeds)
{
    switch (c.unicode()) {
    case ' ':
    case '\t':
    case '\r':
    case 0x0085:
    case 0x000C:
    case 0x2028:
    case 0x2029:
        return true;
    case '\n':
        // A line feed counts as white space only when line feeds are not kept. In the keeping mode
        // each "\n" is copied like an ordinary character.
        return !keepLineFeeds;
    default:
        return false;
    }
}

bool isTagLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool isInlineTag(QStringView name)
{
    // Closing tags with these names add no space, so "<b>x</b>y" gives "xy", while "<p>x</p>y"
    // gives "x y".
    static const char* const kInline[]
        = { "a", "b", "i", "q", "span", "em", "strong", "cite", "abbr", "acronym", "label" };
    for (const char* tag : kInline) {
        if (name.compare(QLatin1String(tag), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Position just past the next occurrence of marker at or after from, or the end of the text.
qsizetype skipPast(const QString& text, qsizetype from, QLatin1String marker)
{
    const qsizetype at = text.indexOf(marker, from);
    return at < 0 ? text.size() : at + marker.size();
}

// True when conversion would give the text back unchanged: no tag, no reference, and only
// single spaces between words. Most rule values (addresses, names) are such texts.
bool isAlreadyPlain(const QString& text, bool keepLineFeeds)
{
    const QChar* s = text.constData();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = s[i];
        if (c == u'<' || c == u'&')
            return false;
        if (isWhiteSpace(c, keepLineFeeds)) {
            // Any white space other than a single space between two non-space characters sends the
            // text through full conversion. "a b" is plain, but " a", "a  b" and "a\tb" are not.
            if (c != u' ' || i == 0 || i + 1 == n || s[i + 1] == u' ')
                return false;
        }
    }
    return true;
}

QString convert(const QString& html, bool keepLineFeeds)
{
    if (html.isNull())
        return QString();
    // The fast path returns the input string itself.
    if (isAlreadyPlain(html, keepLineFeeds))
        return html;
    const qsizetype n = html.size();
    const QChar* s = html.constData();
    QString result;
    result.reserve(n);
    qsizetype i = 0;
    while (i < n) {
        const qsizetype runStart = i;
        while (i < n && s[i] != u'<' && !isWhiteSpace(s[i], keepLineFeeds))
            ++i;
        if (i > runStart)
            result.append(s + runStart, i - runStart);
        if (i >= n)
            break;
        if (s[i] == u'<') {
            ++i;
            const QStringView rest = QStringView(html).mid(i);
            if (rest.startsWith(u"!--")) {
                // Comments and script elements are skipped up to their closing marker. One without
                // a closing marker takes the rest of the text with it.
                i = skipPast(html, i + 3, QLatin1String("-->"));
            } else if (rest.startsWith(u"script")) {
                i = skipPast(html, i + 6, QLatin1String("</script>"));
            } else if (rest.startsWith(u'/')) {
                ++i;
                const qsizetype nameStart = i;
                while (i < n && isTagLetter(s[i]))
                    ++i;
                // The space goes only between content: not at the start, and not when the tag name
                // runs to the end of the text.
                if (!isInlineTag(QStringView(s + nameStart, i - nameStart)) && !result.isEmpty() && i < n)
                    result.append(u' ');
                i = skipPast(html, i, QLatin1String(">"));
            } else {
                // Opening and self-closing tags are dropped with nothing in their place, so
                // "x<br>y" gives "xy".
                i = skipPast(html, i, QLatin1String(">"));
            }
        } else {
            while (i < n && isWhiteSpace(s[i], keepLineFeeds))
                ++i;
            // A white space run at the very start or the very end adds nothing, so " a b " becomes
            // "a b".
            if (!result.isEmpty() && i < n)
                result.append(u' ');
        }
    }
    // Decoding comes after tag removal, so "&lt;b&gt;" ends up as the literal text "<b>" and not
    // as a tag.
    return VZHTMLText::stringByDecodingHTMLEntities(result);
}

bool appendCodePoint(QString& out, qint64 code)
{
    // Rejects zero, values above 0x10FFFF and surrogates, so "&#0;" and "&#xD800;" stay as
    // written.
    if (code <= 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return false;
    const char32_t c = char32_t(code);
    out.append(QString::fromUcs4(&c, 1));
    return true;
}

// Decodes the reference whose name (between "&" and ";") is given; false when it is none.
bool appendReference(QString& out, QStringView name)
{
    if (name.isEmpty())
        return false;
    if (name.front() == u'#') {
        QStringView digits = name.mid(1);
        int base = 10;
        if (!digits.isEmpty() && (digits.front() == u'x' || digits.front() == u'X')) {
            base = 16;
            digits = digits.mid(1);
        }
        if (digits.isEmpty())
            return false;
        // Leading zeros are stripped before the 8-digit bound, so "&#00000065;" decodes to "A".
        // Nine significant digits are refused before any arithmetic is done.
        while (digits.size() > 1 && digits.front() == u'0')
            digits = digits.mid(1);
        if (digits.size() > 8)
            return false;
        qint64 code = 0;
        for (QChar c : digits) {
            // isDigit also accepts digits from other scripts, so only ASCII '0' to '9' are allowed
            // here.
            const int d = c.isDigit() && c.unicode() < 128               ? c.unicode() - '0'
                : base == 16 && c.unicode() >= 'a' && c.unicode() <= 'f' ? c.unicode() - 'a' + 10
                : base == 16 && c.unicode() >= 'A' && c.unicode() <= 'F' ? c.unicode() - 'A' + 10
                                                                         : -1;
            if (d < 0)
                return false;
            code = code * base + d;
        }
        return appendCodePoint(out, code);
    }
    for (QChar c : name) {
        // Only ASCII letters and digits go to the lookup, so the name can be turned into the
        // Latin-1 key without loss.
        if (c.unicode() >= 128 || !c.isLetterOrNumber())
            return false;
    }
    const QByteArray latin = name.toLatin1();
    const htmlEntityDesc* entity = htmlEntityLookup(reinterpret_cast<const xmlChar*>(latin.constData()));
    return entity && appendCodePoint(out, entity->value);
}

} // namespace

QString VZHTMLText::stringByConvertingHTMLToPlainText(const QString& html)
{
    return convert(html, false);
}

QString VZHTMLText::VZStringByHTMLToPslainTextNoReplaceHuanhang(const QString& html)
{
    return convert(html, true);
}

QString VZHTMLText::stringByDecodingHTMLEntities(const QString& text)
{
    qsizetype amp = text.indexOf(u'&');
    if (amp < 0)
        return text;
    // Names of HTML 4 have at most 8 letters; numeric references may carry leading zeros.
    constexpr qsizetype kLongestName = 32;
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    while (amp >= 0) {
        // Only as far as the longest reference reaches: a search to the end of the text for
        // every "&" would make a page of ampersands quadratic.
        const qsizetype reach = std::min(text.size(), amp + 2 + kLongestName);
        // For "&amp;" the '&' is at 0 and the ';' at 4, which gives the name "amp". The search
        // stops at amp + 33, the furthest a 32-character name's ';' can be.
        const qsizetype semicolon = QStringView(text).first(reach).indexOf(u';', amp + 1);
        qsizetype next = amp + 1;
        // "&;" and names longer than 32 characters are copied as written.
        if (semicolon > amp + 1 && semicolon - amp - 1 <= kLongestName) {
            out.append(QStringView(text).mid(copied, amp - copied));
            const qsizetype before = out.size();
            if (appendReference(out, QStringView(text).mid(amp + 1, semicolon - amp - 1))) {
                copied = semicolon + 1;
                next = semicolon + 1;
            } else {
                // On failure, copied moves back to the '&' and the search resumes one past it. In
                // "&&amp;" the first '&' is kept and the second reference is decoded, which gives
                // "&&".
                out.truncate(before);
                copied = amp;
            }
        }
        amp = text.indexOf(u'&', next);
    }
    out.append(QStringView(text).mid(copied));
    return out;
}
