#pragma once

#include <QString>

// HTML fragments to plain text, and character-reference decoding. Null in, null out.
class VZHTMLText {
public:
    // Tags dropped (closing block tags become one space), white space collapsed to single
    // spaces, none at the start, comments and scripts removed, character references decoded.
    static QString stringByConvertingHTMLToPlainText(const QString& html);
    // The same, except that line feeds are kept as they are (novel text).
    static QString VZStringByHTMLToPslainTextNoReplaceHuanhang(const QString& html);
    // Named references of HTML 4 and decimal / hexadecimal numeric references, each decoded once;
    // anything else, including a reference without its ";", stays as written.
    static QString stringByDecodingHTMLEntities(const QString& text);
};
