#pragma once

#include "records/VZConfig.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QString>
#include <optional>

// Setting that holds the source-file password; absent or empty means the shared default.
inline constexpr char VZSourceFilePasswordKey[] = "KestrelleSourceFilePassword";

// Source files. Outermost first: UTF-8 text holding Base64; AES-256-CBC cipher text (zero IV,
// PKCS#7 padding, key = SHA-256 of the password's UTF-8 bytes); a UTF-8 JSON object. Every
// failure comes back as a null result with a reason; the reason never holds the password.
class VZSourceFile {
public:
    // The password in force. Never log it.
    static QString password();

    // Base64 as source files need it: characters outside the alphabet (line breaks included)
    // are skipped and decoding stops at the first "=".
    static QByteArray decodeBase64(QByteArrayView text);

    // The file text (Base64 without line breaks) of plain bytes, and back. A null password
    // means password().
    static QByteArray encipher(const QByteArray& plain, const QString& password = QString());
    static std::optional<QByteArray> decipher(
        QByteArrayView fileText, QString* error = nullptr, const QString& password = QString());

    // Any JSON object as an enciphered file text and back (the built-in set uses this too).
    static QByteArray encodeObject(const QJsonObject& object, const QString& password = QString());
    static std::optional<QJsonObject> decodeObject(
        QByteArrayView fileText, QString* error = nullptr, const QString& password = QString());

    // What a source weighs in a collection: its JSON values and the bytes of its JSON text.
    struct Weight {
        qsizetype values = 0;
        qsizetype bytes = 0;
        // Refused as a source holding more than the limits let in (not as a file of another
        // kind), and then its name when the text holds one.
        bool pastLimits = false;
        QString name;
    };
    // What one source may hold.
    struct Limits {
        qint64 fileSize; // larger files are refused before they are read
        qsizetype bytes; // of its JSON text, deciphered
        qsizetype values; // JSON values in all
        qsizetype listEntries; // key paths, filters
        qsizetype categories; // the category list's entries
        qsizetype mapEntries; // headers, parameters, replacements
        qsizetype textLength; // characters of one text or key
        qsizetype nameLength; // characters of its name or of a category's, as nameLength counts
    };
    // What an import or an editor save lets in (the constants below).
    static const Limits Incoming;
    // What is read back from the source folders: wider, so that a source an earlier version let
    // in and read stays read, and still bounded by what reading it costs.
    static const Limits Installed;

    // One source from a file's text or from a file; null when it cannot be read or holds more
    // than limits let in. A source read from a file remembers its path (sourceFilePath).
    // weight, when given, gets what the source weighs once deciphered (also when refused).
    static VZConfigPtr readData(QByteArrayView fileText, QString* error = nullptr, Weight* weight = nullptr,
        const Limits& limits = Incoming);
    static VZConfigPtr read(const QString& path, QString* error = nullptr, Weight* weight = nullptr,
        const Limits& limits = Incoming);
    // Why a source's JSON text, or a record about to be saved, would be refused by readData; empty
    // when it reads. object, when given, gets the parsed source when it reads.
    static QString refusal(const QByteArray& json, Weight* weight = nullptr, QJsonObject* object = nullptr,
        const Limits& limits = Incoming);
    static QString refusal(const VZConfig& config);
    // Whether the file starts as a source file does (its first blocks decipher to the start of a
    // JSON object), read no further: tells a source too large to be read from a file of another
    // kind. name, when given, gets the source's name when its start holds it.
    static bool looksLikeSource(const QString& path, QString* name = nullptr);
    // The source's name as its JSON text holds it at the top, found without parsing the text (for
    // naming a source that is not read); empty when it holds none.
    static QString nameIn(QByteArrayView json);

    // Writes the source to path, aside first and then renamed over it.
    static QByteArray encode(const VZConfig& config);
    static bool write(const VZConfig& config, const QString& path, QString* error = nullptr);
    // "<source name>.json" for a name that is a safe file name of at most 80 characters; any
    // other name is made safe, cut, and followed by "-" and 8 hex digits of its digest, so that
    // different names never share a file.
    static QString fileNameFor(const QString& sourceName);
    // Writes fileNameFor(name) into folder; returns the path written, or an empty text.
    static QString writeNamed(const VZConfig& config, const QString& folder, QString* error = nullptr);

    // The name a save killed before its rename leaves beside the file ("<name>.json.XXXXXX"):
    // never read as a source.
    static bool isTemporaryName(const QString& fileName);
    // Removes the regular files of folder and its sub-folders that bear such a name.
    static void removeTemporaryFiles(const QString& folder);

    // Larger files are not enciphered sets (the built-in set holds many sources).
    static constexpr qint64 MaximumFileSize = 16 * 1024 * 1024;
    // What one source may hold when it comes in, far above any real one (a few hundred
    // categories, a dozen headers, rules of a few kilobytes).
    static constexpr qsizetype MaximumBytes = 1024 * 1024; // of its JSON text, deciphered
    static constexpr qsizetype MaximumValues = 200'000; // JSON values in all
    static constexpr qsizetype MaximumListEntries = 5'000; // categories, key paths, filters
    static constexpr qsizetype MaximumMapEntries = 500; // headers, parameters, replacements
    static constexpr qsizetype MaximumTextLength = 512 * 1024; // characters of one text or key
    // Larger files cannot hold a source within MaximumBytes (Base64 with line breaks): they are
    // refused before they are read.
    static constexpr qint64 MaximumSourceFileSize = MaximumBytes * 3 / 2 + 64 * 1024;
    // Names are shown whole in lists and choosers (a source's, a category's): far tighter than
    // other texts. Counted in characters as the user sees them.
    static constexpr qsizetype MaximumNameLength = 200;
    static qsizetype nameLength(const QString& name);
    // A name as shown: without the controls that change the direction of the text around it.
    static QString shownName(const QString& name);
};
