#pragma once

#include <QString>

// Which page a turn shows, and when a turn runs into the neighbouring chapter. Pure rules over the
// reader's state; the reader applies the answer.
namespace VZPageTurnRules {

inline const QString kFirstPageInfo = QStringLiteral("当前是第一章，第一页");
inline const QString kLastPageInfo = QStringLiteral("当前是最后一章，最后一页");

struct State {
    int lookType = 1; // reading mode; every mode but page curl keeps empty edge pages
    int pageIndex = 0; // p: page on screen (−1 or pageCount on an edge page)
    int pageCount = 1; // c
    int chapter = 0; // i: the chapter most recently asked for
    int chapterCount = 1;
    int shownChapter = 0; // chapter of the first page on screen
};

struct Answer {
    enum Kind { NoPage, Page, LoadChapter };
    Kind kind = NoPage;
    int page = 0; // Page: the page to give
    int chapter = 0; // LoadChapter: the chapter to load (it becomes the one asked for)
    bool isBefore = false; // LoadChapter: YES for the previous chapter (show its last page)
    QString info; // NoPage at an end of the book: the overlay text

    bool operator==(const Answer& o) const
    {
        return kind == o.kind && page == o.page && chapter == o.chapter && isBefore == o.isBefore
            && info == o.info;
    }
};

bool usesEdgePages(int lookType);
// The page before / after the one on screen.
Answer before(const State& s);
Answer after(const State& s);
// A turn ended (completed or not) on page `shown` of chapter s.shownChapter: an edge page moves
// into the neighbouring chapter when there is one; anything else answers NoPage.
Answer finished(const State& s, int shown);

// The place stored with a title (vzpageSelectNum): the page in its low 24 bits and, above them,
// the character at the top of the view, so that a place is kept within a line whatever the
// pages are cut into next time. Rows stored with the page alone read as before.
struct StoredPlace {
    int page = 0;
    int offset = -1; // -1: none stored, the page's start
    bool operator==(const StoredPlace& o) const { return page == o.page && offset == o.offset; }
};
constexpr int kPlacePageBits = 24;
qint64 storePlace(int page, int offset);
StoredPlace readPlace(qint64 stored);
// Place to open a chapter at: the saved one when the saved chapter name is this chapter's.
StoredPlace startPlace(const QString& savedChapterName, qint64 saved, const QString& chapterName);
// The page-number label of a page: "k+1/n", at most n/n (edge pages read 0/n and n/n).
QString pageLabel(int pageIndex, int pageCount);

}
