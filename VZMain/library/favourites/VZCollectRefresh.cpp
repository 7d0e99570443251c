#include "library/favourites/VZCollectRefresh.h"

#include "app/KSDispatch.h"
#include "data/VZCommon.h"
#include "data/VZDataBase.h"

#include <QPointer>

#include <atomic>

namespace {

// The one answer of one title: the count, or 0 when the request is dropped unanswered.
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

struct Run {
    qsizetype remaining = 0;
    std::function<void()> finished;
};

} // namespace

VZCollectRefresh::VZCollectRefresh(QObject* parent)
    : QObject(parent)
    , sourceForId([](qint64 id) { return VZCommon::VZ_Class_GetOneServer(id); })
    , chapterCount([](const QString& url, const VZConfigPtr& config, VZChapterCountCompleteBlock complete) {
        VZNetWork::VZ_Class_DefaultNetWork()->VZ_Class_GetDetailChapterCountUrl(
            url, config, std::move(complete));
    })
{
}

VZCollectRefresh::~VZCollectRefresh()
{
    if (m_queue) {
        m_queue->cancelAllOperations();
        m_queue->waitUntilAllOperationsAreFinished();
    }
}

void VZCollectRefresh::start(const QList<VZListModelPtr>& titles, std::function<void()> finished)
{
    if (m_queue)
        m_queue->cancelAllOperations();
    else
        m_queue = std::make_unique<KSOperationQueue>(3);

    if (titles.isEmpty()) {
        KSDispatch::mainAsync([finished = std::move(finished)] {
            if (finished)
                finished();
        });
        return;
    }
    auto run = std::make_shared<Run>();
    run->remaining = titles.size();
    run->finished = std::move(finished);

    for (const VZListModelPtr& title : titles) {
        const QString url = title->vzcomic_Detail_Url;
        auto answer = std::make_shared<TitleAnswer>([run, url](qint64 count) {
            takeChapterCount(url, count);
            if (--run->remaining == 0 && run->finished)
                run->finished();
        });
        m_queue->addOperation([answer, url, configId = title->vzclassId, sourceForId = sourceForId,
                                  chapterCount = chapterCount] {
            if (!chapterCount)
                return;
            const VZConfigPtr config = sourceForId ? sourceForId(configId) : nullptr;
            chapterCount(url, config,
                [answer](qint64 count, const std::shared_ptr<VZDetailModel>&, const VZNetErrorPtr&) {
                    answer->deliver(count);
                });
        });
    }
}

bool VZCollectRefresh::takeChapterCount(const QString& detailUrl, qint64 count)
{
    VZListModel key;
    key.vzcomic_Detail_Url = detailUrl;
    const VZListModelPtr row = VZDataBase::VZ_Class_GetComicSQOneModel(key);
    if (!row || row->vzcomic_Detail_Url.isEmpty() || count <= row->vzchapter_Count)
        return false;
    row->vzchapterUpdateCount = count - row->vzchapter_Count;
    row->vzchapter_Count = count;
    return VZDataBase::VZ_Class_UpdateComicDbModel(*row);
}
