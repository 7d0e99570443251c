#include "data/VZRegularFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

bool VZIsRegularFile(const QString& path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool VZOpenRegularFile(const QString& path, QFile& file, QString* error)
{
    // O_NONBLOCK: opening a FIFO without a writer returns at once instead of waiting.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return fail(error,
            QStringLiteral("cannot open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail(error, QStringLiteral("not a regular file: %1").arg(path));
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(error, QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
    }
    return true;
}

std::optional<QByteArray> VZReadRegularFile(const QString& path, qint64 maxBytes, QString* error)
{
    QFile file;
    if (!VZOpenRegularFile(path, file, error))
        return std::nullopt;
    if (file.size() > maxBytes) {
        fail(error, QStringLiteral("too large: %1").arg(path));
        return std::nullopt;
    }
    // The size may grow while reading: never more than the bound. The buffer is the file's size
    // (reading allocates what it is asked for), and grows only if the file did.
    const qint64 size = std::min(file.size(), maxBytes);
    QByteArray bytes = file.read(size + 1);
    if (bytes.size() > size && bytes.size() <= maxBytes && file.error() == QFileDevice::NoError)
        bytes += file.read(maxBytes + 1 - bytes.size());
    if (file.error() != QFileDevice::NoError) {
        fail(error, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    if (bytes.size() > maxBytes) {
        fail(error, QStringLiteral("too large: %1").arg(path));
        return std::nullopt;
    }
    return bytes;
}
