#pragma once

#include "engine/VZHTTPSession.h"

#include <QString>

// The counters of the search page: how many results, how many of the searched sources answered.
class VZSearchProgress {
public:
    // searchAllCount: sources in the scope when the page loaded; oneSource: a chosen source is
    // searched alone, page by page; silentCount: sources of the scope without a search address,
    // which are never asked and count as answered from the start.
    VZSearchProgress(qint64 searchAllCount = 0, bool oneSource = false, qint64 silentCount = 0);

    // A new search (pull down, first load) or a new page of the one source.
    void reset();
    // One source's answer (possibly empty) came in; resultCount is the list's new length, error
    // why that source's request failed, if it did.
    void take(qint64 resultCount, const VZNetErrorPtr& error = nullptr);
    // Why the search found nothing when every source that answered failed: the first failure.
    // Null once a source answered without failing, since its empty answer is then the truth.
    VZNetErrorPtr failure() const { return m_answeredWell ? nullptr : m_firstFailure; }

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

private:
    VZNetErrorPtr m_firstFailure;
    bool m_answeredWell = false;
};
