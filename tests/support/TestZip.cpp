/*
 * Writes zip archives through minizip with a Unix mode for each entry, so folders and symbolic
 * links keep their kind. zipBytes returns such an archive's bytes by writing it to a temporary
 * file and reading that back.
 */
#include "TestZip.h"

#include <QFile>
#include <QTemporaryDir>

#include <minizip/zip.h>

namespace fixture {

bool writeZip(const QString& path, const QList<ZipEntry>& entries)
{
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    bool ok = true;
    for (const ZipEntry& entry : entries) {
        zip_fileinfo info {};
        if (entry.isLink)
            info.external_fa = 0120777u << 16; // unix mode of a link
        else if (entry.name.endsWith(QLatin1Char('/')))
            info.external_fa = (040755u << 16) | 0x10;
        else
            info.external_fa = 0100644u << 16;
        const QByteArray name = entry.name.toUtf8();
        // Version "made by" 3 (unix) so that the mode in external_fa counts.
        if (zipOpenNewFileInZip4_64(zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                Z_BEST_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 3 << 8,
                1 << 11, entry.data.size() > 0xffffffffLL)
            != ZIP_OK) {
            ok = false;
            break;
        }
        // Empty data, as for folders, writes no bytes.
        if (!entry.data.isEmpty()
            && zipWriteInFileInZip(zip, entry.data.constData(), unsigned(entry.data.size())) != ZIP_OK)
            ok = false;
        // The entry is closed even after a failed write, before the loop stops.
        zipCloseFileInZip(zip);
        if (!ok)
            break;
    }
    // Closed in every case, so a failure can leave a partial archive at path.
    zipClose(zip, nullptr);
    return ok;
}

QByteArray zipBytes(const QList<ZipEntry>& entries)
{
    // The temporary folder and its archive are removed when this returns; any failure gives empty
    // bytes.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("made.zip"));
    if (!writeZip(path, entries))
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace fixture
