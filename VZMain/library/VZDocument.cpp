#include "library/VZDocument.h"

#include "data/VZRegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

VZDocument::VZDocument(const QString& fileURL)
    : m_fileURL(fileURL)
{
}

bool VZDocument::openDocument()
{
    // The cloud folder is the user's: anything but a regular file there is not a document.
    QFile file;
    if (!VZOpenRegularFile(m_fileURL, file))
        return false;
    myData = file.readAll();
    return file.error() == QFileDevice::NoError;
}

bool VZDocument::saveToURL()
{
    if (myData.isNull())
        myData = QByteArray("");
    if (!QDir().mkpath(QFileInfo(m_fileURL).path()))
        return false;
    QSaveFile file(m_fileURL);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(myData) != myData.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
