#pragma once

#include "records/VZListModel.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>

class KSOperationQueue;

// The check of favourites for new chapters, for a favourites page and for the background
// refresh: one chapter-count request per title (the router's chapter count), started from an
// operation queue of width 3 so that all of them run at once. Every title answers exactly once,
// on the GUI thread (a cancelled, never-made or failed request answers 0), and the check ends
// once, after the last answer, whatever the order of arrival.
class VZCollectRefresh : public QObject {
    Q_OBJECT
public:
    // A title whose stored chapter count grew, as its row now reads.
    using Grew = std::function<void(const VZListModel& row)>;

    explicit VZCollectRefresh(QObject* parent = nullptr);
    ~VZCollectRefresh() override;

    // Starts a check of the titles; operations of an earlier check still queued are cancelled
    // (their titles answer 0). `grew` runs for every grown count as it is stored; `finished` runs
    // once, on the GUI thread, after the last answer; at once (later, on the event loop) when
    // there are no titles.
    void start(const QList<VZListModelPtr>& titles, std::function<void()> finished, Grew grew = {});
    // Waits for the operations already running; used when the owner goes.
    void waitUntilAllOperationsAreFinished();

    // Stores a grown chapter count on the title's row as it is now: the number of new chapters
    // and the count itself, nothing else. No row (the title was removed meanwhile) or a count
    // not above the stored one changes nothing. True when the row was updated; `stored` then
    // receives the row as written.
    static bool takeChapterCount(const QString& detailUrl, qint64 count, VZListModel* stored = nullptr);

private:
    std::unique_ptr<KSOperationQueue> m_queue;
};
