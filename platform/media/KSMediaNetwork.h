#pragma once

#include <QByteArray>
#include <QNetworkProxy>
#include <QString>
#include <QUrl>

#include <functional>

class QObject;

// What the player (FFmpeg's http protocol, under libmpv) does with the network, which Qt cannot tell us:
// it follows http_proxy/no_proxy from the environment, and fails with one text for any cause.
namespace KSMediaNetwork {

// The proxy the backend takes for the address, from the environment as it reads it.
QNetworkProxy proxyFor(const QUrl& url);

// Asks the address again, the way the backend did, and gives the user a text saying what failed:
// the site's HTTP status, the proxy or the connection; "播放失败" where nothing better is known.
// The answer comes on the context's thread, not at all once the context is gone.
void explainFailure(const QUrl& url, QObject* context, std::function<void(const QString&)> told);

} // namespace KSMediaNetwork
