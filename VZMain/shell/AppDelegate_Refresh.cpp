#include "shell/AppDelegate.h"

#include "app/KSDispatch.h"
#include "app/KSNotificationCenter.h"
#include "data/VZDataBase.h"
#include "data/VZDefaults.h"
#include "notify/KSLocalNotifications.h"
#include "store/KSUserDefaults.h"

#include <QDateTime>

#include <atomic>

// The background refresh of favourites: one chapter-count request per favourite, started from
// an operation queue of 3. The refresh ends once, when every title has answered (in whatever
// order); a title whose operation never ran (a later refresh cancelled it) answers 0.

namespace {

struct RefreshRun {
    KSBackgroundFetch::CompletionHandler completion;
    qsizetype remaining = 0;
    qint64 updated = 0;
};

// The one answer of one title. Whatever happens to the request, the run hears from the title
// exactly once: with the count, or with 0 when the request was never made or never answered.
class TitleAnswer {
public:
    using Handler = std::function<void(qint64 count)>;
    explicit TitleAnswer(Handler onMain)
        : m_onMain(std::move(onMain))
    {
    }
    ~TitleAnswer() { deliver(0); }
    void deliver(qint64 count)
    {
        if (m_answered.exchange(true))
            return;
        KSDispatch::mainAsync([handler = m_onMain, count] { handler(count); });
    }

private:
    Handler m_onMain;
    std::atomic<bool> m_answered { false };
};

}

void AppDelegate::application_performFetchWithCompletionHandler(
    KSBackgroundFetch::CompletionHandler completionHandler)
{
    if (KSUserDefaults::standard().integerForKey(VZDefault_Collect_Refresh) == 1) {
        refreshCollectDataHandler(std::move(completionHandler));
        return;
    }
    if (completionHandler)
        completionHandler(KSBackgroundFetchResult::NewData);
}

void AppDelegate::refreshCollectDataHandler(KSBackgroundFetch::CompletionHandler completionHandler)
{
    const QList<VZListModelPtr> titles = m_hooks.favourites ? m_hooks.favourites() : QList<VZListModelPtr>();
    if (titles.isEmpty()) {
        if (completionHandler)
            completionHandler(KSBackgroundFetchResult::NewData);
        return;
    }
    if (refreshQue)
        refreshQue->cancelAllOperations();
    else
        refreshQue = std::make_unique<KSOperationQueue>(3);

    auto run = std::make_shared<RefreshRun>();
    run->completion = std::move(completionHandler);
    run->remaining = titles.size();

    QPointer<AppDelegate> self(this);
    const auto sourceForId = m_hooks.sourceForId;
    const auto chapterCount = m_hooks.chapterCount;
    for (const VZListModelPtr& title : titles) {
        auto answer = std::make_shared<TitleAnswer>([self, run, title](qint64 count) {
            if (self)
                self->takeChapterCount(*title, count, run->updated);
            if (--run->remaining == 0) {
                KSNotificationCenter::defaultCenter().post(VZNoti_BackGround_FetchRefresh);
                if (run->completion)
                    run->completion(KSBackgroundFetchResult::NewData);
            }
        });
        refreshQue->addOperation([answer, title, sourceForId, chapterCount] {
            if (!chapterCount)
                return;
            const VZConfigPtr config = sourceForId ? sourceForId(title->vzclassId) : nullptr;
            chapterCount(title->vzcomic_Detail_Url, config,
                [answer](qint64 count, const std::shared_ptr<VZDetailModel>&, const VZNetErrorPtr&) {
                    answer->deliver(count);
                });
        });
    }
}

// Stores a grown count on the row as it is now (not on the list read at the start, which may be
// stale), and only while the row still exists: an upsert would bring a removed title back.
void AppDelegate::takeChapterCount(const VZListModel& title, qint64 count, qint64& updated)
{
    VZListModel key;
    key.vzcomic_Detail_Url = title.vzcomic_Detail_Url;
    const VZListModelPtr row = VZDataBase::VZ_Class_GetComicSQOneModel(key);
    if (!row || row->vzcomic_Detail_Url.isEmpty() || row->vzchapter_Count >= count)
        return;
    row->vzchapterUpdateCount = count - row->vzchapter_Count;
    row->vzchapter_Count = count;
    if (!VZDataBase::VZ_Class_UpdateComicDbModel(*row))
        return;
    ++updated;

    KSLocalNotification note;
    note.fireDate = QDateTime::currentDateTime();
    note.alertBody = kUpdateFormat.arg(row->vzcomic_Name).arg(row->vzchapterUpdateCount);
    notifications().scheduleLocalNotification(note);
    setApplicationBadge(updated);
}
