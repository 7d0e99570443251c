#include "upload/VZUploadServer.h"

#include "net/KSServiceAnnouncer.h"
#include "store/KSFolders.h"
#include "upload/MyHTTPConnection.h"
#include "upload/VZUploadListener.h"
#include "upload/VZUploadLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUrl>

#include <httplib.h>

namespace {

const char* const kFormTypeHeader = "X-Kestrelle-Form-Type";

QByteArray resource(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void notFound(httplib::Response& res)
{
    res.status = 404;
    res.set_content("Not Found", "text/plain");
}

// A name taken from a GET path: one component of a regular file directly inside the folder.
QString servedFile(const QString& folder, const std::string& name)
{
    const QString text = QString::fromUtf8(name.data(), qsizetype(name.size()));
    if (text.isEmpty() || text == QLatin1String(".") || text == QLatin1String("..")
        || text.contains(QLatin1Char('/')) || text.contains(QLatin1Char('\\')) || text.contains(QChar(0))
        || text.startsWith(QLatin1String(".part-")))
        return {};
    const QString path = QDir(folder).filePath(text);
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile())
        return {};
    return path;
}

}

int VZUploadServer::headerDeadlineMs = 10000;
int VZUploadServer::bodyGraceMs = 10000;

VZUploadServer::VZUploadServer() = default;

VZUploadServer::~VZUploadServer()
{
    stop();
}

QString VZUploadServer::uploadFolder()
{
    return QDir(KSFolders::documentsPath()).filePath(QStringLiteral("upload"));
}

bool VZUploadServer::peerAllowed(const std::string& remoteAddress) const
{
    QHostAddress peer(QString::fromStdString(remoteAddress));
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
    const std::string formPage = resource(QStringLiteral(":/web/index.html")).toStdString();
    const QByteArray replyTemplate = resource(QStringLiteral(":/web/upload.html"));

    VZUploadListener::Limits limits;
    limits.workers = MaxConnections;
    limits.headerDeadline = std::chrono::milliseconds(headerDeadlineMs);
    limits.bodyGrace = std::chrono::milliseconds(bodyGraceMs);
    auto makeServer = [this, folder, formPage, replyTemplate, limits] {
        auto server = std::make_unique<VZUploadListener>(
            [this](const std::string& address) { return peerAllowed(address); }, limits);
        server->set_payload_max_length(size_t(MyHTTPConnection::maxUploadBytes));
        server->set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
            // The server library would parse a form body itself and hand over no raw bytes; our
            // parser streams parts to disk, so the form's type travels under a header of our own.
            // The request is a non-const object of the library's, handed here as const.
            if (req.method == "POST" && req.path == "/upload.html") {
                auto& request = const_cast<httplib::Request&>(req);
                const std::string type = request.get_header_value("Content-Type");
                request.headers.erase(kFormTypeHeader);
                request.headers.erase("Content-Type");
                request.headers.emplace(kFormTypeHeader, type);
                request.headers.emplace("Content-Type", "application/octet-stream");
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
        auto form = [formPage](const httplib::Request&, httplib::Response& res) {
            res.set_content(formPage, "text/html; charset=utf-8");
        };
        server->Get("/", form);
        server->Get("/index.html", form);
        server->Post("/upload.html",
            [folder, replyTemplate](
                const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
                MyHTTPConnection connection(folder);
                if (!connection.prepareForBodyWithSize(
                        QByteArray::fromStdString(req.get_header_value(kFormTypeHeader)))) {
                    res.status = 400;
                    res.set_content("no multipart form body", "text/plain");
                    return;
                }
                const bool read = reader([&connection](const char* data, size_t size) {
                    return connection.processBodyData(data, qsizetype(size));
                });
                connection.finishBody();
                if (!read && VZUploadListener::bodyTooSlow()) {
                    res.status = 408;
                    res.set_content("the upload came too slowly and was stopped", "text/plain");
                    return;
                }
                if (!read && !connection.failure().isEmpty()) {
                    res.status = connection.isMalformed() ? 400 : 413;
                    res.set_content(connection.failure().toStdString(), "text/plain");
                    return;
                }
                if (read && !connection.isComplete()) {
                    connection.discardStored();
                    res.status = 400;
                    res.set_content(
                        "the form ended before its closing boundary: nothing was stored", "text/plain");
                    return;
                }
                res.set_content(
                    connection.replyPage(replyTemplate).toStdString(), "text/html; charset=utf-8");
            });
        server->Get(R"(/upload/(.*))", [folder](const httplib::Request& req, httplib::Response& res) {
            const QString path = servedFile(folder, req.matches[1].str());
            if (path.isEmpty())
                return notFound(res);
            auto file = std::make_shared<QFile>(path);
            if (!file->open(QIODevice::ReadOnly))
                return notFound(res);
            const QByteArray encoded = QUrl::toPercentEncoding(QFileInfo(path).fileName());
            res.set_header("Content-Disposition", "attachment; filename*=UTF-8''" + encoded.toStdString());
            res.set_header("X-Content-Type-Options", "nosniff");
            res.set_content_provider(size_t(file->size()), "application/octet-stream",
                [file](size_t offset, size_t length, httplib::DataSink& sink) {
                    if (!file->seek(qint64(offset)))
                        return false;
                    const QByteArray chunk = file->read(qint64(qMin<size_t>(length, 64 * 1024)));
                    if (chunk.isEmpty())
                        return false;
                    return sink.write(chunk.constData(), size_t(chunk.size()));
                });
        });
        server->set_error_handler([](const httplib::Request&, httplib::Response& res) {
            if (res.status == 404)
                res.set_content("Not Found", "text/plain");
        });
        return server;
    };

    // Loopback first on a port the system chooses, then the local address on the same port.
    for (int attempt = 0; attempt < 5 && m_servers.empty(); ++attempt) {
        auto loopback = makeServer();
        const int port = loopback->bind_to_any_port("127.0.0.1");
        if (port <= 0)
            continue;
        std::vector<std::unique_ptr<VZUploadListener>> servers;
        servers.push_back(std::move(loopback));
        if (!localAddress.isNull() && !localAddress.isLoopback()) {
            auto local = makeServer();
            if (!local->bind_to_port(localAddress.toString().toStdString(), port)) {
                qCInfo(lcUpload) << "port" << port << "taken on" << localAddress.toString()
                                 << "- trying another";
                continue;
            }
            servers.push_back(std::move(local));
        }
        m_port = quint16(port);
        m_servers = std::move(servers);
    }
    if (m_servers.empty()) {
        qCWarning(lcUpload) << "the upload server could not bind a port";
        return false;
    }
    for (auto& server : m_servers) {
        VZUploadListener* raw = server.get();
        m_threads.emplace_back([raw] { raw->listen_after_bind(); });
    }
    // stop() only reaches a server whose accept loop runs: wait for every loop to start.
    for (auto& server : m_servers) {
        for (int i = 0; i < 2000 && !server->is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m_announcer = std::make_unique<KSServiceAnnouncer>(
        QStringLiteral("Kestrelle"), QStringLiteral("_http._tcp."), m_port);
    qCInfo(lcUpload) << "upload server on port" << m_port;
    return true;
}

void VZUploadServer::stop()
{
    m_announcer.reset();
    for (auto& server : m_servers) {
        server->stop();
        server->closeConnections();
    }
    for (auto& thread : m_threads) {
        if (thread.joinable())
            thread.join();
    }
    m_threads.clear();
    m_servers.clear();
    m_port = 0;
}
