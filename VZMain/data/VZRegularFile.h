#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QFile;

// Files in user folders are read only when they are regular files: opening a FIFO for reading
// waits for a writer for ever, and a device never ends. The check is made on the opened
// descriptor, so a name swapped between a check and the open cannot slip through.

// Opens path for reading into file when it is a regular file (links followed); false with a
// reason otherwise.
bool VZOpenRegularFile(const QString& path, QFile& file, QString* error = nullptr);

// The whole content of the regular file at path, when it holds at most maxBytes; nothing
// otherwise (with a reason).
std::optional<QByteArray> VZReadRegularFile(const QString& path, qint64 maxBytes, QString* error = nullptr);

// True when path names a regular file (links followed), without opening it.
bool VZIsRegularFile(const QString& path);
