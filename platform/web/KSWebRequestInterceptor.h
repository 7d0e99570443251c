#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

using KSHeaderList = QList<QPair<QByteArray, QByteArray>>;

// Puts a page's own request headers (Referer included) on its main-frame load. Headers set on a
// QWebEngineHttpRequest are dropped by the engine, so they travel through the profile instead.
class KSWebRequestInterceptor : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    explicit KSWebRequestInterceptor(QObject* parent = nullptr);

    // The headers go on main-frame requests for `target` only (fragment ignored), so an allowed
    // navigation elsewhere never carries them.
    void setHeaders(const QUrl& target, const KSHeaderList& headers);
    void clear();

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

    // A Referer from another origin than the request's is cut to its origin ("scheme://host[:port]/"):
    // the engine aborts loads whose cross-origin Referer carries a path.
    static QByteArray refererFor(const QByteArray& referer, const QUrl& requestUrl);

private:
    mutable QMutex m_mutex;
    QUrl m_target;
    KSHeaderList m_headers;
};
