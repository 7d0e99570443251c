#pragma once

#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>

// The main queue (the GUI thread's event loop), the global queue (the shared thread pool)
// and operation queues of a given width.
namespace KSDispatch {

// Runs work on the GUI thread's event loop, later, in order of posting.
void mainAsync(std::function<void()> work);
// Same, but does nothing once the guarded object is gone. The guard is made on the GUI thread,
// where the object lives and dies (a worker making one could race its destruction), and carried
// to wherever the work is posted from.
template <class T> void mainAsync(const QPointer<T>& guard, std::function<void()> work)
{
    mainAsync([guard, work = std::move(work)] {
        if (guard)
            work();
    });
}
// A raw pointer cannot be watched from another thread: pass a guard made on the GUI thread.
void mainAsync(QObject* receiver, std::function<void()> work) = delete;
// Runs work on the GUI thread after delaySeconds; nothing happens once receiver is gone.
// A null receiver means the work always runs.
void mainAfter(double delaySeconds, QObject* receiver, std::function<void()> work);
// Runs work on the global concurrent queue.
void globalAsync(std::function<void()> work);
bool isMainThread();

}

// A queue that starts at most `width` operations at once; cancelAllOperations() drops the ones
// that have not started. Operations run on the queue's own threads.
class KSOperationQueue {
public:
    explicit KSOperationQueue(int width = 3);
    ~KSOperationQueue();
    KSOperationQueue(const KSOperationQueue&) = delete;
    KSOperationQueue& operator=(const KSOperationQueue&) = delete;

    void setMaxConcurrentOperationCount(int width);
    int maxConcurrentOperationCount() const;
    void addOperation(std::function<void()> operation);
    void cancelAllOperations();
    // Blocks until every started and queued operation has ended (tests, shutdown).
    void waitUntilAllOperationsAreFinished();

private:
    QThreadPool m_pool;
    std::shared_ptr<std::atomic<quint64>> m_generation;
};
