/*
 * Builds the failure messages the media relay shows the user. Each function returns fixed text,
 * and most add a hint to retry later or to check the network. tellError sorts a Qt network error
 * into the proxy, time-out, connection or fallback message, trying them in that order.
 */
#include "media/KSMediaNetwork.h"

#include "net/KSProxyFailure.h"

namespace {

QString tryAgainLater()
{
    return QStringLiteral("\n请稍后重试，或更换其他源");
}

QString checkNetwork()
{
    return QStringLiteral("\n请检查网络是否正常后重试");
}

} // namespace

namespace KSMediaNetwork {

QString tellStatus(int status)
{
    // 401, 403, 407, 429 and 451 are told as the site refusing access, and any other status, such
    // as 500, as a site error. Both messages embed the number and add the retry hint.
    switch (status) {
    case 401:
    case 403:
    case 407:
    case 429:
    case 451:
        return QStringLiteral("网站拒绝了访问（HTTP %1）").arg(status) + tryAgainLater();
    default:
        return QStringLiteral("网站出错了（HTTP %1）").arg(status) + tryAgainLater();
    }
}

QString tellError(QNetworkReply::NetworkError error, const QUrl& url)
{
    if (KSProxyFailure::isProxyError(error, url))
        return KSProxyFailure::title() + QLatin1Char('\n') + KSProxyFailure::hint();
    // Cancellation is told as a time-out. Time-out and cancellation lie inside the connection
    // range below, so they must be taken first or they would read as a plain connection failure.
    if (error == QNetworkReply::TimeoutError || error == QNetworkReply::OperationCanceledError)
        return timedOut();
    // Qt numbers connection-level errors below its proxy errors. Later errors, such as content or
    // protocol ones, fall through to playbackFailed.
    if (error > QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError)
        return QStringLiteral("网络连接失败") + checkNetwork();
    return playbackFailed();
}

QString notMedia()
{
    return QStringLiteral("网站给出的不是视频") + tryAgainLater();
}

QString brokenList()
{
    return QStringLiteral("网站的播放列表有误") + tryAgainLater();
}

QString timedOut()
{
    return QStringLiteral("网络连接超时") + checkNetwork();
}

QString playbackFailed()
{
    return QStringLiteral("播放失败");
}

} // namespace KSMediaNetwork
