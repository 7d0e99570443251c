#pragma once

#include <QNetworkReply>
#include <QString>
#include <QUrl>

// A connection that failed at the proxy, told in the same words wherever a failure names it (the
// lists, the pages, the player): the person is sent to the proxy setting, not to the network.
namespace KSProxyFailure {

// Whether error is the proxy's: one of the proxy errors, or a refused connection made through a
// proxy (proxied): Qt reports a proxy that takes no connection as a refused connection.
bool isProxyError(QNetworkReply::NetworkError error, bool proxied = false);
// The same for a request of the program's own network access to url, which is looked up for a
// proxy only when the answer depends on it.
bool isProxyError(QNetworkReply::NetworkError error, const QUrl& url);
// "代理服务器连接失败" and what to do about it.
QString title();
QString hint();

}
