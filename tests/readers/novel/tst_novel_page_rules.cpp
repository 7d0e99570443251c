/*
 * Tests the widget-free rules behind turning pages, along with the reader's settings mappings.
 * before and after take a State with mode, page, page count, chapter, chapter count and shown
 * chapter, and answer with a page to show, a chapter to load, or only an info text at the book's
 * ends. finished decides what to load once a turn settles. storePlace, readPlace and startPlace
 * pack and unpack the saved reading place as one qint64, and pageLabel formats the page counter.
 */
#include "readers/novel/VZNovelSettings.h"
#include "readers/novel/VZPageTurnRules.h"

#include <QTest>

#include <limits>

using namespace VZPageTurnRules;
using Kind = Answer::Kind;

Q_DECLARE_METATYPE(VZPageTurnRules::Answer)
Q_DECLARE_METATYPE(VZPageTurnRules::State)

namespace {

// -100 marks that the shown chapter is the same as chapter i. Any other value models one chapter
// still shown while another is being loaded.
State state(int lookType, int p, int c, int i, int chapters, int shown = -100)
{
    State s;
    s.lookType = lookType;
    s.pageIndex = p;
    s.pageCount = c;
    s.chapter = i;
    s.chapterCount = chapters;
    s.shownChapter = shown == -100 ? i : shown;
    return s;
}

Answer page(int p)
{
    Answer a;
    a.kind = Kind::Page;
    a.page = p;
    return a;
}

// Only info is set and kind keeps its default; used for the messages at the first and last page.
Answer infoOnly(const QString& text)
{
    Answer a;
    a.info = text;
    return a;
}

// isBefore is true when the chapter being loaded lies before the current one.
Answer load(int chapter, bool isBefore)
{
    Answer a;
    a.kind = Kind::LoadChapter;
    a.chapter = chapter;
    a.isBefore = isBefore;
    return a;
}

}

class tst_novel_page_rules : public QObject {
    Q_OBJECT
private slots:
    void turns_data()
    {
        QTest::addColumn<bool>("forward");
        QTest::addColumn<State>("s");
        QTest::addColumn<Answer>("expected");

        const Answer first = infoOnly(kFirstPageInfo);
        const Answer last = infoOnly(kLastPageInfo);
        // Modes 1, 2, 3 and 7 agree at the book's ends and inside a chapter. With 5 pages and 10
        // chapters, page 4 of chapter 9 is the very last page.
        for (int mode : { 1, 2, 3, 7 }) {
            const QByteArray m = "mode " + QByteArray::number(mode) + ": ";
            QTest::newRow(m + "back from page 0 of chapter 0") << false << state(mode, 0, 5, 0, 10) << first;
            QTest::newRow(m + "on from the last page of the last chapter")
                << true << state(mode, 4, 5, 9, 10) << last;
            QTest::newRow(m + "back inside a chapter") << false << state(mode, 3, 5, 2, 10) << page(2);
            QTest::newRow(m + "on inside a chapter") << true << state(mode, 3, 5, 2, 10) << page(4);
        }
        // Page curl turns straight into the neighbouring chapter.
        QTest::newRow("curl: back from page 0 of chapter 5 loads chapter 4")
            << false << state(1, 0, 5, 5, 10) << load(4, true);
        QTest::newRow("curl: on from the last page loads the next chapter")
            << true << state(1, 4, 5, 5, 10) << load(6, false);
        // Chapter 5 is still shown while chapter 4 is the current one, so curl keeps page 0
        // instead of starting another load.
        QTest::newRow("curl: a load under way keeps the page")
            << false << state(1, 0, 5, 4, 10, 5) << page(0);
        // Going back from saved page 9 of a 5-page chapter gives page 8, not a chapter load.
        QTest::newRow("curl: saved page past the end goes back inside")
            << false << state(1, 9, 5, 5, 10) << page(8);
        // The sliding modes show an empty edge page first.
        QTest::newRow("slide: back from page 0 shows the edge page")
            << false << state(2, 0, 5, 5, 10) << page(-1);
        // The edge pages are -1 before the chapter and pageCount after it; here mode 3 goes from
        // page 4 to 5.
        QTest::newRow("slide: on from the last page shows the edge page")
            << true << state(3, 4, 5, 5, 10) << page(5);
        QTest::newRow("slide: back from the edge page loads the previous chapter")
            << false << state(2, -1, 5, 5, 10) << load(4, true);
        QTest::newRow("slide: on from the edge page loads the next chapter")
            << true << state(3, 5, 5, 5, 10) << load(6, false);
        QTest::newRow("slide: edge page of the first chapter") << false << state(2, -1, 5, 0, 10) << first;
        // With one page and one chapter, the forward turn is already at the book's end, so no edge
        // page comes first.
        QTest::newRow("slide: one-page last chapter") << true << state(2, 0, 1, 0, 1) << last;
        // Chapter 6 is loading while 5 is still shown, so the edge page stays instead of loading
        // again.
        QTest::newRow("slide: edge page while the load runs") << true << state(2, 5, 5, 6, 10, 5) << page(5);
    }

    void turns()
    {
        QFETCH(bool, forward);
        QFETCH(State, s);
        QFETCH(Answer, expected);
        const Answer got = forward ? after(s) : before(s);
        // Kinds are compared as plain ints.
        QCOMPARE(int(got.kind), int(expected.kind));
        QCOMPARE(got.page, expected.page);
        QCOMPARE(got.chapter, expected.chapter);
        QCOMPARE(got.isBefore, expected.isBefore);
        QCOMPARE(got.info, expected.info);
    }

    void endOfTurn_data()
    {
        QTest::addColumn<State>("s");
        QTest::addColumn<int>("shown");
        QTest::addColumn<Answer>("expected");
        // A default-constructed Answer stands for nothing to load.
        QTest::newRow("a page inside the chapter") << state(2, 2, 5, 3, 10) << 2 << Answer {};
        QTest::newRow("edge before loads the previous chapter")
            << state(2, 0, 5, 3, 10) << -1 << load(2, true);
        QTest::newRow("edge after loads the next chapter") << state(3, 4, 5, 3, 10) << 5 << load(4, false);
        // The shown chapter is 3 while the state's chapter is 4, so reaching the edge page loads
        // nothing.
        QTest::newRow("edge of another chapter loads nothing") << state(2, 4, 5, 4, 10, 3) << 5 << Answer {};
        QTest::newRow("no chapter before the first") << state(1, 0, 5, 0, 10) << -1 << Answer {};
        // Page 7 lies past the 5 pages, but chapter 9 is the last of 10, so there is nothing to
        // load.
        QTest::newRow("no chapter after the last") << state(1, 7, 5, 9, 10) << 7 << Answer {};
    }

    void endOfTurn()
    {
        QFETCH(State, s);
        QFETCH(int, shown);
        QFETCH(Answer, expected);
        QVERIFY(finished(s, shown) == expected);
    }

    void startPlace_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<qint64>("savedPage");
        QTest::addColumn<QString>("chapter");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("offset");
        // Page 7 sits in the low kPlacePageBits bits and character offset 1234 in the bits above
        // them.
        const qint64 withOffset = 7 | (qint64(1234) << kPlacePageBits);
        QTest::newRow("saved chapter opens at the saved page")
            << "第三章" << qint64(7) << "第三章" << 7 << -1;
        QTest::newRow("another chapter opens at page 0") << "第三章" << qint64(7) << "第四章" << 0 << -1;
        // An empty saved name does not match even an empty chapter name, so the page falls back to
        // 0.
        QTest::newRow("nothing saved") << QString() << qint64(7) << "" << 0 << -1;
        QTest::newRow("a damaged negative page") << "第三章" << qint64(-3) << "第三章" << 0 << -1;
        QTest::newRow("page and character") << "第三章" << withOffset << "第三章" << 7 << 1234;
        QTest::newRow("character of another chapter") << "第三章" << withOffset << "第四章" << 0 << -1;
        // The largest qint64 keeps only the all-ones page bits, (1 << kPlacePageBits) - 1, and
        // gives no offset.
        QTest::newRow("a damaged huge number")
            << "第三章" << std::numeric_limits<qint64>::max() << "第三章" << (1 << kPlacePageBits) - 1 << -1;
    }

    void startPlace()
    {
        QFETCH(QString, saved);
        QFETCH(qint64, savedPage);
        QFETCH(QString, chapter);
        QFETCH(int, page);
        QFETCH(int, offset);
        const StoredPlace start = VZPageTurnRules::startPlace(saved, savedPage, chapter);
        QCOMPARE(start.page, page);
        QCOMPARE(start.offset, offset);
    }

    // What is stored reads back; a place at a chapter's start or with no character is the bare
    // page that earlier versions stored.
    void placeRoundTrip_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("readPage");
        QTest::addColumn<int>("readOffset");
        QTest::addColumn<bool>("bare");
        QTest::newRow("chapter start") << 0 << 0 << 0 << -1 << true;
        QTest::newRow("no character") << 5 << -1 << 5 << -1 << true;
        QTest::newRow("page and character") << 5 << 3021 << 5 << 3021 << false;
        QTest::newRow("first page, later line") << 0 << 40 << 0 << 40 << false;
        QTest::newRow("a long chapter") << 9000 << 9999999 << 9000 << 9999999 << false;
        // An offset of 1 << 28 cannot be kept, so only bare page 5 is stored.
        QTest::newRow("a character past what numbers keep") << 5 << (1 << 28) << 5 << -1 << true;
        // A negative page reads back as 0, while offset 12 is kept.
        QTest::newRow("a negative page") << -1 << 12 << 0 << 12 << false;
    }

    void placeRoundTrip()
    {
        QFETCH(int, page);
        QFETCH(int, offset);
        QFETCH(int, readPage);
        QFETCH(int, readOffset);
        QFETCH(bool, bare);
        const qint64 stored = storePlace(page, offset);
        // A stored value is bare exactly when no bit at or above kPlacePageBits is set, that is,
        // when it carries no offset.
        QCOMPARE(stored < (qint64(1) << kPlacePageBits), bare);
        // Kept exactly by a double, as the archive and cloud copies hold numbers.
        QCOMPARE(qint64(double(stored)), stored);
        // The extra parentheses keep the braced initializer's comma from splitting the macro's
        // arguments.
        QCOMPARE(readPlace(stored), (StoredPlace { readPage, readOffset }));
    }

    void pageLabel_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("label");
        QTest::newRow("first") << 0 << 5 << "1/5";
        QTest::newRow("edge before") << -1 << 5 << "0/5";
        QTest::newRow("edge after") << 5 << 5 << "5/5";
        // Labels read as page + 1 capped at count: -1 gives 0/5, while 5 and 12 both give 5/5.
        QTest::newRow("saved past the end") << 12 << 5 << "5/5";
        QTest::newRow("empty chapter") << 0 << 1 << "1/1";
    }

    void pageLabel()
    {
        QFETCH(int, page);
        QFETCH(int, count);
        QFETCH(QString, label);
        QCOMPARE(VZPageTurnRules::pageLabel(page, count), label);
    }

    void settingsRules_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<double>("input");
        QTest::addColumn<double>("expected");
        QTest::newRow("spacing step 0") << "space" << 0.0 << 5.0;
        QTest::newRow("spacing step 1") << "space" << 1.0 << 10.0;
        QTest::newRow("spacing step 2") << "space" << 2.0 << 20.0;
        // Steps 0, 1 and 2 give 5, 10 and 20; step 7 also gives 20.
        QTest::newRow("spacing other steps are large") << "space" << 7.0 << 20.0;
        QTest::newRow("colour inside") << "colour" << 6.0 << 6.0;
        // Index 6 is kept, while 7 and -1 both fall back to 1.
        QTest::newRow("colour past the seven") << "colour" << 7.0 << 1.0;
        QTest::newRow("colour negative") << "colour" << -1.0 << 1.0;
        QTest::newRow("full brightness, no dimming") << "dim" << 1.0 << 0.0;
        QTest::newRow("half brightness") << "dim" << 0.5 << 0.5;
        // Dimming is 1 minus brightness, at most 0.7 and at least 0: 0.5 gives 0.5, 0 gives 0.7,
        // and 1.5 gives 0.
        QTest::newRow("never darker than 0.7") << "dim" << 0.0 << 0.7;
        QTest::newRow("brightness above 1") << "dim" << 1.5 << 0.0;
    }

    void settingsRules()
    {
        QFETCH(QString, rule);
        QFETCH(double, input);
        QFETCH(double, expected);
        double got = 0;
        if (rule == "space")
            got = VZNovelSettings::lineSpaceForStep(qint64(input));
        else if (rule == "colour")
            got = VZNovelSettings::bgColorIndex(qint64(input));
        else
            got = VZNovelSettings::overlayAlpha(input);
        QCOMPARE(got, expected);
    }
};

QTEST_MAIN(tst_novel_page_rules)
#include "tst_novel_page_rules.moc"
