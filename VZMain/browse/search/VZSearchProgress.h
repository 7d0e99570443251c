#pragma once

#include <QString>

// The counters of the search page: how many results, how many of the searched sources answered.
class VZSearchProgress {
public:
    // searchAllCount: sources in the scope when the page loaded; oneSource: a chosen source is
    // searched alone, page by page.
    VZSearchProgress(qint64 searchAllCount = 0, bool oneSource = false);

    // A new search (pull down, first load) or a new page of the one source.
    void reset() { searchFinishedCount = 0; }
    // One source's answer (possibly empty) came in; resultCount is the list's new length.
    void take(qint64 resultCount);

    qint64 searchFinishedCount = 0;
    qint64 searchAllCount = 0;
    qint64 resultCount = 0;
    bool oneSource = false;

    double percent() const;
    QString countText() const; // "共%@个结果"
    QString progressText() const; // "总进度：%.2lf%%"; 0.00 when nothing can be searched
};
