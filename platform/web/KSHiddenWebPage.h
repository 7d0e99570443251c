#pragma once

#include "web/KSWebRequestInterceptor.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <functional>

#include <QWebEnginePage>
#include <QWebEngineProfile>

// An off-screen web page that runs a site's own scripts: its own off-the-record profile, headers
// through the profile's interceptor, navigations limited to an allow-list, no new windows, no
// permissions, no file access. Lives on the GUI thread.
class KSHiddenWebPage : public QObject {
    Q_OBJECT
public:
    explicit KSHiddenWebPage(QObject* parent = nullptr);
    ~KSHiddenWebPage() override;

    // A navigation is allowed when it is http(s) and its address without query and fragment
    // contains one of the parts. An empty list allows nothing.
    void setAllowList(const QStringList& parts);
    QStringList allowList() const { return m_allowList; }
    static bool isNavigationAllowed(const QUrl& url, const QStringList& parts);

    // Loads url into a fresh page (so scripts never see the previous document). A load that has
    // not finished after timeoutMs is stopped and reported as failed.
    void load(const QUrl& url, const KSHeaderList& headers, int timeoutMs = 15000);
    void stop();
    bool isLoading() const { return m_loading; }

    // Runs script in the page's main world; done receives the result (invalid on error or when
    // there is no page). done is called on the GUI thread, also when the loaded page went away,
    // but never once this object is destroyed.
    void runJavaScript(const QString& script, std::function<void(const QVariant&)> done);

    QWebEnginePage* page() const { return m_page; }

signals:
    // The navigation of the current load has started to show its document.
    void committed();
    // The current load ended; ok is false for a refused, failed or timed-out load. Sent again
    // each time a later navigation of the loaded page ends (a reload, or a script or redirect
    // moving it on), except one the allow-list refused, which leaves the page as it was.
    void finished(bool ok);
    // A navigation the allow-list refused (the page stays where it was).
    void navigationRefused(const QUrl& url);

private:
    class Page;
    void ensureProfile();
    void dropPage();
    void releaseEngine();
    static void releaseAllPages();

    QStringList m_allowList;
    QPointer<QWebEngineProfile> m_profile;
    QPointer<QWebEnginePage> m_page;
    KSWebRequestInterceptor* m_interceptor = nullptr;
    QTimer m_timeout;
    bool m_loading = false;
    bool m_committed = false;
    bool m_refusedMainFrame = false; // since the last navigation ended
    quint64 m_loadId = 0;
};
