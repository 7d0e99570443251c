#pragma once

#include <QHostAddress>
#include <QString>

#include <memory>

class KSServiceAnnouncer;
class VZUploadListener;

// The local-network upload server: the form page, POST "/upload.html" (files stored through
// MyHTTPConnection) and GET "/upload/<name>". Nothing else is served. It listens on 127.0.0.1 and on
// the given local address, on one port the system chooses, and answers only peers of that
// address's subnet (and this machine); other peers are closed as soon as they connect. Every
// connection is held by one event loop (VZUploadListener): a request's head is due within
// headerDeadlineMs, and a body or a download ends only when nothing of it moves for silenceMs.
// The first server started on the upload folder removes the parts a killed one left there.
class VZUploadServer {
public:
    VZUploadServer();
    ~VZUploadServer();
    VZUploadServer(const VZUploadServer&) = delete;
    VZUploadServer& operator=(const VZUploadServer&) = delete;

    // localAddress may be null (loopback only). False when no port could be bound.
    bool start(const QHostAddress& localAddress = {}, int prefixLength = 24);
    void stop();
    bool isRunning() const { return m_listener != nullptr; }
    quint16 port() const { return m_port; }

    // "upload" in the documents folder.
    static QString uploadFolder();
    // Tests change them; a server started afterwards uses them.
    static int headerDeadlineMs;
    static int silenceMs;
    static int maxConnections;

private:
    bool peerAllowed(const QHostAddress& remoteAddress) const;

    // Servers started and not stopped, all on the GUI thread.
    static int s_running;

    std::unique_ptr<VZUploadListener> m_listener;
    std::unique_ptr<KSServiceAnnouncer> m_announcer;
    QHostAddress m_local;
    int m_prefixLength = 24;
    quint16 m_port = 0;
};
