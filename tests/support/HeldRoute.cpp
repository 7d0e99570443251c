#include "HeldRoute.h"

namespace fixture {

HeldRoute::HeldRoute(Server& server, const QByteArray& path, const Response& response)
    : m_server(server)
    , m_path(path)
{
    m_server.removeRoute(path);
    m_server.addRoute(path, Handler([gates = m_gates, response](const Request&) {
        gates->arrived.release();
        // Bounded, so that a failed test never leaves a server thread waiting for good.
        gates->release.tryAcquire(1, 60000);
        return response;
    }));
}

HeldRoute::~HeldRoute()
{
    release();
    m_server.removeRoute(m_path);
}

bool HeldRoute::arrived() const
{
    return m_gates->arrived.available() > 0;
}

void HeldRoute::release()
{
    m_gates->release.release();
}

} // namespace fixture
