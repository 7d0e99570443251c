/*
 * Receives one connection's multipart upload and stores each file part in the upload folder.
 * prepareForBodyWithSize must come first: it makes the parser whose callbacks run beginPart,
 * partData and endPart while processBodyData feeds it. Each file is written to a hidden UUID-named
 * temporary and hard-linked to its sent name, or to the first free numbered variant, only when its
 * part ends. The first failure is kept in m_failure, drops the part in progress and stops further
 * storing. uploadedFiles collects the stored links, which replyPage lists and discardStored
 * deletes.
 */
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

// The limits are 2 GiB per file and 8 GiB per request, and 64 MiB of the disk is kept free.
qint64 MyHTTPConnection::maxPartBytes = qint64(2) * 1024 * 1024 * 1024;
qint64 MyHTTPConnection::maxUploadBytes = qint64(8) * 1024 * 1024 * 1024;
qint64 MyHTTPConnection::reservedFreeBytes = qint64(64) * 1024 * 1024;

namespace {

// Free space is checked again after each 8 MiB of a part, not on every write.
constexpr qint64 SpaceCheckEvery = 8 * 1024 * 1024;
// What a part's name begins with while it is received.
const QString kPartPrefix = QStringLiteral(".part-");

// The last component of a name sent with folders of either kind of separator, made safe.
QString storedName(const QString& sent)
{
    QString name = sent;
    // The name is cut at whichever separator comes last, so a\b/c.txt gives c.txt.
    const qsizetype cut = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        name = name.mid(cut + 1);
    if (name.trimmed().isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    // Hidden names are the parts being received, which nobody lists or serves.
    if (name.startsWith(QLatin1Char('.')))
        name[0] = QLatin1Char('_');
    return VZSafeFileName(name);
}

// The name a part is stored under when the ones before are taken: "name.zip", then
// "name (2).zip", "name (3).zip" and so on, the stem cut to keep the whole within 255 bytes.
QString numberedName(const QString& name, int number)
{
    if (number <= 1)
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ending = dot > 0 ? name.mid(dot) : QString();
    QString stem = dot > 0 ? name.left(dot) : name;
    const QString mark = QStringLiteral(" (%1)").arg(number);
    // The stem is chopped from its end until the UTF-8 form fits in 255 bytes. It drops two units
    // when the last is a low surrogate so that no half pair is left. For example, report.pdf with
    // number 3 becomes "report (3).pdf".
    while (!stem.isEmpty() && (stem + mark + ending).toUtf8().size() > 255)
        stem.chop(stem.size() >= 2 && stem.at(stem.size() - 1).isLowSurrogate() ? 2 : 1);
    return stem + mark + ending;
}

constexpr int MaxNumberedNames = 1000;

}

MyHTTPConnection::MyHTTPConnection(const QString& uploadFolder)
    : m_folder(uploadFolder)
{
}

MyHTTPConnection::~MyHTTPConnection()
{
    dropPart();
}

void MyHTTPConnection::removeLeftParts(const QString& folder)
{
    QDir dir(folder);
    // QDir::Hidden is needed because part names begin with a dot.
    const QStringList parts = dir.entryList({ kPartPrefix + QLatin1Char('*') }, QDir::Files | QDir::Hidden);
    for (const QString& part : parts) {
        if (dir.remove(part))
            qCInfo(lcUpload) << "removed" << part << "left by an upload that never ended";
    }
}

bool MyHTTPConnection::prepareForBodyWithSize(const QByteArray& contentType)
{
    const QByteArray boundary = VZMultipartParser::boundaryFromContentType(contentType);
    // Without a boundary in the content type the body cannot be split, so nothing is set up.
    if (boundary.isEmpty())
        return false;
    parser = std::make_unique<VZMultipartParser>(boundary);
    parser->onPartBegin = [this](const QMap<QByteArray, QByteArray>& headers) { beginPart(headers); };
    parser->onPartData = [this](const char* data, qsizetype size) { partData(data, size); };
    parser->onPartEnd = [this] { endPart(); };
    // The list is cleared so that the links of an earlier body on this connection are not reported
    // again.
    uploadedFiles.clear();
    return true;
}

bool MyHTTPConnection::processBodyData(const char* data, qsizetype size)
{
    // Once a failure is recorded, every later piece is refused.
    if (!parser || !m_failure.isEmpty())
        return false;
    // Bytes are counted before feeding, so the request cap trips on the piece that crosses it,
    // before any of that piece is parsed.
    m_uploadBytes += size;
    if (m_uploadBytes > maxUploadBytes) {
        fail(QStringLiteral("upload larger than %1 bytes").arg(maxUploadBytes));
        return false;
    }
    if (!parser->feed(data, size)) {
        // m_badRequest is set only for faults in what was sent (a malformed body or an unusable
        // file name), not for folder or disk failures.
        m_badRequest = true;
        fail(QStringLiteral("malformed multipart body"));
        return false;
    }
    // A failure raised by the callbacks during feed also ends the body.
    return m_failure.isEmpty();
}

void MyHTTPConnection::finishBody()
{
    // An open storeFile means the parser never reached the end of that part.
    if (storeFile)
        qCInfo(lcUpload) << "upload ended inside a part; the part is dropped";
    dropPart();
}

void MyHTTPConnection::discardStored()
{
    for (const QString& link : std::as_const(uploadedFiles))
        QFile::remove(QDir(m_folder).filePath(link.mid(link.lastIndexOf(QLatin1Char('/')) + 1)));
    if (!uploadedFiles.isEmpty())
        qCInfo(lcUpload) << "the form was cut short:" << uploadedFiles.size() << "stored files removed";
    uploadedFiles.clear();
}

void MyHTTPConnection::beginPart(const QMap<QByteArray, QByteArray>& headers)
{
    dropPart();
    // The parser goes on to the end of the piece it was given: a stopped upload stores no more.
    if (!m_failure.isEmpty())
        return;
    const QString sent = VZMultipartParser::fileNameFromDisposition(headers.value("content-disposition"));
    // A null name is taken as a field without a file. An empty but non-null one goes on to
    // storedName and fails there.
    if (sent.isNull())
        return; // a plain form field
    const QString name = storedName(sent);
    if (name.isEmpty()) {
        // Stored nowhere, it must not read as done.
        m_badRequest = true;
        fail(QStringLiteral("\"%1\" leaves no name to store a file under: it was not stored").arg(sent));
        return;
    }
    const QString target = QDir(m_folder).filePath(name);
    if (!QDir().mkpath(m_folder)) {
        qCWarning(lcUpload) << "Could not create directory at path:" << m_folder;
        fail(QStringLiteral("no upload folder"));
        return;
    }
    // These checks run before anything is written: the target must resolve inside the folder, and
    // the disk must still hold the reserve.
    if (!VZPathIsInside(target, m_folder) || !enoughSpaceFor(0)) {
        fail(QStringLiteral("no room for the file"));
        return;
    }
    qCDebug(lcUpload) << "Saving file to" << target;
    auto file = std::make_unique<QFile>(
        QDir(m_folder).filePath(kPartPrefix + QUuid::createUuid().toString(QUuid::Id128)));
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        qCWarning(lcUpload) << "Could not create file at path:" << file->fileName();
        fail(QStringLiteral("cannot write the file"));
        return;
    }
    storeFile = std::move(file);
    m_target = target;
    // Both counters restart for each part.
    m_partBytes = 0;
    m_sinceSpaceCheck = 0;
}

void MyHTTPConnection::partData(const char* data, qsizetype size)
{
    if (!storeFile)
        return;
    // The size is counted before the checks, so a piece that would take the part past maxPartBytes
    // is not written, and fail drops the whole part.
    m_partBytes += size;
    m_sinceSpaceCheck += size;
    if (m_partBytes > maxPartBytes) {
        fail(QStringLiteral("file larger than %1 bytes").arg(maxPartBytes));
        return;
    }
    if (m_sinceSpaceCheck >= SpaceCheckEvery) {
        m_sinceSpaceCheck = 0;
        // This asks for room for the next 8 MiB on top of the reserve.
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
    // The file is flushed and closed before linking, so the stored name sees all the data. A
    // failed flush removes the temporary.
    storeFile->close();
    const QString temporary = storeFile->fileName();
    storeFile.reset();
    if (!flushed) {
        QFile::remove(temporary);
        fail(QStringLiteral("writing the file failed"));
        return;
    }
    // link() never replaces an existing name: a file already stored under the name is kept, and
    // this one takes the first numbered name still free, so neither is lost.
    const QByteArray from = QFile::encodeName(temporary);
    const QString name = QFileInfo(m_target).fileName();
    QString stored;
    for (int number = 1; stored.isEmpty() && number <= MaxNumberedNames; ++number) {
        const QString target = QDir(m_folder).filePath(numberedName(name, number));
        // On EEXIST the next number is tried: with a.txt taken, "a (2).txt" comes next. Any other
        // error stops the loop.
        if (::link(from.constData(), QFile::encodeName(target).constData()) == 0)
            stored = target;
        else if (errno != EEXIST)
            break;
    }
    // The temporary name is removed in every case; after a successful link the data stays under
    // the stored name.
    QFile::remove(temporary);
    if (stored.isEmpty()) {
        qCWarning(lcUpload) << "Could not create file at path:" << m_target;
        fail(QStringLiteral("cannot store the file under its name"));
        return;
    }
    // Links are recorded as /upload/<name>; discardStored and replyPage take the part after the
    // last slash.
    uploadedFiles << QStringLiteral("/upload/") + QFileInfo(stored).fileName();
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
    // When the folder's storage cannot be queried, the space check passes.
    if (!storage.isValid())
        return true;
    return storage.bytesAvailable() - bytes >= reservedFreeBytes;
}

void MyHTTPConnection::fail(const QString& why)
{
    // Only the first reason is kept; later calls just drop the part.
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
        // The name is percent-encoded in the link and HTML-escaped in its text.
        const QByteArray href = "/upload/" + QUrl::toPercentEncoding(name);
        links += "<a href=\"" + href + "\"> " + name.toHtmlEscaped().toUtf8() + " </a><br/>";
    }
    QByteArray page = pageTemplate;
    // Every occurrence of %MyFiles% in the template is replaced.
    return page.replace("%MyFiles%", links);
}
