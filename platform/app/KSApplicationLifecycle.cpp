/*
 * Tracks whether the application is active, inactive or in the background by watching its
 * top-level windows through an event filter on the application object. startMonitoring installs
 * the filter and connects quitting and Qt's application state. After that, each show, hide, state
 * change or expose of a window queues one deferred update. The update asks windowsAllAway and
 * moves the state through setInBackground. Qt's application state only switches between Active and
 * Inactive, and background tasks are plain identifiers held in a set.
 */
#include "KSApplicationLifecycle.h"

#include "app/KSGuiThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

KSApplicationLifecycle& KSApplicationLifecycle::shared()
{
    // Made on the first call and never freed here, so it lasts for the rest of the process.
    static auto* instance = new KSApplicationLifecycle;
    return *instance;
}

KSApplicationLifecycle::KSApplicationLifecycle(QObject* parent)
    : QObject(parent)
{
    KS_ASSERT_GUI_THREAD("KSApplicationLifecycle");
}

KSApplicationLifecycle::~KSApplicationLifecycle()
{
    // The filter is removed only if startMonitoring installed it, and only while the application
    // object still exists.
    if (m_monitoring && qApp)
        qApp->removeEventFilter(this);
}

void KSApplicationLifecycle::startMonitoring()
{
    KS_ASSERT_GUI_THREAD("KSApplicationLifecycle");
    // Repeat calls do nothing. Without an application object, monitoring stays off, so a later
    // call can still start it.
    if (m_monitoring || !qApp)
        return;
    m_monitoring = true;
    qApp->installEventFilter(this);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &KSApplicationLifecycle::willTerminate);
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { applicationStateChanged(int(state)); });
    // A first check is queued so that windows already open are counted.
    scheduleUpdate();
}

// Only real windows count: menus, tool tips and the like come and go on their own.
bool KSApplicationLifecycle::windowsAllAway(bool* anyWindow)
{
    *anyWindow = false;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    bool allAway = true;
    // Example: a minimised dialog and a visible tool tip. The tool tip is skipped and the dialog
    // is away, so the result is true. With no Window or Dialog at all the result is false, so an
    // application without windows never goes to the background.
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        const Qt::WindowType type = window->type();
        if (type != Qt::Window && type != Qt::Dialog)
            continue;
        *anyWindow = true;
        const bool away = !window->isVisible() || window->visibility() == QWindow::Minimized
            || (window->windowStates() & Qt::WindowMinimized);
        if (!away)
            allAway = false;
    }
    return *anyWindow && allAway;
}

void KSApplicationLifecycle::update()
{
    KS_ASSERT_GUI_THREAD("KSApplicationLifecycle");
    // Cleared first so that events arriving during this check can queue another.
    m_updateQueued = false;
    bool anyWindow = false;
    const bool away = windowsAllAway(&anyWindow);
    if (!away && anyWindow)
        m_sawWindow = true;
    // Before the first window is on screen the application is launching, not in the background.
    if (!m_sawWindow)
        return;
    setInBackground(away);
}

void KSApplicationLifecycle::setInBackground(bool background)
{
    KS_ASSERT_GUI_THREAD("KSApplicationLifecycle");
    // Going to the background from Active passes through Inactive, emitting willResignActive
    // before didEnterBackground. Coming back always ends Active, after willEnterForeground.
    if (background == (m_state == State::Background))
        return;
    if (background) {
        if (m_state == State::Active) {
            m_state = State::Inactive;
            emit willResignActive();
        }
        m_state = State::Background;
        emit didEnterBackground();
    } else {
        m_state = State::Inactive;
        emit willEnterForeground();
        m_state = State::Active;
        emit didBecomeActive();
    }
}

void KSApplicationLifecycle::applicationStateChanged(int state)
{
    // While in the background, Qt's state changes are ignored; only setInBackground(false) brings
    // the application back.
    if (m_state == State::Background)
        return;
    if (state == Qt::ApplicationActive && m_state != State::Active) {
        m_state = State::Active;
        emit didBecomeActive();
    } else if (state != Qt::ApplicationActive && m_state == State::Active) {
        m_state = State::Inactive;
        emit willResignActive();
    }
}

void KSApplicationLifecycle::scheduleUpdate()
{
    if (m_updateQueued)
        return;
    m_updateQueued = true;
    // Coalesces the bursts of events one show or minimise produces.
    QTimer::singleShot(0, this, [this] { update(); });
}

bool KSApplicationLifecycle::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
    case QEvent::Expose:
        // Only top-level QWindows or window widgets count; events on child widgets are passed
        // over.
        if (qobject_cast<QWindow*>(watched)
            || (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()))
            scheduleUpdate();
        break;
    default:
        break;
    }
    // The event is only observed, never consumed.
    return QObject::eventFilter(watched, event);
}

KSApplicationLifecycle::BackgroundTaskIdentifier KSApplicationLifecycle::beginBackgroundTask(
    std::function<void()> expirationHandler)
{
    KS_ASSERT_GUI_THREAD("KSApplicationLifecycle");
    Q_UNUSED(expirationHandler);
    // Identifiers start at 1 and only grow, so none equals kBackgroundTaskInvalid. The handler is
    // not stored.
    const BackgroundTaskIdentifier id = m_nextTask++;
    m_tasks.insert(id);
    return id;
}

void KSApplicationLifecycle::endBackgroundTask(BackgroundTaskIdentifier identifier)
{
    KS_ASSERT_GUI_THREAD("KSApplicationLifecycle");
    // Ending an unknown or already ended identifier does nothing.
    m_tasks.remove(identifier);
}

bool KSApplicationLifecycle::isBackgroundTaskRunning(BackgroundTaskIdentifier identifier) const
{
    KS_ASSERT_GUI_THREAD("KSApplicationLifecycle");
    return m_tasks.contains(identifier);
}
