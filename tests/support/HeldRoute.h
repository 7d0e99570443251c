#pragma once

#include "FixtureServer.h"

#include <QSemaphore>

#include <memory>

namespace fixture {

// A route whose answer is held back until release(), so that a test can act while a request is
// in flight. The route goes (and a held answer is let go) when this goes.
class HeldRoute {
public:
    HeldRoute(Server& server, const QByteArray& path, const Response& response);
    ~HeldRoute();
    HeldRoute(const HeldRoute&) = delete;
    HeldRoute& operator=(const HeldRoute&) = delete;

    // True once the request has reached the server.
    bool arrived() const;
    void release();

private:
    struct Gates {
        QSemaphore arrived;
        QSemaphore release;
    };
    Server& m_server;
    QByteArray m_path;
    std::shared_ptr<Gates> m_gates = std::make_shared<Gates>();
};

} // namespace fixture
