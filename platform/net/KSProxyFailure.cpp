/*
 * Decides whether a failed reply is the proxy's fault and gives the shared wording for it. The url
 * overload asks Qt's proxy factory only about a refused connection, the one error whose cause
 * depends on how the request is routed.
 */
#include "net/KSProxyFailure.h"

#include <QNetworkProxy>

namespace KSProxyFailure {

bool isProxyError(QNetworkReply::NetworkError error, bool proxied)
{
    // This relies on the proxy errors lying next to each other in the enum, from
    // ProxyConnectionRefusedError through ProxyTimeoutError.
    return (error >= QNetworkReply::ProxyConnectionRefusedError && error <= QNetworkReply::ProxyTimeoutError)
        || (proxied && error == QNetworkReply::ConnectionRefusedError);
}

bool isProxyError(QNetworkReply::NetworkError error, const QUrl& url)
{
    if (error != QNetworkReply::ConnectionRefusedError)
        return isProxyError(error);
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    // A NoProxy or DefaultProxy answer does not count as a proxy in the way, so a refusal to such
    // a url stays a network error.
    return !proxies.isEmpty() && proxies.constFirst().type() != QNetworkProxy::NoProxy
        && proxies.constFirst().type() != QNetworkProxy::DefaultProxy;
}

QString title()
{
    return QStringLiteral("代理服务器连接失败");
}

QString hint()
{
    return QStringLiteral("请检查代理设置（http_proxy）后重试");
}

}
