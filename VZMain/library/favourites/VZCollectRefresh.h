#pragma once

#include "engine/VZNetWork.h"
#include "records/VZConfig.h"
#include "records/VZListModel.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>

class KSOperationQueue;

// A favourites page's check for new chapters: one chapter-count request per title, started from
// an operation queue of width 3 so that all of them run at once. Every title answers exactly
// once, on the GUI thread (a cancelled, never-made or failed request answers 0), and the check
// ends once, after the last answer, whatever the order of arrival.
class VZCollectRefresh : public QObject {
    Q_OBJECT
public:
    using SourceForId = std::function<VZConfigPtr(qint64 configId)>;
    using ChapterCount = std::function<void(
        const QString& url, const VZConfigPtr& config, VZChapterCountCompleteBlock complete)>;

    explicit VZCollectRefresh(QObject* parent = nullptr);
    ~VZCollectRefresh() override;

    // The engine and the installed sources, unless a test sets others.
    SourceForId sourceForId;
    ChapterCount chapterCount;

    // Starts a check of the titles; operations of an earlier check still queued are cancelled
    // (their titles answer 0). `finished` runs once, on the GUI thread, after the last answer;
    // at once (later, on the event loop) when there are no titles.
    void start(const QList<VZListModelPtr>& titles, std::function<void()> finished);

    // Stores a grown chapter count on the title's row as it is now: the number of new chapters
    // and the count itself, nothing else. No row (the title was removed meanwhile) or a count
    // not above the stored one changes nothing. True when the row was updated.
    static bool takeChapterCount(const QString& detailUrl, qint64 count);

private:
    std::unique_ptr<KSOperationQueue> m_queue;
};
