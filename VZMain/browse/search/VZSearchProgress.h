#pragma once

#include <QString>

// The counters of the search page: how many results, how many of the searched sources answered.
class VZSearchProgress {
public:
    // searchAllCount: sources in the scope when the page loaded; oneSource: a chosen source is
    // searched alone, page by page; silentCount: sources of the scope without a search address,
    // which are never asked and count as answered from the start.
    VZSearchProgress(qint64 searchAllCount = 0, bool oneSource = false, qint64 silentCount = 0);

    // A new search (pull down, first load) or a new page of the one source.
    void reset() { searchFinishedCount = 0; }
    // One source's answer (possibly empty) came in; resultCount is the list's new length.
    void take(qint64 resultCount);

    qint64 searchFinishedCount = 0;
    qint64 searchAllCount = 0;
    qint64 silentCount = 0;
    qint64 resultCount = 0;
    bool oneSource = false;

    // No source of the scope can be asked: the search ends as soon as it starts.
    bool nothingToAsk() const { return searchAllCount - silentCount <= 0; }
    // Every source that can answer has answered (at once when there is nothing to ask).
    bool isComplete() const;
    double percent() const;
    QString countText() const; // "共%@个结果"
    QString progressText() const; // "总进度：%.2lf%%"
};
