#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

enum class KSBackgroundFetchResult { NewData, NoData, Failed };

// The background fetch: while the application runs, the fetch handler is called every
// interval (3600 s unless set). An interval of 0 or less stops it. GUI thread only.
class KSBackgroundFetch : public QObject {
    Q_OBJECT
public:
    static constexpr double kDefaultInterval = 3600.0;

    using CompletionHandler = std::function<void(KSBackgroundFetchResult)>;
    using FetchHandler = std::function<void(CompletionHandler)>;

    // Where nobody owns one (tests), made on first use and kept for the process.
    static KSBackgroundFetch& shared();
    // For the application's services: a new timer that shared() hands out from now on.
    static std::unique_ptr<KSBackgroundFetch> makeShared();

    explicit KSBackgroundFetch(QObject* parent = nullptr);
    ~KSBackgroundFetch() override;

    void setMinimumBackgroundFetchInterval(double seconds);
    double minimumBackgroundFetchInterval() const { return m_interval; }
    void setFetchHandler(FetchHandler handler);
    bool isScheduled() const { return m_timer.isActive(); }

    // Runs the handler once, now.
    void performFetch();

private:
    void update();

    double m_interval = kDefaultInterval;
    FetchHandler m_handler;
    QTimer m_timer;
};
