#include "data/VZSourceFile.h"

#include "data/VZRegularFile.h"
#include "data/VZSafePath.h"
#include "store/KSUserDefaults.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>

#include <openssl/evp.h>

#include <array>
#include <memory>

namespace {

const QString DefaultPassword = QStringLiteral("plume_tarn_vx");
constexpr int BlockSize = 16;

bool fail(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

bool isUtf8(QByteArrayView bytes)
{
    // Source files are Base64, plain ASCII: that is told in one pass the compiler vectorises,
    // where the full check of a file of megabytes took milliseconds.
    uchar seen = 0;
    for (const char c : bytes)
        seen |= uchar(c);
    return seen < 0x80 || bytes.isValidUtf8();
}

QByteArray keyFor(const QString& password)
{
    const QString effective = password.isNull() ? VZSourceFile::password() : password;
    return QCryptographicHash::hash(effective.toUtf8(), QCryptographicHash::Sha256);
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// AES-256-CBC with a zero IV and PKCS#7 padding; nothing when the data does not decipher.
std::optional<QByteArray> runCipher(QByteArrayView input, const QByteArray& key, bool encrypt)
{
    CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    const unsigned char iv[BlockSize] = {};
    if (!context
        || EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr,
               reinterpret_cast<const unsigned char*>(key.constData()), iv, encrypt ? 1 : 0)
            != 1)
        return std::nullopt;
    QByteArray output(input.size() + BlockSize, Qt::Uninitialized);
    int written = 0;
    int finalWritten = 0;
    if (EVP_CipherUpdate(context.get(), reinterpret_cast<unsigned char*>(output.data()), &written,
            reinterpret_cast<const unsigned char*>(input.data()), int(input.size()))
            != 1
        || EVP_CipherFinal_ex(
               context.get(), reinterpret_cast<unsigned char*>(output.data()) + written, &finalWritten)
            != 1)
        return std::nullopt;
    output.truncate(written + finalWritten);
    return output;
}

// The first blocks of a cipher text, deciphered without looking for the padding at its end.
std::optional<QByteArray> decipherStart(QByteArrayView cipher, const QByteArray& key)
{
    CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    const unsigned char iv[BlockSize] = {};
    if (!context
        || EVP_DecryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr,
               reinterpret_cast<const unsigned char*>(key.constData()), iv)
            != 1
        || EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1)
        return std::nullopt;
    QByteArray output(cipher.size() + BlockSize, Qt::Uninitialized);
    int written = 0;
    if (EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(output.data()), &written,
            reinterpret_cast<const unsigned char*>(cipher.data()), int(cipher.size()))
        != 1)
        return std::nullopt;
    output.truncate(written);
    return output;
}

// The end of the JSON string that starts at from (its opening quote), just past its closing one;
// -1 when it is not closed.
qsizetype stringEnd(QByteArrayView json, qsizetype from)
{
    for (qsizetype i = from + 1; i < json.size(); ++i) {
        if (json[i] == '\\')
            ++i;
        else if (json[i] == '"')
            return i + 1;
    }
    return -1;
}

qsizetype skipBlanks(QByteArrayView json, qsizetype i)
{
    while (i < json.size() && (json[i] == ' ' || json[i] == '\n' || json[i] == '\r' || json[i] == '\t'))
        ++i;
    return i;
}

// The value of each byte in the Base64 alphabet, -1 outside it; a table, as a file of megabytes
// goes through it character by character.
constexpr std::array<qint8, 256> base64Values()
{
    std::array<qint8, 256> values {};
    for (int c = 0; c < 256; ++c) {
        if (c >= 'A' && c <= 'Z')
            values[c] = qint8(c - 'A');
        else if (c >= 'a' && c <= 'z')
            values[c] = qint8(c - 'a' + 26);
        else if (c >= '0' && c <= '9')
            values[c] = qint8(c - '0' + 52);
        else if (c == '+')
            values[c] = 62;
        else if (c == '/')
            values[c] = 63;
        else
            values[c] = -1;
    }
    return values;
}

int base64Value(char c)
{
    static constexpr std::array<qint8, 256> values = base64Values();
    return values[uchar(c)];
}

std::optional<QJsonObject> parseObject(const QByteArray& plain, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(plain, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        fail(error, QStringLiteral("not a JSON object"));
        return std::nullopt;
    }
    return document.object();
}

// The number of values in a JSON text, counted without parsing it, so that a source of a
// million entries is refused before the parser builds a tree of them.
qsizetype jsonValueCount(QByteArrayView json)
{
    qsizetype count = 1;
    bool inString = false;
    bool escaped = false;
    for (const char c : json) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == ',' || c == '[' || c == '{')
            ++count;
    }
    return count;
}

// Why value (under key) holds more than a source may, or an empty text. listEntries is what value
// may hold when it is a list.
QString pastLimits(
    const QString& key, const QJsonValue& value, const VZSourceFile::Limits& limits, qsizetype listEntries)
{
    const auto tooMany = [&key](qsizetype count, qsizetype limit) {
        return QStringLiteral("\"%1\" holds %2 entries, more than the %3 a source may hold")
            .arg(key)
            .arg(count)
            .arg(limit);
    };
    if (value.isString()) {
        if (value.toString().size() > limits.textLength)
            return QStringLiteral("\"%1\" is longer than the %2 characters a source text may hold")
                .arg(key)
                .arg(limits.textLength);
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        if (array.size() > listEntries)
            return tooMany(array.size(), listEntries);
        for (const QJsonValue& element : array) {
            const QString reason = pastLimits(key, element, limits, limits.listEntries);
            if (!reason.isEmpty())
                return reason;
        }
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        if (object.size() > limits.mapEntries)
            return tooMany(object.size(), limits.mapEntries);
        // The category list has a limit of its own: what it costs is counted by its values.
        const bool categoryColumn = key == QLatin1String("vzclass_Column");
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            const bool categories = categoryColumn && it.key() == QLatin1String("vzurl_Arr");
            const QString reason = it.key().size() > limits.textLength
                ? QStringLiteral("a key of \"%1\" is too long").arg(key)
                : pastLimits(
                    it.key(), it.value(), limits, categories ? limits.categories : limits.listEntries);
            if (!reason.isEmpty())
                return reason;
        }
    }
    return QString();
}

// Why the source's name or one of its category names is longer than a name may be, or an empty
// text.
QString namePastLimit(const QJsonObject& source, const VZSourceFile::Limits& limits)
{
    const auto tooLong = [&limits](const QString& what, const QString& name) {
        const qsizetype length = VZSourceFile::nameLength(name);
        return length <= limits.nameLength
            ? QString()
            : QStringLiteral("%1 holds %2 characters, more than the %3 a name may hold")
                  .arg(what)
                  .arg(length)
                  .arg(limits.nameLength);
    };
    QString reason = tooLong(
        QStringLiteral("the source's name"), source.value(QLatin1String("vzconfigName")).toString());
    const QJsonArray categories = source.value(QLatin1String("vzclass_Column"))
                                      .toObject()
                                      .value(QLatin1String("vzurl_Arr"))
                                      .toArray();
    for (qsizetype i = 0; reason.isEmpty() && i < categories.size(); ++i)
        reason = tooLong(QStringLiteral("the name of category %1").arg(i + 1),
            categories.at(i).toObject().value(QLatin1String("vzname_Str")).toString());
    return reason;
}

} // namespace

const VZSourceFile::Limits VZSourceFile::Incoming { MaximumSourceFileSize, MaximumBytes, MaximumValues,
    MaximumListEntries, MaximumListEntries, MaximumMapEntries, MaximumTextLength, MaximumNameLength };
// Earlier versions read files of up to a built-in set's size, texts of a mebi-character and
// categories without number, with names of any length; names past a few thousand characters are
// still kept out of the lists, which would take their time laying them out. Categories are held
// by the values alone: each is at least one, and the values are what reading costs in memory.
const VZSourceFile::Limits VZSourceFile::Installed { MaximumFileSize, MaximumFileSize * 3 / 4, MaximumValues,
    MaximumListEntries, MaximumValues, MaximumMapEntries, 1024 * 1024, 4 * 1024 };

QString VZSourceFile::password()
{
    const QString stored = KSUserDefaults::standard().stringForKey(QLatin1String(VZSourceFilePasswordKey));
    return stored.isEmpty() ? DefaultPassword : stored;
}

QByteArray VZSourceFile::decodeBase64(QByteArrayView text)
{
    // Written in place: appending byte by byte took most of the time of reading a large file.
    QByteArray out(text.size() * 3 / 4 + 3, Qt::Uninitialized);
    char* to = out.data();
    quint32 bits = 0;
    int count = 0;
    for (const char c : text) {
        if (c == '=')
            break;
        const int value = base64Value(c);
        if (value < 0)
            continue;
        bits = (bits << 6) | quint32(value);
        if (++count == 4) {
            *to++ = char(bits >> 16);
            *to++ = char(bits >> 8);
            *to++ = char(bits);
            bits = 0;
            count = 0;
        }
    }
    // A trailing group of two or three characters holds one or two bytes; a lone one holds none.
    if (count == 2) {
        *to++ = char(bits >> 4);
    } else if (count == 3) {
        *to++ = char(bits >> 10);
        *to++ = char(bits >> 2);
    }
    out.truncate(to - out.constData());
    return out;
}

QByteArray VZSourceFile::encipher(const QByteArray& plain, const QString& password)
{
    const auto cipher = runCipher(plain, keyFor(password), true);
    return cipher ? cipher->toBase64() : QByteArray();
}

std::optional<QByteArray> VZSourceFile::decipher(
    QByteArrayView fileText, QString* error, const QString& password)
{
    if (!isUtf8(fileText)) {
        fail(error, QStringLiteral("not UTF-8 text"));
        return std::nullopt;
    }
    const QByteArray cipher = decodeBase64(fileText);
    if (cipher.isEmpty() || cipher.size() % BlockSize != 0) {
        fail(error, QStringLiteral("no cipher text"));
        return std::nullopt;
    }
    auto plain = runCipher(cipher, keyFor(password), false);
    if (!plain) {
        fail(error, QStringLiteral("does not decipher (another password or damaged data)"));
        return std::nullopt;
    }
    if (plain->isEmpty() || !isUtf8(*plain)) {
        fail(error, QStringLiteral("deciphered to no UTF-8 text"));
        return std::nullopt;
    }
    return plain;
}

QByteArray VZSourceFile::encodeObject(const QJsonObject& object, const QString& password)
{
    return encipher(QJsonDocument(object).toJson(QJsonDocument::Compact), password);
}

std::optional<QJsonObject> VZSourceFile::decodeObject(
    QByteArrayView fileText, QString* error, const QString& password)
{
    const auto plain = decipher(fileText, error, password);
    if (!plain)
        return std::nullopt;
    return parseObject(*plain, error);
}

QString VZSourceFile::refusal(
    const QByteArray& json, Weight* weight, QJsonObject* object, const Limits& limits)
{
    // Both counted before parsing, so that a source past them never builds a tree.
    Weight counted;
    counted.values = jsonValueCount(json);
    counted.bytes = json.size();
    const auto past = [&](const QString& reason) {
        counted.pastLimits = true;
        counted.name = nameIn(json);
        if (weight)
            *weight = counted;
        return reason;
    };
    if (weight)
        *weight = counted;
    if (counted.bytes > limits.bytes)
        return past(QStringLiteral("the source holds %1 bytes of rules, more than the %2 a source may hold")
                        .arg(counted.bytes)
                        .arg(limits.bytes));
    if (counted.values > limits.values)
        return past(QStringLiteral("the source holds %1 values, more than the %2 a source may hold")
                        .arg(counted.values)
                        .arg(limits.values));
    QString error;
    const auto parsed = parseObject(json, &error);
    if (!parsed)
        return error;
    QString reason = pastLimits(QStringLiteral("source"), *parsed, limits, limits.listEntries);
    if (reason.isEmpty())
        reason = namePastLimit(*parsed, limits);
    if (!reason.isEmpty())
        return past(reason);
    if (object)
        *object = *parsed;
    return reason;
}

QString VZSourceFile::refusal(const VZConfig& config)
{
    return refusal(QJsonDocument(VZConfigToJson(config)).toJson(QJsonDocument::Compact));
}

VZConfigPtr VZSourceFile::readData(
    QByteArrayView fileText, QString* error, Weight* weight, const Limits& limits)
{
    const auto plain = decipher(fileText, error);
    if (!plain)
        return nullptr;
    QJsonObject object;
    const QString reason = refusal(*plain, weight, &object, limits);
    if (!reason.isEmpty()) {
        fail(error, reason);
        return nullptr;
    }
    return VZConfigFromJson(object);
}

VZConfigPtr VZSourceFile::read(const QString& path, QString* error, Weight* weight, const Limits& limits)
{
    const std::optional<QByteArray> bytes = VZReadRegularFile(path, limits.fileSize, error);
    if (!bytes) {
        const qint64 size = QFileInfo(path).size();
        QString name;
        if (size > limits.fileSize && looksLikeSource(path, &name)) {
            fail(error,
                QStringLiteral("the source file holds %1 bytes, more than the %2 a source file may hold")
                    .arg(size)
                    .arg(limits.fileSize));
            if (weight) {
                weight->pastLimits = true;
                weight->name = name;
            }
        }
        return nullptr;
    }
    VZConfigPtr config = readData(*bytes, error, weight, limits);
    if (config)
        config->sourceFilePath = path;
    return config;
}

bool VZSourceFile::looksLikeSource(const QString& path, QString* name)
{
    QFile file;
    if (!VZOpenRegularFile(path, file))
        return false;
    // CBC deciphers a start on its own: enough to see "{" behind leading blanks, and the name
    // where the record puts it, near the top.
    QByteArray cipher = decodeBase64(file.read(64 * 1024));
    cipher.truncate(cipher.size() - cipher.size() % BlockSize);
    if (cipher.size() < 2 * BlockSize)
        return false;
    const auto start = decipherStart(cipher, keyFor(QString()));
    if (!start)
        return false;
    const qsizetype first = skipBlanks(*start, 0);
    if (first >= start->size() || start->at(first) != '{')
        return false;
    if (name)
        *name = nameIn(*start);
    return true;
}

QString VZSourceFile::nameIn(QByteArrayView json)
{
    static constexpr QByteArrayView key = "\"vzconfigName\"";
    int depth = 0;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == '"') {
            const qsizetype end = stringEnd(json, i);
            if (end < 0)
                return QString();
            // At the top a string followed by ":" is a key; only there does the name stand.
            const qsizetype colon = skipBlanks(json, end);
            if (depth == 1 && json.sliced(i, end - i) == key && colon < json.size() && json[colon] == ':') {
                const qsizetype value = skipBlanks(json, colon + 1);
                const qsizetype valueEnd
                    = value < json.size() && json[value] == '"' ? stringEnd(json, value) : -1;
                if (valueEnd < 0)
                    return QString();
                const QJsonArray parsed
                    = QJsonDocument::fromJson("[" + json.sliced(value, valueEnd - value).toByteArray() + "]")
                          .array();
                return parsed.at(0).toString();
            }
            i = end - 1;
        }
    }
    return QString();
}

qsizetype VZSourceFile::nameLength(const QString& name)
{
    // Characters, not UTF-16 units: an emoji or a rare Han character counts once.
    qsizetype length = 0;
    for (const QChar c : name)
        length += c.isLowSurrogate() ? 0 : 1;
    return length;
}

QString VZSourceFile::shownName(const QString& name)
{
    // Embeddings, overrides and isolates (U+202A-U+202E, U+2066-U+2069), the marks LRM, RLM and
    // ALM: one of them in a name turns the title or row it is shown in around.
    QString shown = name;
    shown.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0x200E || u == 0x200F
            || u == 0x061C;
    });
    return shown;
}

QByteArray VZSourceFile::encode(const VZConfig& config)
{
    return encodeObject(VZConfigToJson(config));
}

bool VZSourceFile::write(const VZConfig& config, const QString& path, QString* error)
{
    const QByteArray text = encode(config);
    if (text.isEmpty())
        return fail(error, QStringLiteral("cannot encipher"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, QStringLiteral("cannot write: %1").arg(file.errorString()));
    if (file.write(text) != text.size() || !file.commit())
        return fail(error, QStringLiteral("cannot write: %1").arg(file.errorString()));
    return true;
}

bool VZSourceFile::isTemporaryName(const QString& fileName)
{
    // QSaveFile writes "<final name>.XXXXXX" and renames it over the final name on commit.
    static const QRegularExpression temporary(QStringLiteral("\\.json\\.[A-Za-z0-9]{6}$"));
    return temporary.match(fileName).hasMatch();
}

void VZSourceFile::removeTemporaryFiles(const QString& folder)
{
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isFile() && !info.isSymLink() && isTemporaryName(info.fileName())
            && VZPathIsInside(path, folder))
            QFile::remove(path);
    }
}

QString VZSourceFile::fileNameFor(const QString& sourceName)
{
    // Kept short enough that the ending always fits in one path component. A name that had to be
    // cut or changed gets a digest of the whole name, so two names never share a file.
    const QString safe = VZSafePathComponent(sourceName.left(80));
    if (safe == sourceName)
        return safe + QLatin1String(".json");
    const QByteArray digest
        = QCryptographicHash::hash(sourceName.toUtf8(), QCryptographicHash::Sha256).toHex().left(8);
    return safe + QLatin1Char('-') + QString::fromLatin1(digest) + QLatin1String(".json");
}

QString VZSourceFile::writeNamed(const VZConfig& config, const QString& folder, QString* error)
{
    const QString path = QDir(folder).filePath(fileNameFor(config.vzconfigName));
    if (!VZPathIsInside(path, folder)) {
        fail(error, QStringLiteral("source name leaves its folder"));
        return QString();
    }
    if (!QDir().mkpath(folder)) {
        fail(error, QStringLiteral("cannot make the folder"));
        return QString();
    }
    return write(config, path, error) ? path : QString();
}
