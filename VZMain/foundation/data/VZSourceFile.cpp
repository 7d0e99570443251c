/*
 * Stores source configurations as base64 text of AES-256-CBC-enciphered compact JSON. Writing runs
 * VZConfigToJson, encodeObject, encipher and a QSaveFile. Reading runs VZReadRegularFile, a UTF-8
 * check, decodeBase64, decipher, a second UTF-8 check, JSON parsing and VZConfigFromJson. The key
 * is the SHA-256 of a password; a null password argument means the stored one, or a built-in
 * default when none is stored. Most failing steps put a short reason into the optional error
 * string.
 */
#include "foundation/data/VZSourceFile.h"

#include "foundation/data/VZRegularFile.h"
#include "foundation/data/VZSafePath.h"
#include "store/KSUserDefaults.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStringDecoder>

#include <openssl/evp.h>

#include <memory>

namespace {

const QString DefaultPassword = QStringLiteral("plume_tarn_vx");
// One AES block: also the IV length and the most padding that encryption adds.
constexpr int BlockSize = 16;

// Returns false so that callers can write "return fail(...)" directly.
bool fail(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

bool isUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes); // decoding is lazy until converted
    Q_UNUSED(text);
    // The stateless decoder also counts an incomplete sequence at the end as an error.
    return !decoder.hasError();
}

QByteArray keyFor(const QString& password)
{
    // Only a null password means "use the configured one"; an empty, non-null password is hashed
    // as it is.
    const QString effective = password.isNull() ? VZSourceFile::password() : password;
    // SHA-256 gives exactly the 32 bytes that AES-256 needs.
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
    // One spare block covers the padding that encryption can add.
    QByteArray output(input.size() + BlockSize, Qt::Uninitialized);
    int written = 0;
    int finalWritten = 0;
    // A wrong key usually shows here, when EVP_CipherFinal_ex rejects the padding.
    if (EVP_CipherUpdate(context.get(), reinterpret_cast<unsigned char*>(output.data()), &written,
            reinterpret_cast<const unsigned char*>(input.data()), int(input.size()))
            != 1
        || EVP_CipherFinal_ex(
               context.get(), reinterpret_cast<unsigned char*>(output.data()) + written, &finalWritten)
            != 1)
        return std::nullopt;
    // On decryption the padding is stripped, so the output ends shorter than the input.
    output.truncate(written + finalWritten);
    return output;
}

int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    // Any other character, including whitespace, yields -1 and is skipped by decodeBase64.
    return -1;
}

} // namespace

QString VZSourceFile::password()
{
    const QString stored = KSUserDefaults::standard().stringForKey(QLatin1String(VZSourceFilePasswordKey));
    return stored.isEmpty() ? DefaultPassword : stored;
}

// Skips characters outside the alphabet and stops at the first "=". Each four characters pack 24
// bits into three bytes; "TWFu" packs 19, 22, 5 and 46 and gives "Man".
QByteArray VZSourceFile::decodeBase64(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size() * 3 / 4);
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
            out.append(char(bits >> 16));
            out.append(char(bits >> 8));
            out.append(char(bits));
            bits = 0;
            count = 0;
        }
    }
    // A trailing group of two or three characters holds one or two bytes; a lone one holds none.
    if (count == 2) {
        // Two characters hold 12 bits and the top 8 form the byte; "TQ" gives (19 << 6 | 16) >> 4
        // = 77, "M".
        out.append(char(bits >> 4));
    } else if (count == 3) {
        // Three characters hold 18 bits, and the char conversion keeps the low 8 bits of each
        // shift.
        out.append(char(bits >> 10));
        out.append(char(bits >> 2));
    }
    return out;
}

QByteArray VZSourceFile::encipher(const QByteArray& plain, const QString& password)
{
    const auto cipher = runCipher(plain, keyFor(password), true);
    // An empty result tells callers such as write that enciphering failed.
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
    // Cipher text must be whole 16-byte blocks, so 24 decoded bytes are refused before OpenSSL
    // runs.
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
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(*plain, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        fail(error, QStringLiteral("not a JSON object"));
        return std::nullopt;
    }
    return document.object();
}

VZConfigPtr VZSourceFile::readData(QByteArrayView fileText, QString* error)
{
    const auto object = decodeObject(fileText, error);
    return object ? VZConfigFromJson(*object) : nullptr;
}

VZConfigPtr VZSourceFile::read(const QString& path, QString* error)
{
    const std::optional<QByteArray> bytes = VZReadRegularFile(path, MaximumFileSize, error);
    if (!bytes)
        return nullptr;
    VZConfigPtr config = readData(*bytes, error);
    // Records where the config was loaded from.
    if (config)
        config->sourceFilePath = path;
    return config;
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
    // QSaveFile replaces the target only on commit; a short write or a failed commit leaves any
    // earlier file as it was.
    if (file.write(text) != text.size() || !file.commit())
        return fail(error, QStringLiteral("cannot write: %1").arg(file.errorString()));
    return true;
}

QString VZSourceFile::fileNameFor(const QString& sourceName)
{
    // Kept short enough that the ending always fits in one path component. A name that had to be
    // cut or changed gets a digest of the whole name, so two names never share a file.
    const QString safe = VZSafePathComponent(sourceName.left(80));
    // "My Source" stays "My Source.json". "a/b" becomes "a_b-", then the first 8 hex digits of its
    // SHA-256, then ".json".
    if (safe == sourceName)
        return safe + QLatin1String(".json");
    const QByteArray digest
        = QCryptographicHash::hash(sourceName.toUtf8(), QCryptographicHash::Sha256).toHex().left(8);
    return safe + QLatin1Char('-') + QString::fromLatin1(digest) + QLatin1String(".json");
}

QString VZSourceFile::writeNamed(const VZConfig& config, const QString& folder, QString* error)
{
    const QString path = QDir(folder).filePath(fileNameFor(config.vzconfigName));
    // Checked before the folder is made, so a refused name creates nothing on disk.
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
