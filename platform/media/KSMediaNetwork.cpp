#include "media/KSMediaNetwork.h"

#include "net/KSProxyFailure.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <cstdlib>
#include <memory>

namespace {

QList<QByteArray> entriesOf(const QByteArray& entries)
{
    QList<QByteArray> list;
    for (QByteArray entry : QByteArray(entries).replace(' ', ',').split(',')) {
        entry = entry.trimmed();
        if (!entry.isEmpty())
            list << entry;
    }
    return list;
}

// As ffmpeg matches no_proxy: "*", the host itself, or a domain it lies in (a leading dot or not).
bool exempt(const QByteArray& noProxy, const QString& host)
{
    const QByteArray name = host.toLower().toUtf8();
    for (QByteArray entry : entriesOf(noProxy)) {
        entry = entry.toLower();
        if (entry == "*")
            return true;
        if (entry.startsWith('.'))
            entry.remove(0, 1);
        if (name == entry || name.endsWith('.' + entry))
            return true;
    }
    return false;
}

QString tellStatus(int status)
{
    const QString hint = QStringLiteral("\n请稍后重试，或更换其他源");
    switch (status) {
    case 401:
    case 403:
    case 407:
    case 429:
    case 451:
        return QStringLiteral("网站拒绝了访问（HTTP %1）").arg(status) + hint;
    default:
        return QStringLiteral("网站出错了（HTTP %1）").arg(status) + hint;
    }
}

QString tellError(QNetworkReply::NetworkError error, bool proxied)
{
    const QString checkNetwork = QStringLiteral("\n请检查网络是否正常后重试");
    if (KSProxyFailure::isProxyError(error, proxied))
        return KSProxyFailure::title() + QLatin1Char('\n') + KSProxyFailure::hint();
    if (error == QNetworkReply::TimeoutError || error == QNetworkReply::OperationCanceledError)
        return QStringLiteral("网络连接超时") + checkNetwork;
    if (error > QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError)
        return QStringLiteral("网络连接失败") + checkNetwork;
    return QStringLiteral("播放失败");
}

} // namespace

namespace KSMediaNetwork {

QNetworkProxy proxyFor(const QUrl& url)
{
    // ffmpeg takes only an http:// proxy, for http and https alike.
    const QUrl proxy(QString::fromLocal8Bit(qgetenv("http_proxy")));
    if (proxy.scheme() != u"http" || proxy.host().isEmpty() || exempt(qgetenv("no_proxy"), url.host()))
        return QNetworkProxy(QNetworkProxy::NoProxy);
    return QNetworkProxy(
        QNetworkProxy::HttpProxy, proxy.host(), quint16(proxy.port(80)), proxy.userName(), proxy.password());
}

void explainFailure(const QUrl& url, QObject* context, std::function<void(const QString&)> told)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https") {
        told(QStringLiteral("播放失败"));
        return;
    }
    const QNetworkProxy proxy = proxyFor(url);
    // A manager of its own: the proxy is the backend's, not the one the rest of the program takes.
    auto* network = new QNetworkAccessManager(context);
    network->setProxy(proxy);
    QNetworkRequest request(url);
    request.setTransferTimeout(15000);
    QNetworkReply* reply = network->get(request);
    auto status = std::make_shared<int>(0);
    // The status is all it needs: the body is not read.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, status] {
        *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (*status >= 200 && *status < 400) // 3xx: followed, the next answer tells
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, context,
        [network, reply, status, told = std::move(told), proxied = proxy.type() != QNetworkProxy::NoProxy] {
            network->deleteLater();
            if (!*status)
                *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (*status >= 200 && *status < 300)
                told(QStringLiteral("播放失败")); // the site answers: the media itself failed
            else if (*status >= 300)
                told(tellStatus(*status));
            else
                told(tellError(reply->error(), proxied));
        });
}

} // namespace KSMediaNetwork
