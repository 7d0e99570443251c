#include "web/KSHiddenWebPage.h"

#include "app/KSLog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSet>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>

namespace {

// Every live hidden page, so the engine pieces can be released before the application object
// goes (the web engine must not outlive it).
QSet<KSHiddenWebPage*>& livePages()
{
    static QSet<KSHiddenWebPage*> pages;
    return pages;
}

bool postRoutineAdded = false;

// Pages whose deletion is queued, and profiles waiting for them or queued themselves: the engine
// may still have work queued for a page just let go, and a profile must outlive its pages.
struct Retired {
    QList<QPointer<QWebEnginePage>> pages;
    QList<QPointer<QWebEngineProfile>> waiting;
    QList<QPointer<QWebEngineProfile>> queued;
};

Retired& retired()
{
    static Retired r;
    return r;
}

bool hasRetiringPage(const QWebEngineProfile* profile)
{
    for (const auto& page : std::as_const(retired().pages)) {
        if (page && page->profile() == profile)
            return true;
    }
    return false;
}

// Profiles no page needs any more go at the next turn of the event loop.
void releaseIdleProfiles()
{
    Retired& r = retired();
    const auto gone = [](const auto& object) { return object.isNull(); };
    r.pages.removeIf(gone);
    r.waiting.removeIf(gone);
    r.queued.removeIf(gone);
    for (qsizetype i = r.waiting.size() - 1; i >= 0; --i) {
        QWebEngineProfile* profile = r.waiting.at(i);
        if (hasRetiringPage(profile))
            continue;
        r.waiting.removeAt(i);
        r.queued << profile;
        profile->deleteLater();
    }
}

void retirePage(QWebEnginePage* page)
{
    page->triggerAction(QWebEnginePage::Stop);
    retired().pages << page;
    QObject::connect(page, &QObject::destroyed, qApp, [] { releaseIdleProfiles(); });
    page->deleteLater();
}

void retireProfile(QWebEngineProfile* profile)
{
    profile->setParent(nullptr);
    retired().waiting << profile;
    releaseIdleProfiles();
}

}

class KSHiddenWebPage::Page : public QWebEnginePage {
public:
    Page(QWebEngineProfile* profile, KSHiddenWebPage* owner)
        : QWebEnginePage(profile, nullptr)
        , m_owner(owner)
    {
    }
    // Let go by its owner: whatever it still does reaches nobody.
    void detach() { m_owner = nullptr; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        // A page let go lives on until its deletion comes round; it goes nowhere meanwhile.
        if (!m_owner)
            return false;
        if (isNavigationAllowed(url, m_owner->allowList()))
            return true;
        if (isMainFrame)
            m_owner->m_refusedMainFrame = true;
        emit m_owner->navigationRefused(url);
        return false;
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    void javaScriptAlert(const QUrl&, const QString&) override { }
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override
    {
    }

private:
    QPointer<KSHiddenWebPage> m_owner;
};

KSHiddenWebPage::KSHiddenWebPage(QObject* parent)
    : QObject(parent)
{
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        if (!m_loading)
            return;
        qCInfo(lcKSWeb) << "hidden page: load timed out";
        m_loading = false;
        dropPage();
        emit finished(false);
    });
    livePages().insert(this);
}

KSHiddenWebPage::~KSHiddenWebPage()
{
    livePages().remove(this);
    releaseEngine();
}

void KSHiddenWebPage::setAllowList(const QStringList& parts)
{
    m_allowList = parts;
}

bool KSHiddenWebPage::isNavigationAllowed(const QUrl& url, const QStringList& parts)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return false;
    const QString address
        = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
    const QString decoded = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
    for (const QString& part : parts) {
        if (part.isEmpty())
            continue;
        if (address.contains(part) || decoded.contains(part))
            return true;
    }
    return false;
}

void KSHiddenWebPage::ensureProfile()
{
    if (m_profile)
        return;
    // No storage name: off the record, nothing written to disk.
    m_profile = new QWebEngineProfile(this);
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    m_interceptor = new KSWebRequestInterceptor(m_profile);
    m_profile->setUrlRequestInterceptor(m_interceptor);
    QWebEngineSettings* s = m_profile->settings();
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::AutoLoadImages, false);
    s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
    s->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    // Added after the engine made its own clean-up routine, so this one runs first.
    if (!postRoutineAdded) {
        postRoutineAdded = true;
        qAddPostRoutine(&KSHiddenWebPage::releaseAllPages);
    }
}

void KSHiddenWebPage::load(const QUrl& url, const KSHeaderList& headers, int timeoutMs)
{
    ensureProfile();
    dropPage();
    ++m_loadId;
    const quint64 id = m_loadId;
    auto* page = new Page(m_profile, this);
    m_page = page;
    connect(page, &QWebEnginePage::featurePermissionRequested, page,
        [page](const QUrl& origin, QWebEnginePage::Feature feature) {
            page->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
        });
    connect(page, &QWebEnginePage::loadProgress, this, [this, id](int) {
        if (id != m_loadId || !m_loading || m_committed)
            return;
        m_committed = true;
        emit committed();
    });
    connect(page, &QWebEnginePage::loadFinished, this, [this, id](bool ok) {
        if (id != m_loadId)
            return;
        const bool refused = std::exchange(m_refusedMainFrame, false);
        if (m_loading) {
            m_loading = false;
            m_timeout.stop();
            emit finished(ok);
            return;
        }
        if (ok || !refused)
            emit finished(ok);
    });
    m_interceptor->setHeaders(url, headers);
    m_loading = true;
    m_committed = false;
    m_refusedMainFrame = false;
    m_timeout.start(timeoutMs);
    page->load(url);
}

void KSHiddenWebPage::stop()
{
    m_timeout.stop();
    m_loading = false;
    dropPage();
}

void KSHiddenWebPage::runJavaScript(const QString& script, std::function<void(const QVariant&)> done)
{
    if (!m_page) {
        QMetaObject::invokeMethod(
            this, [done] { done(QVariant()); }, Qt::QueuedConnection);
        return;
    }
    // The page may go away before the result arrives (a pending script is answered empty then);
    // the answer is delivered from the event loop so a receiver may start a new load at once.
    // Delivered through this object: once it is gone, nobody is called.
    auto called = std::make_shared<bool>(false);
    QPointer<KSHiddenWebPage> self(this);
    auto once = [self, done, called](const QVariant& v) {
        if (*called || !self)
            return;
        *called = true;
        QMetaObject::invokeMethod(
            self.data(), [done, v] { done(v); }, Qt::QueuedConnection);
    };
    connect(m_page, &QObject::destroyed, m_page, [once] { once(QVariant()); });
    m_page->runJavaScript(script, QWebEngineScript::MainWorld, once);
}

void KSHiddenWebPage::dropPage()
{
    if (!m_page)
        return;
    QWebEnginePage* page = m_page;
    m_page = nullptr;
    page->disconnect(this);
    static_cast<Page*>(page)->detach();
    // Deleted from the event loop: this may run inside one of the page's own signals, and the
    // engine may still have work queued for it.
    retirePage(page);
}

void KSHiddenWebPage::releaseEngine()
{
    m_timeout.stop();
    m_loading = false;
    dropPage();
    if (m_profile) {
        QWebEngineProfile* profile = m_profile;
        m_profile = nullptr;
        m_interceptor = nullptr;
        retireProfile(profile);
    }
}

void KSHiddenWebPage::releaseAllPages()
{
    const auto pages = livePages();
    for (KSHiddenWebPage* p : pages)
        p->releaseEngine();
    // No event loop runs any more: what waits for it goes now, every page before its profile.
    Retired& r = retired();
    for (const auto& page : std::exchange(r.pages, {}))
        delete page.data();
    for (const auto& profile : std::exchange(r.waiting, {}) + std::exchange(r.queued, {}))
        delete profile.data();
}
