/*
 * The constructor makes every service on the main thread in a fixed order, wires the engine's
 * reports to prompts, ties stop to aboutToQuit and publishes itself for instance(). stop runs at
 * most once because of m_stopped, whether it comes from aboutToQuit or from the destructor. The
 * destructor stops first, clears the global pointer and then frees the services in reverse order.
 */
#include "shell/VZAppServices.h"

#include "app/KSDispatch.h"
#include "data/VZCommon.h"
#include "engine/VZNetWork.h"
#include "library/VZDownManger.h"
#include "net/KSReachability.h"
#include "notify/KSBackgroundFetch.h"
#include "notify/KSLocalNotifications.h"
#include "screenbase/VZPrompts.h"
#include "shell/VZAppRouter.h"
#include "shell/VZShellLog.h"
#include "ui/KSStatusOverlay.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace {

// Holds the newest instance; making a second one replaces the first here.
VZAppServices* g_services = nullptr;

}

VZAppServices::VZAppServices(QObject* parent)
    : QObject(parent)
{
    Q_ASSERT(KSDispatch::isMainThread());
    // Lower floors first: later ones may use the earlier ones while they are made.
    m_router = std::make_unique<VZRouter>(VZAppRoutes());
    m_common = VZCommon::makeDefault();
    m_reachability = KSReachability::makeShared();
    m_notifications = KSLocalNotifications::makeShared();
    m_backgroundFetch = KSBackgroundFetch::makeShared();
    m_engine = VZNetWork::makeDefault();
    showEngineReports(m_engine.get());
    m_downloads = VZDownManger::makeDefault();
    // Without an application object, as in some tests, nothing hooks aboutToQuit and stop first
    // runs from the destructor.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &VZAppServices::stop);
    // Set last, so instance() returns this object only once every service exists.
    g_services = this;
}

VZAppServices::~VZAppServices()
{
    stop();
    // The pointer is cleared only if it still names this object, so a newer instance stays
    // registered.
    if (g_services == this)
        g_services = nullptr;
    // Reverse order of making: nothing is destroyed while a later service still uses it.
    m_downloads.reset();
    m_engine.reset();
    m_backgroundFetch.reset();
    m_notifications.reset();
    m_reachability.reset();
    m_common.reset();
    m_router.reset();
}

VZAppServices* VZAppServices::instance()
{
    return g_services;
}

void VZAppServices::showEngineReports(VZNetWork* engine)
{
    // The engine is the context object, so these connections end when the engine is destroyed.
    connect(engine, &VZNetWork::configurationArrived, engine, [] { VZPrompts::updateApp(); });
    connect(engine, &VZNetWork::searchRefused, engine, [](const QString& reason) {
        KSStatusOverlay::showInfo(reason);
        // The refusal reason stays on screen for two seconds.
        KSStatusOverlay::dismissWithDelay(2);
    });
}

void VZAppServices::stop()
{
    Q_ASSERT(KSDispatch::isMainThread());
    // Later calls return here, so the destructor's call after aboutToQuit does nothing.
    if (m_stopped)
        return;
    m_stopped = true;
    qCInfo(lcVZShell) << "stopping the application's services";
    if (m_downloads)
        m_downloads->stop();
    if (m_engine)
        m_engine->stop();
    // Work on the global queue (image writes, list parsing) ends before what it reports to goes.
    QThreadPool::globalInstance()->waitForDone();
    if (m_reachability)
        m_reachability->stopMonitoring();
    if (m_backgroundFetch)
        m_backgroundFetch->setFetchHandler({});
}
