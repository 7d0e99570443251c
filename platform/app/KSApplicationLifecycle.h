#pragma once

#include <QObject>
#include <QSet>

#include <functional>

// The application's life-cycle events, read from its windows: the application is in the
// background while every window is minimised or hidden, and comes back to the foreground when
// one of them is shown again. Becoming active and resigning active follow Qt's application
// state. GUI thread only.
class KSApplicationLifecycle : public QObject {
    Q_OBJECT
public:
    enum class State { Active, Inactive, Background };
    using BackgroundTaskIdentifier = qint64;
    static constexpr BackgroundTaskIdentifier kBackgroundTaskInvalid = 0;

    static KSApplicationLifecycle& shared();

    explicit KSApplicationLifecycle(QObject* parent = nullptr);
    ~KSApplicationLifecycle() override;

    // Starts watching the application's windows (idempotent).
    void startMonitoring();
    State applicationState() const { return m_state; }
    bool isInBackground() const { return m_state == State::Background; }

    // Looks at the windows now (also done after every show, hide and state change of a window).
    void update();
    // Goes to the background or returns from it as if the windows had changed (tests, and the
    // platform glue when it knows better than the windows).
    void setInBackground(bool background);

    // Work the platform lets run on in the background. Here the process keeps running, so a
    // task never expires; the handler is kept for symmetry and dropped when the task ends.
    BackgroundTaskIdentifier beginBackgroundTask(std::function<void()> expirationHandler);
    void endBackgroundTask(BackgroundTaskIdentifier identifier);
    bool isBackgroundTaskRunning(BackgroundTaskIdentifier identifier) const;

signals:
    void willResignActive();
    void didBecomeActive();
    void didEnterBackground();
    void willEnterForeground();
    void willTerminate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static bool windowsAllAway(bool* anyWindow);
    void scheduleUpdate();
    void applicationStateChanged(int state);

    State m_state = State::Active;
    bool m_monitoring = false;
    bool m_updateQueued = false;
    bool m_sawWindow = false;
    BackgroundTaskIdentifier m_nextTask = 1;
    QSet<BackgroundTaskIdentifier> m_tasks;
};
