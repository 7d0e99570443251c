#pragma once

#include <QByteArray>
#include <QString>

// A cloud document: a file holding archived bytes.
class VZDocument {
public:
    explicit VZDocument(const QString& fileURL);

    QString fileURL() const { return m_fileURL; }

    // Reads the whole file into myData; false when it cannot be read.
    bool openDocument();
    // Writes myData (an empty buffer when there is none) aside and renames it over the file, so
    // a failed save leaves the previous copy whole. Makes the folder when missing.
    bool saveToURL();

    QByteArray myData;

private:
    QString m_fileURL;
};
