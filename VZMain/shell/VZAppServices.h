#pragma once

#include <QObject>

#include <memory>

class KSBackgroundFetch;
class KSLocalNotifications;
class KSReachability;
class VZCommon;
class VZDownManger;
class VZNetWork;
class VZRouter;

// The long-lived services of the running application, made in main before anything asks for
// them: the source store (and its cache), the engine with its sessions, search queue and parsing
// threads, the download queue, reachability and the notification services. The shared accessors
// (VZ_Class_DefaultNetWork, VZ_Class_defalutManger, DefaultVZCommon, ...) hand out these
// instances. When the application quits, stop() runs from the event loop (aboutToQuit) and stops
// and joins them in order; the destructor then destroys them in reverse order of making.
class VZAppServices : public QObject {
    Q_OBJECT
public:
    explicit VZAppServices(QObject* parent = nullptr);
    ~VZAppServices() override;

    // Downloads first (no new chapter handed out), then the engine (searches, parsing threads,
    // walks, downloads and hidden page), then the shared thread pool, then reachability and the
    // notification timers. Safe to call more than once. GUI thread.
    void stop();
    bool isStopped() const { return m_stopped; }

    // The running application's services; null before main made them and after they are gone.
    static VZAppServices* instance();
    // Shows what the engine reports (a newer version announced, a search refused) as prompts.
    static void showEngineReports(VZNetWork* engine);

    // Every route of the application; screens reach it as VZRouter::shared() while it lives.
    VZRouter& router() const { return *m_router; }

private:
    std::unique_ptr<VZRouter> m_router;
    std::unique_ptr<VZCommon> m_common;
    std::unique_ptr<KSReachability> m_reachability;
    std::unique_ptr<KSLocalNotifications> m_notifications;
    std::unique_ptr<KSBackgroundFetch> m_backgroundFetch;
    std::unique_ptr<VZNetWork> m_engine;
    std::unique_ptr<VZDownManger> m_downloads;
    bool m_stopped = false;
};
