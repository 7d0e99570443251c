#include "web/KSWebView.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QSet>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace {

// Every live view, so pages and profiles can go before the application object does.
QSet<KSWebView*>& liveViews()
{
    static QSet<KSWebView*> views;
    return views;
}

bool postRoutineAdded = false;

// A view draws its page through Qt Quick. Left to the GPU, Qt gives the view's top-level widget a
// native window of its own for it: the device's screen, drawn by the desktop frame through a
// graphics proxy, then shows on the desktop as a second, empty window. Drawn by the software
// renderer, the page is painted like any other widget, inside the frame. Set before the first view
// draws; the views are the only Qt Quick content.
void useSoftwareRendering()
{
    static bool set = false;
    if (set)
        return;
    set = true;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

KSWebView::NavigationType typeOf(QWebEnginePage::NavigationType type)
{
    switch (type) {
    case QWebEnginePage::NavigationTypeLinkClicked:
        return KSWebView::NavigationType::LinkActivated;
    case QWebEnginePage::NavigationTypeFormSubmitted:
        return KSWebView::NavigationType::FormSubmitted;
    case QWebEnginePage::NavigationTypeBackForward:
        return KSWebView::NavigationType::BackForward;
    case QWebEnginePage::NavigationTypeReload:
        return KSWebView::NavigationType::Reload;
    default:
        return KSWebView::NavigationType::Other;
    }
}

// Stands in for a new window only long enough to hear where it was asked to go.
class WindowRequest : public QWebEnginePage {
public:
    WindowRequest(QWebEngineProfile* profile, KSWebView* owner)
        : QWebEnginePage(profile, owner)
        , m_owner(owner)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        if (m_owner && !m_asked) {
            m_asked = true;
            m_owner->decideNavigation({ url, m_owner->classify(type), isMainFrame, true });
        }
        deleteLater();
        return false;
    }

private:
    QPointer<KSWebView> m_owner;
    bool m_asked = false;
};

}

class KSWebView::Page : public QWebEnginePage {
public:
    Page(QWebEngineProfile* profile, KSWebView* owner)
        : QWebEnginePage(profile, owner)
        , m_owner(owner)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        return m_owner->decideNavigation({ url, m_owner->classify(type), isMainFrame, false });
    }
    QWebEnginePage* createWindow(WebWindowType) override { return new WindowRequest(profile(), m_owner); }
    void javaScriptAlert(const QUrl&, const QString&) override { }
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }

private:
    KSWebView* m_owner;
};

KSWebView::KSWebView(QWidget* parent)
    : QWebEngineView(parent)
{
    useSoftwareRendering();
    // No storage name: off the record.
    m_profile = new QWebEngineProfile(this);
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    QWebEngineSettings* s = m_profile->settings();
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    auto* page = new Page(m_profile, this);
    connect(page, &QWebEnginePage::featurePermissionRequested, page,
        [page](const QUrl& origin, QWebEnginePage::Feature feature) {
            page->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
        });
    setPage(page);
    connect(page, &QWebEnginePage::loadStarted, this, [this] {
        m_progress = 0;
        emit estimatedProgressChanged(m_progress);
    });
    connect(page, &QWebEnginePage::loadProgress, this, [this](int percent) {
        const double progress = qBound(0, percent, 100) / 100.0;
        if (progress == m_progress)
            return;
        m_progress = progress;
        emit estimatedProgressChanged(m_progress);
    });
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool) {
        if (m_progress >= 1.0)
            return;
        m_progress = 1.0;
        emit estimatedProgressChanged(m_progress);
    });
    // Input reaches the page through a child widget made later; watch every child.
    installEventFilter(this);
    for (QObject* child : children())
        child->installEventFilter(this);
    liveViews().insert(this);
    // Added after the engine made its own clean-up routine, so this one runs first.
    if (!postRoutineAdded) {
        postRoutineAdded = true;
        qAddPostRoutine(&KSWebView::releaseAll);
    }
}

KSWebView::~KSWebView()
{
    liveViews().remove(this);
    // The view lets go of its page in its own destructor, then deletes it as a child; the
    // profile must outlive the page, so it goes right after it.
    QWebEngineProfile* profile = m_profile;
    if (!profile)
        return;
    profile->setParent(nullptr);
    if (QWebEnginePage* p = page(); p && p->profile() == profile) {
        p->disconnect(this);
        connect(p, &QObject::destroyed, profile, [profile] { delete profile; });
    } else {
        delete profile;
    }
}

void KSWebView::noteUserInput()
{
    m_lastUserInput.start();
}

bool KSWebView::hasRecentUserInput() const
{
    return m_lastUserInput.isValid() && m_lastUserInput.elapsed() <= userActivationMs;
}

KSWebView::NavigationType KSWebView::classify(int pageType) const
{
    const NavigationType type = typeOf(static_cast<QWebEnginePage::NavigationType>(pageType));
    // The engine reports a script's change of location as a link too.
    if (type == NavigationType::LinkActivated && !hasRecentUserInput())
        return NavigationType::Other;
    return type;
}

bool KSWebView::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (watched == this)
            static_cast<QChildEvent*>(event)->child()->installEventFilter(this);
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::TouchEnd:
        noteUserInput();
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)
            noteUserInput();
        break;
    }
    default:
        break;
    }
    return QWebEngineView::eventFilter(watched, event);
}

bool KSWebView::decideNavigation(const NavigationAction& action) const
{
    return !m_policy || m_policy(action);
}

void KSWebView::releaseAll()
{
    const auto views = liveViews();
    for (KSWebView* view : views)
        delete view;
}
