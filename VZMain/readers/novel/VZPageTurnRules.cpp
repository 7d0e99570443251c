/*
 * Decides each page turn from a snapshot of the reader's state, and encodes saved reading places.
 * before and after choose between a page index, a chapter load and an end-of-book notice. Modes
 * with edge pages step onto index -1 or pageCount before leaving the chapter, while lookType 1
 * leaves straight from the first or last page. finished turns a landing on an edge page into a
 * load. A stored place packs the page into the low bits and the character offset above them.
 */
#include "readers/novel/VZPageTurnRules.h"

namespace VZPageTurnRules {

namespace {

    Answer page(int p)
    {
        Answer a;
        a.kind = Answer::Page;
        a.page = p;
        return a;
    }

    Answer info(const QString& text)
    {
        Answer a;
        a.info = text;
        return a;
    }

    Answer load(int chapter, bool isBefore)
    {
        Answer a;
        a.kind = Answer::LoadChapter;
        a.chapter = chapter;
        a.isBefore = isBefore;
        return a;
    }

    // Leaving the chapter at one end: only when the page on screen belongs to the chapter asked for
    // (otherwise a load is already under way and the page stays).
    Answer neighbour(const State& s, bool isBefore)
    {
        // While another chapter's load is under way, the answer is the current page index rather
        // than a second load.
        if (s.shownChapter != s.chapter)
            return page(s.pageIndex);
        return load(isBefore ? s.chapter - 1 : s.chapter + 1, isBefore);
    }

}

bool usesEdgePages(int lookType)
{
    // Only lookType 1 goes without edge pages.
    return lookType != 1;
}

Answer before(const State& s)
{
    const int p = s.pageIndex;
    const bool firstChapter = s.chapter <= 0;
    if (!usesEdgePages(s.lookType)) {
        if (p <= 0 && firstChapter)
            return info(kFirstPageInfo);
        if (p > 0)
            return page(p - 1);
        return neighbour(s, true);
    }
    // For example: chapter 0 at p -1 or p 0 gets the first-page notice; chapter 2 at p 0 gets page
    // -1, the edge page; chapter 2 at p -1 loads chapter 1.
    if (p < 0 && firstChapter)
        return info(kFirstPageInfo);
    if (p >= 0) {
        if (p == 0 && firstChapter)
            return info(kFirstPageInfo);
        return page(p - 1);
    }
    return neighbour(s, true);
}

Answer after(const State& s)
{
    const int p = s.pageIndex;
    const int c = s.pageCount;
    const bool lastChapter = s.chapter >= s.chapterCount - 1;
    if (!usesEdgePages(s.lookType)) {
        if (p >= c - 1 && lastChapter)
            return info(kLastPageInfo);
        if (p < c - 1)
            return page(p + 1);
        return neighbour(s, false);
    }
    // For example, with c 5 and a later chapter still to come, p 4 gets page 5 (the edge page) and
    // p 5 loads the next chapter.
    if (p >= c && lastChapter)
        return info(kLastPageInfo);
    if (p < c) {
        if (p >= c - 1 && lastChapter)
            return info(kLastPageInfo);
        return page(p + 1);
    }
    return neighbour(s, false);
}

Answer finished(const State& s, int shown)
{
    // A landing on a real page needs nothing further.
    if (shown >= 0 && shown < s.pageCount)
        return {};
    if (s.shownChapter != s.chapter)
        return {};
    const bool isBefore = shown < 0;
    const int next = isBefore ? s.chapter - 1 : s.chapter + 1;
    // There is no chapter to move into beyond either end of the book.
    if (next < 0 || next >= s.chapterCount)
        return {};
    return load(next, isBefore);
}

namespace {

    constexpr qint64 kPageMask = (qint64(1) << kPlacePageBits) - 1;
    // Characters above this are not stored: the number stays well inside a double's exact
    // integers, as the archive and the cloud copy keep numbers.
    constexpr qint64 kOffsetLimit = qint64(1) << 28;

}

qint64 storePlace(int page, int offset)
{
    // The page is clamped into 0..2^24-1 so that it never spills into the offset bits.
    const qint64 p = qBound(qint64(0), qint64(page), kPageMask);
    // The chapter's start is page 0 alone, as earlier versions stored it.
    if (offset <= 0 || offset >= kOffsetLimit)
        return p;
    // For example, page 3 with offset 100 gives 3 | (100 << 24) = 1677721603.
    return p | (qint64(offset) << kPlacePageBits);
}

StoredPlace readPlace(qint64 stored)
{
    // Zero or a negative value reads as page 0 with no offset.
    if (stored <= 0)
        return {};
    const qint64 offset = stored >> kPlacePageBits;
    // An offset field of 0, or one at or above the limit, reads as -1, meaning the start of the
    // page.
    return { int(stored & kPageMask), offset > 0 && offset < kOffsetLimit ? int(offset) : -1 };
}

StoredPlace startPlace(const QString& savedChapterName, qint64 saved, const QString& chapterName)
{
    // A null saved name, or a different chapter, opens at page 0 with no offset.
    if (savedChapterName.isNull() || savedChapterName != chapterName)
        return {};
    return readPlace(saved);
}

QString pageLabel(int pageIndex, int pageCount)
{
    // For example, index 4 of 10 gives "5/10", the edge page 10 gives min(11, 10), that is
    // "10/10", and the edge page -1 gives "0/10".
    return QStringLiteral("%1/%2").arg(qMin(pageIndex + 1, pageCount)).arg(pageCount);
}

}
