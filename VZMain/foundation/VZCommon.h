#pragma once

#include <QByteArray>
#include <QMap>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUrl>

// The shared helper: text, address and date utilities used by the engine, the readers and the
// screens. All are stateless and safe on any thread, except appFrame and VZ_Class_judgeIsiPhoneX,
// which look at the window and belong to the main thread.
class VZCommon {
public:
    static VZCommon* DefaultVZCommon();

    // --- answers and markers ---

    // UTF-8, else GB18030, else the repaired bytes as UTF-8. Null bytes give a null text.
    static QString VZ_Class_EncodeResponseObject(const QByteArray& responseObject);
    // Copies valid UTF-8 sequences and printable ASCII (plus TAB, LF, CR); every other byte
    // becomes U+FFFD.
    static QByteArray VZ_Class_UTF8Data(const QByteArray& data);
    // Keeps what follows the first begin marker, then what precedes the first end marker after
    // it. A null, empty or absent marker leaves its side uncut; a null text gives null.
    static QString VZ_Class_CutResponseStr(
        const QString& responseStr, const QString& beginStr, const QString& endStr);
    // The same on bytes read as UTF-8; null when they are not valid UTF-8.
    static QString VZ_Class_CutVZ_Class_ResponseData(
        const QByteArray& responseData, const QString& beginStr, const QString& endStr);

    // --- addresses and headers ---

    // Prefixes an address that does not start with "http" and folds "//" after the scheme.
    static QString VZ_Class_UrlStr(const QString& urlStr, const QString& prefixVZ_Class_UrlStr);
    // A copy of the headers whose empty "Referer" entry is filled with the address.
    static QMap<QString, QString> VZ_Class_SetRequestHeader(
        const QMap<QString, QString>& header, const QString& refererStr);

    // --- dates ---

    static QString VZ_Class_ConfigTimeyyMMddHHmm(qint64 seconds); // local "yyyy-MM-dd HH:mm"
    static QString VZ_Class_ConfigTimeyyMMdd(); // today, "yyyy-MM-dd"
    static QString VZ_Class_GetTimeInt(); // now, whole seconds since 1970

    // --- names ---

    // The title up to its first bracket or separator; used to match a title across sources.
    static QString filterStr(const QString& name);
    // False for the advertising "chapters" sites put in their chapter lists.
    static bool isFilterChapterName(const QString& name);
    // Decodes "\uXXXX" and the other backslash escapes; null when the text cannot be decoded.
    static QString replaceUnicode(const QString& text);

    // --- files, images, screen ---

    // Pixel size of the image at a local path, file: or http(s) address, with width and height
    // swapped for transposed orientations; (0, 0) when it cannot be read. Blocks on a network
    // address: call it off the main thread.
    static QSizeF getImageSizeWithURL(const QString& url);
    static QSizeF getImageSizeWithURL(const QUrl& url);
    static qint64 VZ_Class_FileSizeAtPath(const QString& path);
    // Text frame of the paged novel reader for the current screen bounds.
    static QRectF appFrame();
    static QRectF appFrame(const QSizeF& screenBounds, bool notched, bool phone);
    static bool VZ_Class_judgeIsiPhoneX();

private:
    VZCommon() = default;
};
