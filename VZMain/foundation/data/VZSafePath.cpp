/*
 * Turns any text into a single file-name component and tests whether a path stays within a folder.
 * VZSafePathComponent swaps separators and control characters for underscores, renames "", "." and
 * "..", and caps the result at 255 UTF-8 bytes. VZPathIsInside compares cleaned absolute paths,
 * then the real location of the deepest existing part.
 */
#include "foundation/data/VZSafePath.h"

#include <QDir>
#include <QFileInfo>

QString VZSafePathComponent(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        // For example, "a/b\tc" becomes "a_b_c".
        if (u == '/' || u == '\\' || u < 0x20 || u == 0x7f)
            out.append(QLatin1Char('_'));
        else
            out.append(c);
    }
    if (out.isEmpty() || out == QLatin1String("."))
        out = QStringLiteral("_");
    else if (out == QLatin1String(".."))
        out = QStringLiteral("__");

    // Cut to 255 bytes without splitting a character or a surrogate pair.
    if (out.toUtf8().size() > 255) {
        QString cut;
        qsizetype bytes = 0;
        // For example, 100 three-byte characters make 300 bytes, and the loop keeps the first 85
        // (255 bytes).
        for (qsizetype i = 0; i < out.size(); ++i) {
            qsizetype len = 1;
            if (out.at(i).isHighSurrogate() && i + 1 < out.size())
                len = 2;
            const qsizetype b = out.mid(i, len).toUtf8().size();
            if (bytes + b > 255)
                break;
            cut += out.mid(i, len);
            bytes += b;
            // Steps past the low surrogate that was copied with its pair.
            i += len - 1;
        }
        out = cut;
    }
    return out;
}

static bool lexicallyInside(const QString& path, const QString& folder)
{
    QString f = folder;
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    // The added slash stops "/data/ab" from counting as inside "/data/a", and the size test
    // rejects the folder itself.
    return path.startsWith(f) && path.size() > f.size();
}

bool VZPathIsInside(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    const QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString f = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (!lexicallyInside(p, f))
        return false;

    // A link inside the folder could still point out of it: compare the real locations of
    // the deepest part of the path that exists.
    const QString realFolder = QFileInfo(f).exists() ? QFileInfo(f).canonicalFilePath() : f;
    QString probe = p;
    // Climbs to the deepest existing ancestor, stopping at the folder.
    while (!QFileInfo::exists(probe) && probe.size() > f.size())
        probe = QFileInfo(probe).path();
    // Not even the folder exists, so the lexical check above decides.
    if (!QFileInfo::exists(probe))
        return true;
    const QString real = QFileInfo(probe).canonicalFilePath();
    if (real == realFolder)
        return probe == f; // only the folder itself exists yet
    return lexicallyInside(real, realFolder);
}
