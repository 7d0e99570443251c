#pragma once

#include <QObject>

#include <functional>
#include <memory>

// Network reachability from Qt's network information. Where no backend can be loaded the
// network is taken as reachable. Reports come on the GUI thread: the current status once
// monitoring starts, then every change.
class KSReachability : public QObject {
    Q_OBJECT
public:
    enum class Status { Unknown = -1, NotReachable = 0, ReachableViaWWAN = 1, ReachableViaWiFi = 2 };
    using StatusBlock = std::function<void(Status)>;

    // The monitor the application's services own (see makeShared); where nobody owns one
    // (tests), one made on first use that lives on.
    static KSReachability& sharedManager();
    // For the application's services: a new monitor that sharedManager hands out from now on.
    static std::unique_ptr<KSReachability> makeShared();

    explicit KSReachability(QObject* parent = nullptr);
    ~KSReachability() override;

    void setReachabilityStatusChangeBlock(StatusBlock block);
    void startMonitoring();
    void stopMonitoring();
    bool isMonitoring() const { return m_monitoring; }

    Status networkReachabilityStatus() const { return m_status; }
    bool isReachable() const { return isReachable(m_status); }
    static bool isReachable(Status status)
    {
        return status == Status::ReachableViaWWAN || status == Status::ReachableViaWiFi;
    }

    // Takes a new status (the backend's reports come through here; tests call it directly).
    void setStatus(Status status);

private:
    Status currentStatus() const;
    void report();

    StatusBlock m_block;
    Status m_status = Status::Unknown;
    bool m_monitoring = false;
    bool m_backendConnected = false;
};
