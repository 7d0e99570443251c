/*
 * Adds stored headers to main-frame requests whose address, with its fragment dropped, equals the
 * stored target. setHeaders and clear replace the state under a mutex, because interceptRequest
 * copies the headers under the same lock and then applies them outside it. A Referer header goes
 * through refererFor instead of being set as given.
 */
#include "web/KSWebRequestInterceptor.h"

#include <QMutexLocker>
#include <QWebEngineUrlRequestInfo>

KSWebRequestInterceptor::KSWebRequestInterceptor(QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent)
{
}

void KSWebRequestInterceptor::setHeaders(const QUrl& target, const KSHeaderList& headers)
{
    QMutexLocker lock(&m_mutex);
    m_target = target.adjusted(QUrl::RemoveFragment);
    m_headers = headers;
}

void KSWebRequestInterceptor::clear()
{
    QMutexLocker lock(&m_mutex);
    m_target.clear();
    m_headers.clear();
}

void KSWebRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    // Subresource, subframe and other non-main-frame requests never get the headers.
    if (info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
        return;
    KSHeaderList headers;
    {
        QMutexLocker lock(&m_mutex);
        // An empty target, as after clear() or before any setHeaders, adds nothing.
        if (m_target.isEmpty() || info.requestUrl().adjusted(QUrl::RemoveFragment) != m_target)
            return;
        headers = m_headers;
    }
    for (const auto& [name, value] : headers) {
        if (name.compare("Referer", Qt::CaseInsensitive) == 0) {
            const QByteArray referer = refererFor(value, info.requestUrl());
            // A Referer that does not parse to a URL with a host is left out, not sent as given.
            if (!referer.isEmpty())
                info.setHttpHeader("Referer", referer);
            continue;
        }
        info.setHttpHeader(name, value);
    }
}

QByteArray KSWebRequestInterceptor::refererFor(const QByteArray& referer, const QUrl& requestUrl)
{
    const QUrl from = QUrl::fromEncoded(referer, QUrl::TolerantMode);
    if (!from.isValid() || from.host().isEmpty())
        return {};
    const auto sameOrigin = from.scheme().compare(requestUrl.scheme(), Qt::CaseInsensitive) == 0
        && from.host().compare(requestUrl.host(), Qt::CaseInsensitive) == 0
        && from.port(-1) == requestUrl.port(-1);
    if (sameOrigin)
        return referer;
    QUrl origin;
    origin.setScheme(from.scheme());
    origin.setHost(from.host());
    origin.setPort(from.port(-1));
    origin.setPath(QStringLiteral("/"));
    return origin.toEncoded();
}
