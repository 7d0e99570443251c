/*
 * Makes outside text usable as a single path component and checks that a path stays under a
 * folder. replaceUnsafe maps separators and control characters to "_" and fixes up empty, "." and
 * "..". cutToBytes then trims to 255 bytes of UTF-8 on whole characters. VZSafeFileName trims the
 * stem instead when the ending is short enough to keep. VZPathIsInside first compares cleaned
 * absolute paths, then the real location of the deepest existing part, so a link that leads out of
 * the folder is caught.
 */
#include "data/VZSafePath.h"

#include <QDir>
#include <QFileInfo>

namespace {

constexpr qsizetype kMaxComponentBytes = 255;
// Longer endings are not a file type worth keeping.
constexpr qsizetype kMaxExtensionBytes = 32;

// At most maxBytes of UTF-8, never splitting a character or a surrogate pair.
QString cutToBytes(const QString& text, qsizetype maxBytes)
{
    if (text.toUtf8().size() <= maxBytes)
        return text;
    QString cut;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype len = 1;
        // A surrogate pair is taken as one unit. Example with maxBytes 5: "aé€" is 1+2+3 = 6
        // bytes, so the loop keeps "aé" (3 bytes) and stops at "€".
        if (text.at(i).isHighSurrogate() && i + 1 < text.size())
            len = 2;
        const qsizetype b = text.mid(i, len).toUtf8().size();
        if (bytes + b > maxBytes)
            break;
        cut += text.mid(i, len);
        bytes += b;
        // Skips the low surrogate already copied.
        i += len - 1;
    }
    return cut;
}

QString replaceUnsafe(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        // Only "/", "\", C0 controls (NUL included) and DEL are replaced; all other characters,
        // non-ASCII included, are kept.
        if (u == '/' || u == '\\' || u < 0x20 || u == 0x7f)
            out.append(QLatin1Char('_'));
        else
            out.append(c);
    }
    // Checked after the replacement, so an empty text or one of only control characters still ends
    // up a usable name.
    if (out.isEmpty() || out == QLatin1String("."))
        out = QStringLiteral("_");
    else if (out == QLatin1String(".."))
        out = QStringLiteral("__");
    return out;
}

}

QString VZSafePathComponent(const QString& text)
{
    return cutToBytes(replaceUnsafe(text), kMaxComponentBytes);
}

QString VZSafeFileName(const QString& text)
{
    const QString safe = replaceUnsafe(text);
    const qsizetype dot = safe.lastIndexOf(QLatin1Char('.'));
    // dot > 0 keeps a leading dot, as in ".zip", part of the stem rather than an ending.
    const QString extension = dot > 0 ? safe.mid(dot) : QString();
    const qsizetype extensionBytes = extension.toUtf8().size();
    if (safe.toUtf8().size() <= kMaxComponentBytes || extension.isEmpty()
        || extensionBytes > kMaxExtensionBytes)
        return cutToBytes(safe, kMaxComponentBytes);
    // Example: a 300-byte name ending in ".zip" has a 4-byte ending, so the stem is cut to 251
    // bytes and ".zip" is put back, 255 in all.
    return cutToBytes(safe.left(dot), kMaxComponentBytes - extensionBytes) + extension;
}

static bool lexicallyInside(const QString& path, const QString& folder)
{
    QString f = folder;
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    // The added slash stops "/a/bc" from counting as inside "/a/b", and the size test leaves out
    // the folder itself.
    return path.startsWith(f) && path.size() > f.size();
}

bool VZPathIsInside(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    // cleanPath folds "." and "..", so "folder/x/../../etc" is refused lexically before any file
    // is looked at.
    const QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString f = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (!lexicallyInside(p, f))
        return false;

    // A link inside the folder could still point out of it: compare the real locations of
    // the deepest part of the path that exists.
    const QString realFolder = QFileInfo(f).exists() ? QFileInfo(f).canonicalFilePath() : f;
    QString probe = p;
    // Walks up to the nearest existing ancestor, never above the folder.
    while (!QFileInfo::exists(probe) && probe.size() > f.size())
        probe = QFileInfo(probe).path();
    // Not even the folder exists, so only the lexical test applies.
    if (!QFileInfo::exists(probe))
        return true;
    const QString real = QFileInfo(probe).canonicalFilePath();
    // A part that resolves to the folder is inside only when it is the folder itself; a link
    // further down that leads back to the folder is refused.
    if (real == realFolder)
        return probe == f; // only the folder itself exists yet
    return lexicallyInside(real, realFolder);
}
