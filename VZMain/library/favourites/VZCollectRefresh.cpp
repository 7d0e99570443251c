/*
 * Checks a list of titles for new chapters. It queues one chapter-count request per title and
 * gathers the answers on the GUI thread. Each title gets a shared TitleAnswer whose first delivery
 * wins and whose destructor delivers 0. That way cancelled, never-made or unanswered requests
 * still count down the shared Run. When Run's remaining count reaches zero, the caller's finished
 * callback runs. Counts that grew are written by takeChapterCount and reported through grew as
 * they arrive.
 */
#include "library/favourites/VZCollectRefresh.h"

#include "app/KSDispatch.h"
#include "data/VZCommon.h"
#include "data/VZDataBase.h"
#include "library/VZLibraryLog.h"
#include "screenbase/VZLoadFailure.h"
#include "screenbase/VZRouter.h"

#include <QPointer>

#include <atomic>

namespace {

// The one answer of one title. Whatever happens to the request, the check hears from the title
// exactly once: with the count, or with 0 when the request was never made or never answered.
class TitleAnswer {
public:
    using Handler = std::function<void(qint64 count)>;
    explicit TitleAnswer(Handler onMain)
        : m_onMain(std::move(onMain))
    {
    }
    // When the last shared owner is gone, for example a cancelled operation and its closure
    // destroyed, an unanswered title still answers 0.
    ~TitleAnswer() { deliver(0); }
    void deliver(qint64 count)
    {
        // Only the first deliver gets through; the atomic exchange keeps the network callback and
        // the destructor from both answering.
        if (m_answered.exchange(true))
            return;
        // The handler is copied into the posted closure, so it still runs after this TitleAnswer
        // has been destroyed.
        KSDispatch::mainAsync([handler = m_onMain, count] { handler(count); });
    }

private:
    Handler m_onMain;
    std::atomic<bool> m_answered { false };
};

struct Run {
    // Decremented only inside handlers posted to the GUI thread, so a plain counter is enough.
    qsizetype remaining = 0;
    std::function<void()> finished;
    VZCollectRefresh::Grew grew;
};

} // namespace

VZCollectRefresh::VZCollectRefresh(QObject* parent)
    : QObject(parent)
{
}

VZCollectRefresh::~VZCollectRefresh()
{
    if (m_queue) {
        // Queued operations are cancelled and running ones awaited before the queue goes.
        m_queue->cancelAllOperations();
        m_queue->waitUntilAllOperationsAreFinished();
    }
}

void VZCollectRefresh::waitUntilAllOperationsAreFinished()
{
    if (m_queue)
        m_queue->waitUntilAllOperationsAreFinished();
}

void VZCollectRefresh::start(const QList<VZListModelPtr>& titles, std::function<void()> finished, Grew grew)
{
    // A second start cancels what is still queued from the first. Those titles answer 0, so the
    // earlier check still reaches its own finished callback.
    if (m_queue)
        m_queue->cancelAllOperations();
    else
        m_queue = std::make_unique<KSOperationQueue>(3);

    if (titles.isEmpty()) {
        // Even an empty list calls finished, and always later on the event loop, never inside
        // start.
        KSDispatch::mainAsync([finished = std::move(finished)] {
            if (finished)
                finished();
        });
        return;
    }
    auto run = std::make_shared<Run>();
    run->remaining = titles.size();
    run->finished = std::move(finished);
    run->grew = std::move(grew);

    // Taken here, on the GUI thread: the operations run on the queue's threads.
    const VZRoutes::ChapterCount chapterCount = VZRouter::route(&VZRoutes::chapterCount);
    if (!chapterCount)
        qCInfo(lcVZLibrary) << "no chapter count to ask; every title answers 0";
    for (const VZListModelPtr& title : titles) {
        const QString url = title->vzcomic_Detail_Url;
        // Each title's handler counts down the shared run. The last handler to arrive, in whatever
        // order, runs finished exactly once.
        auto answer = std::make_shared<TitleAnswer>([run, url](qint64 count) {
            VZListModel row;
            if (takeChapterCount(url, count, &row) && run->grew)
                run->grew(row);
            if (--run->remaining == 0 && run->finished)
                run->finished();
        });
        m_queue->addOperation([answer, url, configId = title->vzclassId, chapterCount] {
            // Without a chapter-count route the operation returns at once, and the answer's
            // destructor supplies the 0.
            if (!chapterCount)
                return;
            chapterCount(url, VZCommon::VZ_Class_GetOneServer(configId),
                [answer](qint64 count, const std::shared_ptr<VZDetailModel>&, const VZNetErrorPtr& error) {
                    VZLoadFailure::log(lcVZLibrary, "chapter count", error);
                    answer->deliver(count);
                });
        });
    }
}

bool VZCollectRefresh::takeChapterCount(const QString& detailUrl, qint64 count, VZListModel* stored)
{
    VZListModel key;
    key.vzcomic_Detail_Url = detailUrl;
    const VZListModelPtr row = VZDataBase::VZ_Class_GetComicSQOneModel(key);
    // A stored count of 10 and an answer of 13 store an update count of 3 and a chapter count of
    // 13. An answer of 10, or the 0 of a failed request, changes nothing.
    if (!row || row->vzcomic_Detail_Url.isEmpty() || count <= row->vzchapter_Count)
        return false;
    row->vzchapterUpdateCount = count - row->vzchapter_Count;
    row->vzchapter_Count = count;
    // When the database update fails, the caller gets false and grew is not called.
    if (!VZDataBase::VZ_Class_UpdateComicDbModel(*row))
        return false;
    if (stored)
        *stored = *row;
    return true;
}
