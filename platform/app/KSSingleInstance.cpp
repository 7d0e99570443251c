/*
 * Keeps one running instance per key, using a QLocalServer named by that key. A later launch calls
 * sendToRunning, which connects, writes each message as one UTF-8 line and disconnects. If that
 * fails, the launch calls listen to become the running instance itself. The running instance
 * buffers each connection's bytes, and when the client disconnects it splits them into lines and
 * emits messagesReceived once.
 */
#include "KSSingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

namespace {
// A wrongly addressed or hostile client cannot make the running instance hold much.
constexpr qint64 kMaxMessageBytes = 64 * 1024;
}

KSSingleInstance::KSSingleInstance(const QString& key, QObject* parent)
    : QObject(parent)
    , m_key(key)
{
}

KSSingleInstance::~KSSingleInstance() = default;

QString KSSingleInstance::keyForHome(const QString& homePath)
{
    // The absolute path makes relative and absolute spellings of one home folder agree. The first
    // 24 hex digits of its SHA-256 give a fixed name of 34 characters.
    const QByteArray canonical = QDir(homePath).absolutePath().toUtf8();
    return QStringLiteral("kestrelle-")
        + QString::fromLatin1(
            QCryptographicHash::hash(canonical, QCryptographicHash::Sha256).toHex().left(24));
}

bool KSSingleInstance::sendToRunning(const QStringList& messages, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(m_key);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray payload;
    for (const QString& message : messages)
        payload += message.toUtf8().replace('\n', ' ') + '\n';
    socket.write(payload);
    socket.flush();
    // Waits until every byte is written or a wait times out, so the disconnect below does not cut
    // the payload short.
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(timeoutMs)) { }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

bool KSSingleInstance::listen()
{
    if (m_server)
        return m_server->isListening();
    m_server = new QLocalServer(this);
    // Only the same user may connect to the socket.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &KSSingleInstance::accept);
    if (m_server->listen(m_key))
        return true;
    // Nobody answered on the name (sendToRunning failed first), so it is left over from a crash.
    QLocalServer::removeServer(m_key);
    return m_server->listen(m_key);
}

bool KSSingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

void KSSingleInstance::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer] {
            buffer->append(socket->readAll());
            // More than 64 KB aborts the connection; its disconnected handler then drops the
            // buffer without emitting.
            if (buffer->size() > kMaxMessageBytes)
                socket->abort();
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            socket->deleteLater();
            if (buffer->size() > kMaxMessageBytes)
                return;
            QStringList messages;
            for (const QByteArray& line : buffer->split('\n'))
                if (!line.isEmpty())
                    messages << QString::fromUtf8(line);
            emit messagesReceived(messages);
        });
    }
}
