#include "upload/MyHTTPConnection.h"

#include "data/VZSafePath.h"
#include "upload/VZUploadLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStorageInfo>
#include <QUrl>
#include <QUuid>

#include <cerrno>
#include <unistd.h>

qint64 MyHTTPConnection::maxPartBytes = qint64(2) * 1024 * 1024 * 1024;
qint64 MyHTTPConnection::maxUploadBytes = qint64(8) * 1024 * 1024 * 1024;
qint64 MyHTTPConnection::reservedFreeBytes = qint64(64) * 1024 * 1024;

namespace {

constexpr qint64 SpaceCheckEvery = 8 * 1024 * 1024;

// The last component of a name sent with folders of either kind of separator, made safe.
QString storedName(const QString& sent)
{
    QString name = sent;
    const qsizetype cut = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        name = name.mid(cut + 1);
    if (name.trimmed().isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    return VZSafeFileName(name);
}

}

MyHTTPConnection::MyHTTPConnection(const QString& uploadFolder)
    : m_folder(uploadFolder)
{
}

MyHTTPConnection::~MyHTTPConnection()
{
    dropPart();
}

bool MyHTTPConnection::prepareForBodyWithSize(const QByteArray& contentType)
{
    const QByteArray boundary = VZMultipartParser::boundaryFromContentType(contentType);
    if (boundary.isEmpty())
        return false;
    parser = std::make_unique<VZMultipartParser>(boundary);
    parser->onPartBegin = [this](const QMap<QByteArray, QByteArray>& headers) { beginPart(headers); };
    parser->onPartData = [this](const char* data, qsizetype size) { partData(data, size); };
    parser->onPartEnd = [this] { endPart(); };
    uploadedFiles.clear();
    return true;
}

bool MyHTTPConnection::processBodyData(const char* data, qsizetype size)
{
    if (!parser || !m_failure.isEmpty())
        return false;
    m_uploadBytes += size;
    if (m_uploadBytes > maxUploadBytes) {
        fail(QStringLiteral("upload larger than %1 bytes").arg(maxUploadBytes));
        return false;
    }
    if (!parser->feed(data, size)) {
        m_malformed = true;
        fail(QStringLiteral("malformed multipart body"));
        return false;
    }
    return m_failure.isEmpty();
}

void MyHTTPConnection::finishBody()
{
    if (storeFile)
        qCInfo(lcUpload) << "upload ended inside a part; the part is dropped";
    dropPart();
}

void MyHTTPConnection::beginPart(const QMap<QByteArray, QByteArray>& headers)
{
    dropPart();
    const QString sent = VZMultipartParser::fileNameFromDisposition(headers.value("content-disposition"));
    if (sent.isEmpty())
        return; // a plain form field
    const QString name = storedName(sent);
    if (name.isEmpty())
        return;
    const QString target = QDir(m_folder).filePath(name);
    if (QFileInfo::exists(target))
        return; // the stored file is kept; this content is dropped
    if (!QDir().mkpath(m_folder)) {
        qCWarning(lcUpload) << "Could not create directory at path:" << m_folder;
        fail(QStringLiteral("no upload folder"));
        return;
    }
    if (!VZPathIsInside(target, m_folder) || !enoughSpaceFor(0)) {
        fail(QStringLiteral("no room for the file"));
        return;
    }
    qCDebug(lcUpload) << "Saving file to" << target;
    auto file = std::make_unique<QFile>(
        QDir(m_folder).filePath(QStringLiteral(".part-") + QUuid::createUuid().toString(QUuid::Id128)));
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        qCWarning(lcUpload) << "Could not create file at path:" << file->fileName();
        fail(QStringLiteral("cannot write the file"));
        return;
    }
    storeFile = std::move(file);
    m_target = target;
    m_partBytes = 0;
    m_sinceSpaceCheck = 0;
}

void MyHTTPConnection::partData(const char* data, qsizetype size)
{
    if (!storeFile)
        return;
    m_partBytes += size;
    m_sinceSpaceCheck += size;
    if (m_partBytes > maxPartBytes) {
        fail(QStringLiteral("file larger than %1 bytes").arg(maxPartBytes));
        return;
    }
    if (m_sinceSpaceCheck >= SpaceCheckEvery) {
        m_sinceSpaceCheck = 0;
        if (!enoughSpaceFor(SpaceCheckEvery)) {
            fail(QStringLiteral("the disk is full"));
            return;
        }
    }
    if (storeFile->write(data, size) != size)
        fail(QStringLiteral("writing the file failed"));
}

void MyHTTPConnection::endPart()
{
    if (!storeFile)
        return;
    const bool flushed = storeFile->flush();
    storeFile->close();
    const QString temporary = storeFile->fileName();
    storeFile.reset();
    if (!flushed) {
        QFile::remove(temporary);
        fail(QStringLiteral("writing the file failed"));
        return;
    }
    // link() never replaces an existing name, so two uploads of one name keep the first.
    const QByteArray from = QFile::encodeName(temporary);
    const QByteArray to = QFile::encodeName(m_target);
    const bool stored = ::link(from.constData(), to.constData()) == 0;
    const int error = errno;
    QFile::remove(temporary);
    if (!stored) {
        if (error != EEXIST)
            qCWarning(lcUpload) << "Could not create file at path:" << m_target;
        return;
    }
    uploadedFiles << QStringLiteral("/upload/") + QFileInfo(m_target).fileName();
}

void MyHTTPConnection::dropPart()
{
    if (!storeFile)
        return;
    const QString temporary = storeFile->fileName();
    storeFile->close();
    storeFile.reset();
    QFile::remove(temporary);
}

bool MyHTTPConnection::enoughSpaceFor(qint64 bytes) const
{
    const QStorageInfo storage(m_folder);
    if (!storage.isValid())
        return true;
    return storage.bytesAvailable() - bytes >= reservedFreeBytes;
}

void MyHTTPConnection::fail(const QString& why)
{
    if (m_failure.isEmpty()) {
        m_failure = why;
        qCInfo(lcUpload) << "upload stopped:" << why;
    }
    dropPart();
}

QByteArray MyHTTPConnection::replyPage(const QByteArray& pageTemplate) const
{
    QByteArray links;
    for (const QString& link : uploadedFiles) {
        const QString name = link.mid(link.lastIndexOf(QLatin1Char('/')) + 1);
        const QByteArray href = "/upload/" + QUrl::toPercentEncoding(name);
        links += "<a href=\"" + href + "\"> " + name.toHtmlEscaped().toUtf8() + " </a><br/>";
    }
    QByteArray page = pageTemplate;
    return page.replace("%MyFiles%", links);
}
