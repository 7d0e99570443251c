#pragma once

#include <QHostAddress>
#include <QString>

#include <memory>
#include <thread>
#include <vector>

class KSServiceAnnouncer;
class VZUploadListener;

// The local-network upload server: the form page, POST "/upload.html" (files stored through
// MyHTTPConnection) and GET "/upload/<name>". Nothing else is served. It listens on 127.0.0.1 and on
// the given local address, on one port the system chooses, and answers only peers of that
// address's subnet (and this machine); other peers are closed as soon as they connect. A request's
// headers are due within headerDeadlineMs of its connection, and its body must keep up a minimum
// rate after bodyGraceMs (VZUploadListener).
class VZUploadServer {
public:
    VZUploadServer();
    ~VZUploadServer();
    VZUploadServer(const VZUploadServer&) = delete;
    VZUploadServer& operator=(const VZUploadServer&) = delete;

    // localAddress may be null (loopback only). False when no port could be bound.
    bool start(const QHostAddress& localAddress = {}, int prefixLength = 24);
    void stop();
    bool isRunning() const { return !m_servers.empty(); }
    quint16 port() const { return m_port; }

    // "upload" in the documents folder.
    static QString uploadFolder();
    static constexpr int MaxConnections = 8;
    // Tests shorten them; a server started afterwards uses them.
    static int headerDeadlineMs;
    static int bodyGraceMs;

private:
    bool peerAllowed(const std::string& remoteAddress) const;

    std::vector<std::unique_ptr<VZUploadListener>> m_servers;
    std::vector<std::thread> m_threads;
    std::unique_ptr<KSServiceAnnouncer> m_announcer;
    QHostAddress m_local;
    int m_prefixLength = 24;
    quint16 m_port = 0;
};
