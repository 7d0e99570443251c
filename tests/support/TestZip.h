#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace fixture {

// One entry of a zip made by a test; a name ending in "/" is a folder.
struct ZipEntry {
    QString name;
    QByteArray data;
    bool isLink = false; // a symbolic link whose target is data
};

// Writes a deflated zip archive; false when it cannot be written.
bool writeZip(const QString& path, const QList<ZipEntry>& entries);
QByteArray zipBytes(const QList<ZipEntry>& entries);

} // namespace fixture
