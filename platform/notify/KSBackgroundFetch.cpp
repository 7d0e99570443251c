#include "KSBackgroundFetch.h"

#include <QDebug>

#include <limits>

KSBackgroundFetch& KSBackgroundFetch::shared()
{
    static KSBackgroundFetch* instance = new KSBackgroundFetch;
    return *instance;
}

KSBackgroundFetch::KSBackgroundFetch(QObject* parent)
    : QObject(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &KSBackgroundFetch::performFetch);
}

void KSBackgroundFetch::setMinimumBackgroundFetchInterval(double seconds)
{
    m_interval = seconds;
    update();
}

void KSBackgroundFetch::setFetchHandler(FetchHandler handler)
{
    m_handler = std::move(handler);
    update();
}

void KSBackgroundFetch::performFetch()
{
    if (!m_handler)
        return;
    m_handler([](KSBackgroundFetchResult result) {
        qInfo().noquote() << "background fetch finished:"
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
    m_timer.start(int(qMin(m_interval * 1000.0, double(std::numeric_limits<int>::max()))));
}
