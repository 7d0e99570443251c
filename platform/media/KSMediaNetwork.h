#pragma once

#include <QByteArray>
#include <QNetworkProxy>
#include <QString>
#include <QUrl>

#include <functional>

class QObject;

// What the media backend (ffmpeg's http protocol) does with the network, which Qt cannot tell us:
// it follows http_proxy/no_proxy from the environment, and fails with one text for any cause.
namespace KSMediaNetwork {

// Adds 127.0.0.1 and localhost to no_proxy and NO_PROXY, keeping the user's entries: the backend's
// requests to the playlist relay must never go to a proxy. Call before any thread starts.
void keepLoopbackOffProxy();
// The entries with the loopback ones added when missing.
QByteArray withLoopback(const QByteArray& entries);

// The proxy the backend takes for the address, from the environment as it reads it.
QNetworkProxy proxyFor(const QUrl& url);

// Asks the address again, the way the backend did, and gives the user a text saying what failed:
// the site's HTTP status, the proxy or the connection; "播放失败" where nothing better is known.
// The answer comes on the context's thread, not at all once the context is gone.
void explainFailure(const QUrl& url, QObject* context, std::function<void(const QString&)> told);

} // namespace KSMediaNetwork
