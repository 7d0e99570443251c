/*
 * Runs a registered fetch handler on a repeating timer at the chosen interval, on the GUI thread.
 * Setting either the interval or the handler goes through update(), which stops the timer when
 * either one is missing and otherwise restarts it. Each change therefore begins a fresh full
 * interval. The completion passed to the handler only logs the result.
 */
#include "KSBackgroundFetch.h"

#include "app/KSGuiThread.h"
#include "app/KSLog.h"
#include "app/KSShared.h"

#include <QDebug>

#include <limits>

namespace {

KSShared<KSBackgroundFetch>& sharedFetch()
{
    static KSShared<KSBackgroundFetch> shared;
    return shared;
}

}

KSBackgroundFetch& KSBackgroundFetch::shared()
{
    return *sharedFetch().get([] { return new KSBackgroundFetch; });
}

std::unique_ptr<KSBackgroundFetch> KSBackgroundFetch::makeShared()
{
    return sharedFetch().own(std::make_unique<KSBackgroundFetch>());
}

KSBackgroundFetch::KSBackgroundFetch(QObject* parent)
    : QObject(parent)
{
    KS_ASSERT_GUI_THREAD("KSBackgroundFetch");
    connect(&m_timer, &QTimer::timeout, this, &KSBackgroundFetch::performFetch);
}

KSBackgroundFetch::~KSBackgroundFetch()
{
    sharedFetch().release(this);
}

void KSBackgroundFetch::setMinimumBackgroundFetchInterval(double seconds)
{
    KS_ASSERT_GUI_THREAD("KSBackgroundFetch");
    m_interval = seconds;
    update();
}

void KSBackgroundFetch::setFetchHandler(FetchHandler handler)
{
    KS_ASSERT_GUI_THREAD("KSBackgroundFetch");
    m_handler = std::move(handler);
    update();
}

void KSBackgroundFetch::performFetch()
{
    KS_ASSERT_GUI_THREAD("KSBackgroundFetch");
    if (!m_handler)
        return;
    // The handler receives a completion that only logs the result; nothing here waits for it to be
    // called.
    m_handler([](KSBackgroundFetchResult result) {
        qCInfo(lcKSNotify).noquote() << "background fetch finished:"
                                     << (result == KSBackgroundFetchResult::NewData         ? "new data"
                                                : result == KSBackgroundFetchResult::NoData ? "no data"
                                                                                            : "failed");
    });
}

void KSBackgroundFetch::update()
{
    if (!m_handler || m_interval <= 0) {
        m_timer.stop();
        return;
    }
    // Seconds become milliseconds capped at the int limit QTimer takes. For example, 0.5 s gives
    // 500 ms, and 604800 s gives 604800000 ms, which fits. Anything past about 24.8 days is cut to
    // that cap.
    m_timer.start(int(qMin(m_interval * 1000.0, double(std::numeric_limits<int>::max()))));
}
