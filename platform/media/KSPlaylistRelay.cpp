#include "KSPlaylistRelay.h"

#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

constexpr qsizetype kMaxRequest = 8192;
// The backend sends its request as soon as it connects; a connection that says nothing holds a
// descriptor of ours for as long as another program wishes.
constexpr int kGraceMs = 5000;
// The backend keeps a few open at once (the master's, the video's, the sound's).
constexpr int kMaxConnections = 32;

void drop(QTcpSocket* socket)
{
    socket->setProperty("closed", true);
    socket->abort();
    socket->deleteLater();
}

// Makes room for a new connection by closing the oldest one that has not asked for anything yet,
// or else the oldest.
void keepWithinCap(QTcpServer* server)
{
    QList<QTcpSocket*> open;
    for (QTcpSocket* socket : server->findChildren<QTcpSocket*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!socket->property("closed").toBool())
            open << socket;
    }
    if (open.size() <= kMaxConnections)
        return;
    QTcpSocket* oldest = open.first();
    for (QTcpSocket* socket : std::as_const(open)) {
        if (!socket->property("answered").toBool() && socket->bytesAvailable() == 0) {
            oldest = socket;
            break;
        }
    }
    drop(oldest);
}

}

KSPlaylistRelay::KSPlaylistRelay(QObject* parent)
    : QObject(parent)
{
    // Another program on the machine cannot guess where the playlists are.
    m_prefix = '/' + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
    m_thread.setObjectName(QStringLiteral("playlist relay"));
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
    QMetaObject::invokeMethod(
        m_worker,
        [this, texts = m_texts] {
            auto* server = new QTcpServer(m_worker);
            if (!server->listen(QHostAddress::LocalHost))
                return;
            m_port = server->serverPort();
            connect(server, &QTcpServer::newConnection, server, [server, texts] {
                while (QTcpSocket* socket = server->nextPendingConnection()) {
                    connect(
                        socket, &QTcpSocket::readyRead, socket, [socket, texts] { answer(socket, *texts); });
                    connect(socket, &QTcpSocket::disconnected, socket, [socket] { drop(socket); });
                    QTimer::singleShot(kGraceMs, socket, [socket] {
                        if (!socket->property("answered").toBool())
                            drop(socket);
                    });
                    keepWithinCap(server);
                }
            });
        },
        Qt::BlockingQueuedConnection);
}

KSPlaylistRelay::~KSPlaylistRelay()
{
    m_thread.quit();
    m_thread.wait();
}

void KSPlaylistRelay::clear()
{
    QMutexLocker lock(&m_texts->mutex);
    m_texts->byPath.clear();
    m_texts->firstByPath.clear();
    ++m_generation;
}

QUrl KSPlaylistRelay::put(const QString& name, const QByteArray& text, const QByteArray& first)
{
    const QByteArray path = m_prefix + '/' + QByteArray::number(m_generation) + '/' + name.toUtf8();
    {
        QMutexLocker lock(&m_texts->mutex);
        m_texts->byPath.insert(path, text);
        if (!first.isEmpty())
            m_texts->firstByPath.insert(path, first);
    }
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_port);
    url.setPath(QString::fromUtf8(path));
    return url;
}

void KSPlaylistRelay::answer(QTcpSocket* socket, Texts& texts)
{
    if (socket->property("answered").toBool())
        return;
    const QByteArray head = socket->peek(kMaxRequest);
    if (!head.contains("\r\n\r\n") && head.size() < kMaxRequest)
        return; // the rest of the request is still coming
    socket->setProperty("answered", true);
    const QList<QByteArray> request = head.left(head.indexOf("\r\n")).split(' ');
    const bool get = request.size() == 3 && (request.at(0) == "GET" || request.at(0) == "HEAD");
    QByteArray text;
    bool found = false;
    if (get) {
        QMutexLocker lock(&texts.mutex);
        const auto it = texts.byPath.constFind(request.at(1));
        found = it != texts.byPath.constEnd();
        // Only a GET takes the first text: a HEAD before it must not leave the backend the rest.
        if (found && texts.firstByPath.contains(request.at(1)))
            text = request.at(0) == "GET" ? texts.firstByPath.take(request.at(1))
                                          : texts.firstByPath.value(request.at(1));
        else if (found)
            text = *it;
    }
    QByteArray reply;
    if (!found) {
        reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    } else {
        reply = "HTTP/1.1 200 OK\r\nContent-Type: application/vnd.apple.mpegurl\r\nContent-Length: "
            + QByteArray::number(text.size()) + "\r\nConnection: close\r\n\r\n";
        if (request.at(0) == "GET")
            reply += text;
    }
    socket->write(reply);
    socket->disconnectFromHost();
}
