#pragma once

#include <QList>
#include <QString>

// Bounds on what one archive may unpack to.
struct VZZipLimits {
    qint64 maxEntries = 20000;
    qint64 maxEntryBytes = 512LL * 1024 * 1024;
    qint64 maxTotalBytes = 2LL * 1024 * 1024 * 1024;
};

// Unpacks zip archives (minizip). Every entry is checked before anything is written: absolute
// paths, ".." parts, links and other special files, encrypted entries, unsafe names and sizes
// over the limits refuse the whole archive.
class VZZipArchive {
public:
    struct Entry {
        QString path; // relative, "/"-separated, without a trailing "/"
        bool isDirectory = false;
        qint64 size = 0; // as declared by the archive
    };

    // Reads and checks the archive's directory; on refusal returns false with a reason.
    static bool checkEntries(const QString& zipPath, QList<Entry>* entries, QString* error = nullptr,
        const VZZipLimits& limits = {});

    // Checks every entry, then writes them under destination, which must be empty or absent.
    // On failure destination may hold part of the archive: unpack into a fresh temporary folder
    // and throw that folder away.
    static bool unzipFileAtPath(const QString& zipPath, const QString& destination, QString* error = nullptr,
        const VZZipLimits& limits = {});
};
