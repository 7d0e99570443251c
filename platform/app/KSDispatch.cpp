/*
 * Sends work to three places: the GUI thread's event loop, Qt's global thread pool, and a
 * KSOperationQueue's own pool. mainAsync posts the work as a queued call on the application
 * object. mainAfter adds a QPointer check and starts a single-shot timer from inside such a post.
 * KSOperationQueue tags each operation with the generation current when it was added, and
 * cancelAllOperations bumps that shared counter so that older operations do nothing when they run.
 */
#include "KSDispatch.h"

#include "app/KSLog.h"
#include "app/KSThreadPriority.h"

#include <QCoreApplication>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif
#include <QThread>
#include <QTimer>

namespace KSDispatch {

void mainAsync(std::function<void()> work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // Queued on the application object, the functor runs in that object's thread, the GUI thread,
    // once its event loop gets to it. With no application the work is silently dropped.
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

void mainAfter(double delaySeconds, QObject* receiver, std::function<void()> work)
{
    // Kept apart from the QPointer because a null receiver also gives a null guard; this flag
    // stops that case from reading as "destroyed".
    const bool guarded = receiver != nullptr;
    QPointer<QObject> guard(receiver);
    auto run = [guarded, guard, work = std::move(work)] {
        if (!guarded || guard)
            work();
    };
    // The timer is made inside the posted call, so it lives on the GUI thread's event loop and the
    // delay counts from then. Example: 0.25 s gives 250 ms, and a negative delay gives 0.
    mainAsync([delaySeconds, run = std::move(run)]() mutable {
        QTimer::singleShot(qMax(0, int(delaySeconds * 1000.0)), QCoreApplication::instance(), std::move(run));
    });
}

void globalAsync(std::function<void()> work)
{
    QThreadPool::globalInstance()->start(std::move(work));
}

void lowerCurrentThreadPriority()
{
#ifdef Q_OS_LINUX
    // Per thread, so each worker is lowered at most once; the flag is set before the call, so a
    // failed attempt is not retried.
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
    // Per thread on Linux: the thread id names just this thread.
    if (setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 10) != 0)
        qCInfo(lcKSApp) << "thread priority not lowered";
#endif
}

bool isMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    // False before the application exists or after it is gone.
    return app && QThread::currentThread() == app->thread();
}

}

KSOperationQueue::KSOperationQueue(int width)
    : m_generation(std::make_shared<std::atomic<quint64>>(0))
{
    m_pool.setMaxThreadCount(qMax(1, width));
}

KSOperationQueue::~KSOperationQueue()
{
    // Cancelling first means waitForDone waits only for operations already running, not for the
    // whole backlog.
    cancelAllOperations();
    m_pool.waitForDone();
}

void KSOperationQueue::setMaxConcurrentOperationCount(int width)
{
    m_pool.setMaxThreadCount(qMax(1, width));
}

int KSOperationQueue::maxConcurrentOperationCount() const
{
    return m_pool.maxThreadCount();
}

void KSOperationQueue::addOperation(std::function<void()> operation)
{
    const quint64 generation = m_generation->load();
    // The lambda keeps its own shared_ptr to the counter, and runs the operation only if no cancel
    // happened between adding and starting.
    m_pool.start([gen = m_generation, generation, op = std::move(operation)] {
        if (gen->load() == generation)
            op();
    });
}

void KSOperationQueue::cancelAllOperations()
{
    // Bumping the generation makes queued operations skip themselves even if the pool
    // already dequeued them; clear() drops the rest outright.
    m_generation->fetch_add(1);
    m_pool.clear();
}

void KSOperationQueue::waitUntilAllOperationsAreFinished()
{
    m_pool.waitForDone();
}
