/*
 * Keeps a reachability status taken from QNetworkInformation and hands it to one callback.
 * startMonitoring loads a backend if none is loaded and connects its change signals once. It also
 * posts an initial report to the event loop. Later changes go through setStatus, which reports
 * only a status that differs from the stored one. stopMonitoring only clears a flag: reports stop,
 * but the connections to the backend stay.
 */
#include "KSReachability.h"

#include "app/KSDispatch.h"
#include "app/KSLog.h"
#include "app/KSShared.h"

#include <QDebug>
#include <QNetworkInformation>

namespace {

KSShared<KSReachability>& sharedMonitor()
{
    static KSShared<KSReachability> shared;
    return shared;
}

}

KSReachability& KSReachability::sharedManager()
{
    return *sharedMonitor().get([] { return new KSReachability; });
}

std::unique_ptr<KSReachability> KSReachability::makeShared()
{
    return sharedMonitor().own(std::make_unique<KSReachability>());
}

KSReachability::KSReachability(QObject* parent)
    : QObject(parent)
{
}

KSReachability::~KSReachability()
{
    sharedMonitor().release(this);
    stopMonitoring();
}

void KSReachability::setReachabilityStatusChangeBlock(StatusBlock block)
{
    m_block = std::move(block);
}

void KSReachability::startMonitoring()
{
    if (m_monitoring)
        return;
    m_monitoring = true;
    QNetworkInformation* info = QNetworkInformation::instance();
    if (!info && QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        info = QNetworkInformation::instance();
    // m_backendConnected keeps a restart after stopMonitoring from connecting the backend's
    // signals a second time.
    if (info && !m_backendConnected) {
        m_backendConnected = true;
        connect(
            info, &QNetworkInformation::reachabilityChanged, this, [this] { setStatus(currentStatus()); });
        connect(
            info, &QNetworkInformation::transportMediumChanged, this, [this] { setStatus(currentStatus()); });
    }
    if (!info)
        qCInfo(lcKSNet).noquote()
            << "reachability: no network information backend; taking the network as reachable";
    // The current status is reported once, like every later change, from the event loop.
    KSDispatch::mainAsync(QPointer<KSReachability>(this), [this] {
        // Monitoring may have been stopped between the call and this run, and then nothing is
        // reported.
        if (!m_monitoring)
            return;
        // The status is assigned directly rather than through setStatus, so the first report goes
        // out even when it equals the stored status.
        m_status = currentStatus();
        report();
    });
}

void KSReachability::stopMonitoring()
{
    m_monitoring = false;
}

KSReachability::Status KSReachability::currentStatus() const
{
    QNetworkInformation* info = QNetworkInformation::instance();
    if (!info)
        return Status::ReachableViaWiFi;
    switch (info->reachability()) {
    case QNetworkInformation::Reachability::Disconnected:
    case QNetworkInformation::Reachability::Local:
        return Status::NotReachable;
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online:
    case QNetworkInformation::Reachability::Unknown: // the backend cannot tell: as with no backend
        break;
    }
    // Every reachable case ends here. Cellular counts as WWAN, and every other medium, an unknown
    // one included, counts as WiFi.
    return info->transportMedium() == QNetworkInformation::TransportMedium::Cellular
        ? Status::ReachableViaWWAN
        : Status::ReachableViaWiFi;
}

void KSReachability::setStatus(Status status)
{
    // Equal statuses are dropped, so when both signals fire for one change only one report goes
    // out.
    if (status == m_status)
        return;
    m_status = status;
    report();
}

void KSReachability::report()
{
    if (m_monitoring && m_block)
        m_block(m_status);
}
