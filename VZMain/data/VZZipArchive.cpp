/*
 * Unpacks a zip archive into an empty folder only after vetting every entry. checkEntries walks
 * the archive's directory once, refusing absolute or ".." paths, unsafe names, encrypted entries,
 * links and special files, and totals the declared sizes against the limits. unzipFileAtPath runs
 * it first, then opens the archive again and walks the same records in the same order, pairing
 * each with its checked Entry by index. writeEntry inflates one entry, counting the bytes really
 * produced against the declared size and the limits. Failures return false with a reason in error,
 * when error is given.
 */
#include "data/VZZipArchive.h"

#include "data/VZCommon.h"
#include "data/VZSafePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unzip.h>

#include <memory>

namespace {

// The upper byte of the "version made by" field names the host system, and 3 is Unix, whose
// external attributes hold a file mode in their high 16 bits; kTypeMask keeps its type bits.
constexpr unsigned kUnixHost = 3;
constexpr unsigned kTypeMask = 0170000;
constexpr unsigned kTypeRegular = 0100000;
constexpr unsigned kTypeDirectory = 0040000;
// General purpose bit 0 marks an encrypted entry.
constexpr uLong kFlagEncrypted = 1u << 0;

struct ZipCloser {
    // Closes the archive when the handle leaves scope, so each early return in checkEntries and
    // unzipFileAtPath releases it.
    void operator()(void* z) const
    {
        if (z)
            unzClose(z);
    }
};
using ZipHandle = std::unique_ptr<void, ZipCloser>;

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// An empty handle when minizip cannot open the path as an archive; callers test for it.
ZipHandle openZip(const QString& zipPath)
{
    return ZipHandle(unzOpen64(QFile::encodeName(zipPath).constData()));
}

// Names read like answers: UTF-8, else GB18030 (archives made on Chinese systems), else the
// repaired text. The UTF-8 flag is not trusted on its own, as some tools set it on any name.
QString decodeName(const QByteArray& raw, uLong)
{
    return VZCommon::VZ_Class_EncodeResponseObject(raw);
}

// The entry's relative path, or a null string with a reason when it must be refused.
QString checkedPath(const QString& name, QString* reason)
{
    // Backslashes become slashes first, so names made on Windows pass the same checks, and a drive
    // letter such as "C:" counts as absolute. Example: "a\\./b/" gives "a/b", and "./" gives "",
    // the root.
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (n.startsWith(QLatin1Char('/'))
        || (n.size() >= 2 && n.at(1) == QLatin1Char(':') && n.at(0).isLetter())) {
        *reason = QStringLiteral("absolute path");
        return QString();
    }
    QStringList parts;
    for (const QString& part : n.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            *reason = QStringLiteral("\"..\" in path");
            return QString();
        }
        if (VZSafePathComponent(part) != part) {
            *reason = QStringLiteral("unsafe name");
            return QString();
        }
        parts.append(part);
    }
    return parts.join(QLatin1Char('/')); // empty (not null) for the archive's root
}

bool readEntry(void* zip, VZZipArchive::Entry* entry, QString* error)
{
    unz_file_info64 info {};
    // The first call learns only the name's length; the second fills a buffer of exactly that
    // size.
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return fail(error, QStringLiteral("damaged archive directory"));
    QByteArray raw(int(info.size_filename), Qt::Uninitialized);
    if (unzGetCurrentFileInfo64(zip, &info, raw.data(), uLong(raw.size()), nullptr, 0, nullptr, 0) != UNZ_OK)
        return fail(error, QStringLiteral("damaged archive directory"));

    const QString name = decodeName(raw, info.flag);
    QString reason;
    const QString path = checkedPath(name, &reason);
    if (path.isNull())
        return fail(error, QStringLiteral("refused entry \"%1\": %2").arg(name, reason));
    if (info.flag & kFlagEncrypted)
        return fail(error, QStringLiteral("refused entry \"%1\": encrypted").arg(name));

    // A trailing slash marks a folder whatever the host. On Unix the mode bits can mark one too,
    // and a type of 0, where no mode is stored, passes as a regular file.
    bool isDirectory = name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'));
    if ((info.version >> 8) == kUnixHost) {
        const unsigned type = unsigned(info.external_fa >> 16) & kTypeMask;
        if (type == kTypeDirectory)
            isDirectory = true;
        else if (type != 0 && type != kTypeRegular)
            return fail(error, QStringLiteral("refused entry \"%1\": link or special file").arg(name));
    }
    entry->path = path;
    entry->isDirectory = isDirectory;
    // The declared size; writeEntry holds the inflated bytes to it.
    entry->size = qint64(info.uncompressed_size);
    return true;
}

// total is shared by every entry of one extraction, so maxTotalBytes bounds the whole archive.
// When the open fails, the loop is skipped but the entry is still closed below.
bool writeEntry(void* zip, const QString& target, const VZZipArchive::Entry& entry, const VZZipLimits& limits,
    qint64* total, QString* error)
{
    if (unzOpenCurrentFile(zip) != UNZ_OK)
        return fail(error, QStringLiteral("cannot read entry \"%1\"").arg(entry.path));
    QFile out(target);
    bool ok = out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (!ok)
        fail(error, QStringLiteral("cannot write \"%1\"").arg(entry.path));
    qint64 written = 0;
    char buffer[64 * 1024];
    while (ok) {
        const int n = unzReadCurrentFile(zip, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            ok = fail(error, QStringLiteral("damaged entry \"%1\"").arg(entry.path));
            break;
        }
        written += n;
        *total += n;
        // The declared size is not trusted: what is really inflated is counted.
        if (written > entry.size || written > limits.maxEntryBytes || *total > limits.maxTotalBytes) {
            ok = fail(error, QStringLiteral("entry \"%1\" is larger than allowed").arg(entry.path));
            break;
        }
        if (out.write(buffer, n) != n)
            ok = fail(error, QStringLiteral("cannot write \"%1\"").arg(entry.path));
    }
    // A CRC mismatch is reported when the entry is closed.
    if (unzCloseCurrentFile(zip) != UNZ_OK && ok)
        ok = fail(error, QStringLiteral("damaged entry \"%1\"").arg(entry.path));
    // Also catches an entry that inflates to fewer bytes than it declared.
    if (ok && written != entry.size)
        ok = fail(error, QStringLiteral("damaged entry \"%1\"").arg(entry.path));
    if (ok && !out.flush())
        ok = fail(error, QStringLiteral("cannot write \"%1\"").arg(entry.path));
    return ok;
}

}

// The declared count is checked first, and the list is counted again as it grows, since the global
// count need not match the records. Example: with maxTotalBytes 100, entries of 60 and 50 bytes
// reach a total of 110 at the second entry and are refused.
bool VZZipArchive::checkEntries(
    const QString& zipPath, QList<Entry>* entries, QString* error, const VZZipLimits& limits)
{
    ZipHandle zip = openZip(zipPath);
    if (!zip)
        return fail(error, QStringLiteral("not a zip archive"));
    unz_global_info64 global {};
    if (unzGetGlobalInfo64(zip.get(), &global) != UNZ_OK)
        return fail(error, QStringLiteral("damaged archive directory"));
    if (qint64(global.number_entry) > limits.maxEntries)
        return fail(error, QStringLiteral("too many entries"));

    QList<Entry> list;
    qint64 total = 0;
    int rc = unzGoToFirstFile(zip.get());
    while (rc == UNZ_OK) {
        Entry entry;
        if (!readEntry(zip.get(), &entry, error))
            return false;
        if (entry.size > limits.maxEntryBytes)
            return fail(error, QStringLiteral("entry \"%1\" is larger than allowed").arg(entry.path));
        total += entry.size;
        if (total > limits.maxTotalBytes)
            return fail(error, QStringLiteral("archive is larger than allowed"));
        list.append(entry);
        if (list.size() > limits.maxEntries)
            return fail(error, QStringLiteral("too many entries"));
        rc = unzGoToNextFile(zip.get());
    }
    // Only the end of the list ends the walk cleanly; any other code means the directory broke
    // partway.
    if (rc != UNZ_END_OF_LIST_OF_FILE)
        return fail(error, QStringLiteral("damaged archive directory"));
    if (entries)
        *entries = list;
    return true;
}

bool VZZipArchive::unzipFileAtPath(
    const QString& zipPath, const QString& destination, QString* error, const VZZipLimits& limits)
{
    QList<Entry> entries;
    if (!checkEntries(zipPath, &entries, error, limits))
        return false;
    QDir dest(destination);
    if (!dest.exists() && !QDir().mkpath(destination))
        return fail(error, QStringLiteral("cannot make the destination folder"));
    // An empty destination means extracted files never merge with or overwrite what was already
    // there.
    if (!dest.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        return fail(error, QStringLiteral("destination folder is not empty"));
    // Each target is built from the absolute destination and checked again with VZPathIsInside,
    // beside the path checks done in checkedPath.
    const QString root = QFileInfo(destination).absoluteFilePath();

    ZipHandle zip = openZip(zipPath);
    if (!zip)
        return fail(error, QStringLiteral("not a zip archive"));
    // Restarts at zero and counts real inflated bytes across all entries, not the declared sizes.
    qint64 total = 0;
    int index = 0;
    for (int rc = unzGoToFirstFile(zip.get()); rc == UNZ_OK; rc = unzGoToNextFile(zip.get()), ++index) {
        // A second pass that meets more records than the first checked is treated as damage.
        if (index >= entries.size())
            return fail(error, QStringLiteral("damaged archive directory"));
        const Entry& entry = entries.at(index);
        // Entries whose path reduced to empty, the archive root, are skipped.
        if (entry.path.isEmpty())
            continue;
        const QString target = root + QLatin1Char('/') + entry.path;
        if (!VZPathIsInside(target, root))
            return fail(
                error, QStringLiteral("refused entry \"%1\": outside the destination").arg(entry.path));
        if (entry.isDirectory) {
            if (!QDir().mkpath(target))
                return fail(error, QStringLiteral("cannot make folder \"%1\"").arg(entry.path));
            continue;
        }
        const QString parent = QFileInfo(target).path();
        // Parent folders are made even when the archive lists none for them; a target that already
        // exists as a folder is refused.
        if (!QDir().mkpath(parent) || QFileInfo(target).isDir())
            return fail(error, QStringLiteral("cannot write \"%1\"").arg(entry.path));
        if (!writeEntry(zip.get(), target, entry, limits, &total, error))
            return false;
    }
    return true;
}
