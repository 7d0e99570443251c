#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fixture {

// A GET of path sent to 127.0.0.1:port on a socket whose receive window is small, so a server
// answering with a large file soon waits on its reader. The socket, or -1 when it could not
// connect or send; the caller closes it.
inline int smallWindowGet(quint16 port, const QByteArray& path)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket < 0)
        return -1;
    const int window = 4096;
    setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const QByteArray request = "GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n";
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::send(socket, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size()) {
        ::close(socket);
        return -1;
    }
    return socket;
}

} // namespace fixture
