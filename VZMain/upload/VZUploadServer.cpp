/*
 * Builds the upload server on VZUploadListener: start() binds loopback and the local address on
 * one port, lets in only loopback and the given subnet, and announces the port as an HTTP service.
 * Its router serves the form page, downloads of regular files in the upload folder and form
 * uploads through FormUpload, which feeds the body to MyHTTPConnection and turns how it ended into
 * a status. s_running counts started servers so only the first cleans the folder.
 */
#include "upload/VZUploadServer.h"

#include "net/KSServiceAnnouncer.h"
#include "store/KSFolders.h"
#include "upload/MyHTTPConnection.h"
#include "upload/VZUploadExchange.h"
#include "upload/VZUploadListener.h"
#include "upload/VZUploadLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUrl>

namespace {

VZUploadReply notFound()
{
    return VZUploadReply::text(404, "Not Found");
}

// A page that cannot be opened gives empty content; the paths starting with ':/' are the program's
// resources.
QByteArray resource(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A name taken from a GET path: one component of a regular file directly inside the folder.
QString servedFile(const QString& folder, const QString& name)
{
    // Refusing '/', '\\' and NUL keeps the name a single component of folder; an empty name is
    // refused too.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QChar(0)))
        return {};
    const QString path = QDir(folder).filePath(name);
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile())
        return {};
    return path;
}

VZUploadReply download(const QString& folder, const QByteArray& sent)
{
    // The path came percent-decoded, so '%2F' arrives here as '/' and is refused by servedFile.
    const QString name = QString::fromUtf8(sent);
    // Hidden names are the server's own parts still being received (and ".", ".."); the screen
    // lists none of them.
    if (name.startsWith(QLatin1Char('.')))
        return VZUploadReply::text(
            404, "names that start with a dot are not served: uploads are never stored under one");
    const QString path = servedFile(folder, name);
    if (path.isEmpty())
        return notFound();
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        return notFound();
    VZUploadReply reply;
    reply.contentType = "application/octet-stream";
    // filename* carries names outside ASCII; 'a b.zip' is sent as a%20b.zip.
    reply.headers.emplaceBack("Content-Disposition",
        "attachment; filename*=UTF-8''" + QUrl::toPercentEncoding(QFileInfo(path).fileName()));
    reply.headers.emplaceBack("X-Content-Type-Options", "nosniff");
    reply.file = std::move(file);
    return reply;
}

// An upload through the form: the body is parsed as it comes and its files stored by
// MyHTTPConnection.
class FormUpload : public VZUploadExchange {
public:
    FormUpload(const VZUploadRequest& request, const QString& folder, const QByteArray& replyTemplate)
        : m_connection(folder)
        , m_replyTemplate(replyTemplate)
    {
        // Whether the content type is a multipart form is settled by MyHTTPConnection here; a
        // declared length above maxUploadBytes marks the request too large before any body byte.
        m_isForm = m_connection.prepareForBodyWithSize(request.header("content-type"));
        const QByteArray length = request.header("content-length");
        m_tooLarge = !length.isEmpty() && length.toLongLong() > MyHTTPConnection::maxUploadBytes;
    }

    bool wantsBody() const override { return m_isForm && !m_tooLarge; }
    bool takeBody(const char* data, qsizetype size) override
    {
        return m_connection.processBodyData(data, size);
    }

    // Checks run in order: not a form, too large, then how the body ended. finishBody comes before
    // that, so a read body is finished whether it came whole, stalled or was refused.
    VZUploadReply answer(BodyEnd end) override
    {
        if (!m_isForm)
            return VZUploadReply::text(400, "no multipart form body");
        if (m_tooLarge)
            return VZUploadReply::text(
                413, "upload larger than " + QByteArray::number(MyHTTPConnection::maxUploadBytes) + " bytes");
        m_connection.finishBody();
        if (end == BodyEnd::Silent)
            return VZUploadReply::text(
                408, "nothing more of the upload came for a long while: it was stopped");
        if (end == BodyEnd::Refused)
            return VZUploadReply::text(
                m_connection.isBadRequest() ? 400 : 413, m_connection.failure().toUtf8());
        if (!m_connection.isComplete()) {
            m_connection.discardStored();
            return VZUploadReply::text(400, "the form ended before its closing boundary: nothing was stored");
        }
        return VZUploadReply::text(200, m_connection.replyPage(m_replyTemplate), "text/html; charset=utf-8");
    }

private:
    MyHTTPConnection m_connection;
    const QByteArray m_replyTemplate;
    bool m_isForm = false;
    bool m_tooLarge = false;
};

}

int VZUploadServer::headerDeadlineMs = 10000;
int VZUploadServer::silenceMs = 30000;
int VZUploadServer::maxConnections = VZUploadListener::Limits().maxConnections;
int VZUploadServer::s_running = 0;

VZUploadServer::VZUploadServer() = default;

VZUploadServer::~VZUploadServer()
{
    stop();
}

QString VZUploadServer::uploadFolder()
{
    return QDir(KSFolders::documentsPath()).filePath(QStringLiteral("upload"));
}

bool VZUploadServer::peerAllowed(const QHostAddress& remoteAddress) const
{
    QHostAddress peer = remoteAddress;
    bool mapped = false;
    const quint32 v4 = peer.toIPv4Address(&mapped);
    if (mapped)
        peer = QHostAddress(v4);
    if (peer.isLoopback())
        return true;
    return !m_local.isNull() && peer.isInSubnet(m_local, m_prefixLength);
}

bool VZUploadServer::start(const QHostAddress& localAddress, int prefixLength)
{
    stop();
    m_local = localAddress;
    m_prefixLength = prefixLength;
    const QString folder = uploadFolder();
    // Another server on the folder may be receiving parts.
    if (s_running == 0)
        MyHTTPConnection::removeLeftParts(folder);
    // The pages are read once per start and copied into the router, which runs on the listener's
    // thread.
    const QByteArray formPage = resource(QStringLiteral(":/web/index.html"));
    const QByteArray replyTemplate = resource(QStringLiteral(":/web/upload.html"));
    // HEAD arrives as GET and reaches the same routes; anything else gets nullptr.
    auto route = [folder, formPage, replyTemplate](
                     const VZUploadRequest& request) -> std::unique_ptr<VZUploadExchange> {
        if (request.method == "GET" && (request.path == "/" || request.path == "/index.html"))
            return VZUploadExchange::replying(VZUploadReply::text(200, formPage, "text/html; charset=utf-8"));
        // mid(8) drops the 8 characters of '/upload/', so '/upload/a.zip' names 'a.zip' and
        // '/upload/' alone names nothing, which is 404.
        if (request.method == "GET" && request.path.startsWith("/upload/"))
            return VZUploadExchange::replying(download(folder, request.path.mid(8)));
        if (request.method == "POST" && request.path == "/upload.html")
            return std::make_unique<FormUpload>(request, folder, replyTemplate);
        return nullptr;
    };

    VZUploadListener::Limits limits;
    limits.maxConnections = maxConnections;
    limits.headerDeadline = std::chrono::milliseconds(headerDeadlineMs);
    limits.silence = std::chrono::milliseconds(silenceMs);
    // The peer check calls back into this object from the listener's thread and reads m_local and
    // m_prefixLength, set above.
    m_listener = std::make_unique<VZUploadListener>(
        [this](const QHostAddress& peer) { return peerAllowed(peer); }, route, limits);
    // Loopback first, then the local address on the same port.
    QList<QHostAddress> addresses { QHostAddress(QHostAddress::LocalHost) };
    if (!localAddress.isNull() && !localAddress.isLoopback())
        addresses.append(localAddress);
    m_port = m_listener->start(addresses);
    // A failed start has already ended the listener's thread; dropping it keeps isRunning() false
    // and s_running uncounted.
    if (m_port == 0) {
        m_listener.reset();
        qCWarning(lcUpload) << "the upload server could not bind a port";
        return false;
    }
    m_announcer = std::make_unique<KSServiceAnnouncer>(
        QStringLiteral("Kestrelle"), QStringLiteral("_http._tcp."), m_port);
    qCInfo(lcUpload) << "upload server on port" << m_port;
    ++s_running;
    return true;
}

void VZUploadServer::stop()
{
    if (m_listener)
        --s_running;
    m_announcer.reset();
    m_listener.reset();
    m_port = 0;
}
