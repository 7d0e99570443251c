/*
 * Checks VZReadState, the model behind the comic reader: tests feed it chapter loads by hand
 * through attach, fail, pulls, look-ahead and directory choices. They read back sections, items,
 * heights, labels, positions and the saved title row. Reader wraps one state on a 390 x 844 screen
 * with a 50-point bar, together with a title and a list of made-up chapters, and open() attaches
 * the first load. Reading settings live in KSUserDefaults: init resets them before each test, and
 * setSettings changes them before a Reader is built. The token in each Load tells the state which
 * answers are still current.
 */
#include "TestHome.h"
#include "data/VZDataBase.h"
#include "data/VZDefaults.h"
#include "readers/comic/VZReadState.h"
#include "store/KSUserDefaults.h"

#include <QTest>

namespace {

// Screen width, height and bar height passed to setScreen; in the paging modes each page is W
// wide.
constexpr double W = 390;
constexpr double H = 844;
constexpr double B = 50;
constexpr double Placeholder = 794; // H - B

// Chapter i is named 第(i+1)话, so index 2 shows as 第3话 in labels and saved rows.
QList<VZChapterModelPtr> chapters(int n)
{
    QList<VZChapterModelPtr> out;
    for (int i = 0; i < n; ++i) {
        auto c = std::make_shared<VZChapterModel>();
        c->vzchapter_Name = QStringLiteral("第%1话").arg(i + 1);
        c->vzchapter_Url = QStringLiteral("http://127.0.0.1/c/%1").arg(i);
        out << c;
    }
    return out;
}

// Page entries read "c<chapter>p<page>", so a test can tell from any item which chapter and page
// it is.
QStringList pages(int chapter, int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << QStringLiteral("c%1p%2").arg(chapter).arg(i);
    return out;
}

// Going by the test rows below, mode 0 is vertical, 1 left to right and 2 right to left; cut 0
// shows whole pictures, 1 the left half first and 2 the right half first.
void setSettings(qint64 mode, qint64 cut, qint64 lookAhead = 1, qint64 fast = 1)
{
    auto& d = KSUserDefaults::standard();
    d.setInteger(VZDefault_Save_VerOrHor_Look, mode);
    d.setInteger(VZDefault_CutImageType, cut);
    d.setInteger(VZDefault_loadAfterChapter, lookAhead);
    d.setInteger(VZDefault_fastLoadComicNew, fast);
}

struct Reader {
    VZReadState state;
    VZListModelPtr title = std::make_shared<VZListModel>();

    // The screen is set before the chapters and the title; open is the chapter index that the
    // first load asks for.
    Reader(int chapterCount, qint64 open)
    {
        title->vzcomic_Name = QStringLiteral("测试漫画");
        title->vzcomic_Detail_Url = QStringLiteral("http://127.0.0.1/comic/1");
        state.setScreen(W, H, B);
        state.setChapters(chapters(chapterCount));
        state.setListModel(title);
        state.vzlook_Index = open;
    }
    // Opens and attaches the first chapter with n pages.
    void open(int n)
    {
        // VZ_Class_config hands out the first load, for the chapter at vzlook_Index; attaching n
        // pages to it opens the reader.
        const auto load = state.VZ_Class_config();
        QVERIFY(state.attach(load, pages(int(load.index), n), {}));
    }
    VZReadState::Load pullNext()
    {
        VZReadState::Load load;
        // A test that needs a pull stops at once if the state answers Busy or NoChapter.
        if (state.pullNext(&load) != VZReadState::PullResult::Started)
            qFatal("pull did not start");
        return load;
    }
    VZReadState::Load pullPrevious()
    {
        VZReadState::Load load;
        if (state.pullPrevious(&load) != VZReadState::PullResult::Started)
            qFatal("pull did not start");
        return load;
    }
};

// One "firstItem/count" per section, in section order. Vertical chapters of 2 and 3 pages give
// "c5p0/2 c6p0/3".
QString firstItems(const VZReadState& s)
{
    QStringList out;
    for (qint64 k = 0; k < s.sectionCount(); ++k)
        out << s.item(k, 0) + QLatin1Char('/') + QString::number(s.itemCount(k));
    return out.join(QLatin1Char(' '));
}

}

class tst_read_state : public QObject {
    Q_OBJECT
    TestHome m_home;

private slots:
    // Settings persist in KSUserDefaults, so each test starts from a reset store set to vertical,
    // uncut reading.
    void init()
    {
        KSUserDefaults::resetStandard();
        setSettings(0, 0);
    }

    // Where a new chapter's section lands, by reading mode and direction.
    void attachOrder_data()
    {
        QTest::addColumn<qint64>("mode");
        QTest::addColumn<qint64>("cut");
        QTest::addColumn<bool>("up");
        QTest::addColumn<QString>("shown");
        // Chapter 5 is open with 2 pages, and the pulled chapter has 3. Right to left reverses the
        // sections and each section's pages, so a section's first item is its last page (c6p2,
        // then c5p1). Cut doubles the counts to 6 and 4.
        QTest::newRow("vertical, next") << qint64(0) << qint64(0) << false << "c5p0/2 c6p0/3";
        QTest::newRow("vertical, previous") << qint64(0) << qint64(0) << true << "c4p0/3 c5p0/2";
        QTest::newRow("left to right, next") << qint64(1) << qint64(0) << false << "c5p0/2 c6p0/3";
        QTest::newRow("right to left, next") << qint64(2) << qint64(0) << false << "c6p2/3 c5p1/2";
        QTest::newRow("right to left, previous") << qint64(2) << qint64(0) << true << "c5p1/2 c4p2/3";
        QTest::newRow("cut, right to left, next") << qint64(2) << qint64(1) << false << "c6p2/6 c5p1/4";
    }
    void attachOrder()
    {
        QFETCH(qint64, mode);
        QFETCH(qint64, cut);
        QFETCH(bool, up);
        QFETCH(QString, shown);
        setSettings(mode, cut);
        Reader r(10, 5);
        r.open(2);
        const auto load = up ? r.pullPrevious() : r.pullNext();
        QVERIFY(r.state.attach(load, pages(int(load.index), 3), {}));
        QCOMPARE(firstItems(r.state), shown);
        // A pull widens the window by one on its own side: previous moves vzlookUp_Index to 4,
        // next moves vzlookNext_Index to 6.
        QCOMPARE(r.state.vzlookUp_Index, up ? 4 : 5);
        QCOMPARE(r.state.vzlookNext_Index, up ? 5 : 6);
        // Heights keep reading order whatever the mode.
        QCOMPARE(r.state.vzimgHeight_Arr().size(), 2);
        QCOMPARE(r.state.vzimgNoCutArr().first().first(), up ? "c4p0" : "c5p0");
    }

    void downloadedChapterInCutMode()
    {
        setSettings(0, 1);
        Reader r(1, 0);
        const auto load = r.state.VZ_Class_config();
        // The given heights are 300 each. In cut mode each picture becomes two rows of 600, so 3
        // pictures give 6 rows, while the whole-picture lists keep 3 and 300.
        QVERIFY(r.state.attach(load, pages(0, 3), { 300, 300, 300 }));
        QCOMPARE(r.state.vzimgNoCutCountArr(), QList<qint64> { 3 });
        QCOMPARE(r.state.vzimgNoCutHArr(), (QList<QList<double>> { { 300, 300, 300 } }));
        QCOMPARE(r.state.vzimgCutCountArr(), QList<qint64> { 6 });
        QCOMPARE(r.state.vzimgCutHArr(), (QList<QList<double>> { { 600, 600, 600, 600, 600, 600 } }));
        QCOMPARE(r.state.vzimgCount_Arr(), QList<qint64> { 6 });
        QCOMPARE(r.state.itemHeight(0, 5), 600.0);
    }

    void emptyLoadIsOnePlaceholderPage()
    {
        Reader r(3, 0);
        const auto load = r.state.VZ_Class_config();
        // An empty load still becomes a section with one placeholder row, 794 tall (H - B).
        QVERIFY(r.state.attach(load, {}, {}));
        QCOMPARE(r.state.itemCount(0), 1);
        QCOMPARE(r.state.item(0, 0), VZReadPlaceholderAddress);
        QCOMPARE(r.state.itemHeight(0, 0), Placeholder);
    }

    void halves_data()
    {
        QTest::addColumn<qint64>("cut");
        QTest::addColumn<qint64>("row");
        QTest::addColumn<int>("half");
        // With cut 1 even rows are left halves and odd rows right halves; cut 2 swaps them, and
        // cut 0 gives Whole for any row.
        QTest::newRow("whole") << qint64(0) << qint64(3) << int(VZReadState::Half::Whole);
        QTest::newRow("left first, even row") << qint64(1) << qint64(2) << int(VZReadState::Half::Left);
        QTest::newRow("left first, odd row") << qint64(1) << qint64(3) << int(VZReadState::Half::Right);
        QTest::newRow("right first, even row") << qint64(2) << qint64(0) << int(VZReadState::Half::Right);
        QTest::newRow("right first, odd row") << qint64(2) << qint64(1) << int(VZReadState::Half::Left);
    }
    void halves()
    {
        QFETCH(qint64, cut);
        QFETCH(qint64, row);
        QFETCH(int, half);
        setSettings(1, cut);
        Reader r(1, 0);
        r.open(4);
        QCOMPARE(int(r.state.halfForRow(row)), half);
    }

    // Pages where the next chapter starts loading ahead (label page = index + 1).
    void lookAhead_data()
    {
        QTest::addColumn<qint64>("mode");
        QTest::addColumn<qint64>("cut");
        QTest::addColumn<int>("images");
        QTest::addColumn<qint64>("page");
        QTest::addColumn<bool>("loads");
        // Rows come in pairs: the first page that starts the next chapter, then a page before it
        // that starts nothing. With cut, the 10 pictures make 20 rows.
        QTest::newRow("14 vertical at 12/14") << qint64(0) << qint64(0) << 14 << qint64(11) << true;
        QTest::newRow("14 vertical at 11/14") << qint64(0) << qint64(0) << 14 << qint64(10) << false;
        QTest::newRow("15 vertical at 13/15") << qint64(0) << qint64(0) << 15 << qint64(12) << true;
        QTest::newRow("15 vertical at 12/15") << qint64(0) << qint64(0) << 15 << qint64(11) << false;
        QTest::newRow("3 vertical at 1/3") << qint64(0) << qint64(0) << 3 << qint64(0) << true;
        QTest::newRow("40 pages at 33/40") << qint64(1) << qint64(0) << 40 << qint64(32) << true;
        QTest::newRow("cut 10 at 17/20") << qint64(0) << qint64(1) << 10 << qint64(16) << true;
        QTest::newRow("cut 10 at 16/20") << qint64(0) << qint64(1) << 10 << qint64(15) << false;
        QTest::newRow("right to left 27/30") << qint64(2) << qint64(0) << 30 << qint64(26) << true;
        QTest::newRow("right to left 25/30") << qint64(2) << qint64(0) << 30 << qint64(24) << false;
    }
    void lookAhead()
    {
        QFETCH(qint64, mode);
        QFETCH(qint64, cut);
        QFETCH(int, images);
        QFETCH(qint64, page);
        QFETCH(bool, loads);
        setSettings(mode, cut);
        Reader r(5, 1);
        r.open(images);
        const qint64 count = r.state.itemCount(0);
        // Position in chapter 1 at page out of count rows; the chapter to read ahead is index 2.
        const auto load = r.state.lookAhead({ 1, page, count, 0 });
        QCOMPARE(load.has_value(), loads);
        if (loads) {
            QCOMPARE(load->index, 2);
            // While that load is out vzloadFished_Yes stays false, and a second position starts
            // nothing.
            QVERIFY(!r.state.vzloadFished_Yes);
            // A second position during the load starts nothing.
            QVERIFY(!r.state.lookAhead({ 1, page, count, 0 }).has_value());
        }
    }

    void lookAheadStops_data()
    {
        QTest::addColumn<qint64>("lookAheadSetting");
        QTest::addColumn<int>("open");
        QTest::newRow("switched off") << qint64(0) << 1;
        QTest::newRow("last chapter of the title") << qint64(1) << 4;
    }
    void lookAheadStops()
    {
        QFETCH(qint64, lookAheadSetting);
        QFETCH(int, open);
        setSettings(0, 0, lookAheadSetting);
        Reader r(5, open);
        r.open(10);
        // On the last of ten pages, with look-ahead off or with no chapter after index 4, nothing
        // starts. The state reports loading finished and the window does not grow.
        QVERIFY(!r.state.lookAhead({ open, 9, 10, 0 }).has_value());
        QVERIFY(r.state.vzloadFished_Yes);
        QCOMPARE(r.state.vzlookNext_Index, open);
    }

    // Paging position: the page at the content offset, in reading order.
    void pagingPosition_data()
    {
        // Chapter 3 with 4 pages, then chapter 4 with 3 pages, makes 7 pages, each W wide. Left to
        // right, offset 5W is past chapter 3's four pages, which gives chapter 4 page 1, and 1.5W
        // rounds up to page 2. Right to left, offset 0 is chapter 4's last page and 6W is chapter
        // 3's first.
        QTest::addColumn<qint64>("mode");
        QTest::addColumn<double>("offset");
        QTest::addColumn<qint64>("chapter");
        QTest::addColumn<qint64>("page");
        QTest::addColumn<QString>("label");
        QTest::newRow("left to right, first page")
            << qint64(1) << 0.0 << qint64(3) << qint64(0) << " 第4话  1/4 ";
        QTest::newRow("left to right, into next chapter")
            << qint64(1) << 5 * W << qint64(4) << qint64(1) << " 第5话  2/3 ";
        QTest::newRow("left to right, half way rounds up")
            << qint64(1) << 1.5 * W << qint64(3) << qint64(2) << " 第4话  3/4 ";
        QTest::newRow("right to left, left end is the newest chapter's last page")
            << qint64(2) << 0.0 << qint64(4) << qint64(2) << " 第5话  3/3 ";
        QTest::newRow("right to left, right end is the first page")
            << qint64(2) << 6 * W << qint64(3) << qint64(0) << " 第4话  1/4 ";
    }
    void pagingPosition()
    {
        QFETCH(qint64, mode);
        QFETCH(double, offset);
        QFETCH(qint64, chapter);
        QFETCH(qint64, page);
        QFETCH(QString, label);
        setSettings(mode, 0, 0);
        Reader r(10, 3);
        r.open(4);
        const auto load = r.pullNext();
        QVERIFY(r.state.attach(load, pages(4, 3), {}));
        // The position is read first; applyPosition then returns the label " 第N话  page/count " and
        // writes the chapter name and page into the title.
        const auto pos = r.state.positionAt(offset);
        QVERIFY(pos.has_value());
        QCOMPARE(pos->chapter, chapter);
        QCOMPARE(pos->page, page);
        QCOMPARE(r.state.applyPosition(*pos), label);
        QCOMPARE(r.title->vzchapterSelectName, r.state.chapterName(chapter));
        QCOMPARE(r.title->vzpageSelectNum, page);
        QCOMPARE(r.state.readingChapter(), chapter);
    }

    void verticalPosition_data()
    {
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<qint64>("chapter");
        QTest::addColumn<qint64>("page");
        // Probe = offset + (H - B) / 2 = offset + 397; pages are 1000, 500, then placeholders.
        QTest::newRow("top") << 0.0 << 1.0 << qint64(0) << qint64(0);
        QTest::newRow("probe on the first page's end") << 603.0 << 1.0 << qint64(0) << qint64(0);
        QTest::newRow("just past it") << 604.0 << 1.0 << qint64(0) << qint64(1);
        // The probe 1200 + 397 = 1597 is past 1500, the end of chapter 0's two pages, so it lands
        // on chapter 1 page 0.
        QTest::newRow("second chapter") << 1200.0 << 1.0 << qint64(1) << qint64(0);
        // Zoomed twice: the first page is 2000 points tall, the probe still the band's middle.
        QTest::newRow("zoomed, first page's end") << 1603.0 << 2.0 << qint64(0) << qint64(0);
        QTest::newRow("zoomed, just past it") << 1604.0 << 2.0 << qint64(0) << qint64(1);
    }
    void verticalPosition()
    {
        QFETCH(double, offset);
        QFETCH(double, zoom);
        QFETCH(qint64, chapter);
        QFETCH(qint64, page);
        Reader r(3, 0);
        const auto load = r.state.VZ_Class_config();
        // Chapter 0 is given heights of 1000 and 500; chapter 1 is attached without heights, so
        // its pages keep the placeholder.
        QVERIFY(r.state.attach(load, pages(0, 2), { 1000, 500 }));
        QVERIFY(r.state.attach(r.pullNext(), pages(1, 2), {}));
        // The zoom scales the page heights but not the probe's offset: 1603 + 397 = 2000 is
        // exactly the end of the zoomed first page.
        r.state.setVerticalZoom(zoom);
        const auto pos = r.state.positionVertical(offset);
        QVERIFY(pos.has_value());
        QCOMPARE(pos->chapter, chapter);
        QCOMPARE(pos->page, page);
    }

    // The first load puts the reader on the saved page, clamped to the pages there are.
    void firstJump_data()
    {
        QTest::addColumn<qint64>("mode");
        QTest::addColumn<qint64>("fast");
        QTest::addColumn<bool>("savedChapter");
        QTest::addColumn<qint64>("savedPage");
        QTest::addColumn<int>("row"); // -1: nothing selected
        QTest::addColumn<qint64>("pageAfter");
        QTest::addColumn<QString>("label");
        // Chapter index 2 (第3话) opens with 8 pages. A saved name of 第3话 brings back its saved
        // page, and any other name gives page 0. Right to left counts rows from the end, so page 5
        // is row 8 - 1 - 5 = 2 and page 0 is row 7. Saved pages 40 and -4 clamp to 7 and 0, and
        // vertical page 0 selects no row.
        QTest::newRow("vertical, saved")
            << qint64(0) << qint64(0) << true << qint64(3) << 3 << qint64(3) << " 第3话  4/8 ";
        QTest::newRow("vertical, other chapter")
            << qint64(0) << qint64(0) << false << qint64(3) << -1 << qint64(0) << " 第3话  1/8 ";
        QTest::newRow("vertical, fast loading, saved")
            << qint64(0) << qint64(1) << true << qint64(3) << 3 << qint64(3) << " 第3话  4/8 ";
        QTest::newRow("vertical, fast loading, other chapter")
            << qint64(0) << qint64(1) << false << qint64(3) << -1 << qint64(0) << " 第3话  1/8 ";
        QTest::newRow("left to right, saved")
            << qint64(1) << qint64(1) << true << qint64(5) << 5 << qint64(5) << " 第3话  6/8 ";
        QTest::newRow("right to left, saved")
            << qint64(2) << qint64(1) << true << qint64(5) << 2 << qint64(5) << " 第3话  6/8 ";
        QTest::newRow("right to left, other chapter")
            << qint64(2) << qint64(1) << false << qint64(5) << 7 << qint64(0) << " 第3话  1/8 ";
        QTest::newRow("saved page past the end is clamped")
            << qint64(1) << qint64(1) << true << qint64(40) << 7 << qint64(7) << " 第3话  8/8 ";
        QTest::newRow("negative saved page is clamped")
            << qint64(2) << qint64(1) << true << qint64(-4) << 7 << qint64(0) << " 第3话  1/8 ";
    }
    void firstJump()
    {
        QFETCH(qint64, mode);
        QFETCH(qint64, fast);
        QFETCH(bool, savedChapter);
        QFETCH(qint64, savedPage);
        QFETCH(int, row);
        QFETCH(qint64, pageAfter);
        QFETCH(QString, label);
        setSettings(mode, 0, 1, fast);
        Reader r(5, 2);
        r.title->vzchapterSelectName = savedChapter ? QStringLiteral("第3话") : QStringLiteral("第1话");
        r.title->vzpageSelectNum = savedPage;
        r.open(8);
        // After the first load VZ_Class_jump_Chapter_Index gives the item to show and sets
        // vzjumpPage_Yes; the label counts pages from 1.
        const auto item = r.state.VZ_Class_jump_Chapter_Index();
        QVERIFY(r.state.vzjumpPage_Yes);
        QCOMPARE(item.has_value() ? int(item->row) : -1, row);
        QCOMPARE(r.title->vzpageSelectNum, pageAfter);
        QCOMPARE(r.state.vzchapter_Info, label);
    }

    // Right to left: a following chapter goes in front; the reader stays on the page being read.
    void laterJumpRightToLeft_data()
    {
        QTest::addColumn<qint64>("lookAheadSetting");
        QTest::addColumn<int>("row");
        QTest::newRow("look-ahead on: same page") << qint64(1) << 3;
        QTest::newRow("look-ahead off: chapter's last page") << qint64(0) << 0;
    }
    void laterJumpRightToLeft()
    {
        QFETCH(qint64, lookAheadSetting);
        QFETCH(int, row);
        setSettings(2, 0, lookAheadSetting);
        Reader r(5, 0);
        r.open(6);
        // This first call handles the first load's jump, so the call after the attach is a later
        // one.
        r.state.VZ_Class_jump_Chapter_Index();
        r.state.applyPosition({ 0, 2, 6, 0 });
        // The next chapter goes in front, so chapter 0 becomes section 1. With look-ahead on the
        // reader stays on page 2, row 6 - 1 - 2 = 3; with it off it goes to row 0, chapter 0's
        // last page. Both entries start with c0.
        QVERIFY(r.state.attach(r.pullNext(), pages(1, 4), {}));
        const auto item = r.state.VZ_Class_jump_Chapter_Index();
        QVERIFY(item.has_value());
        QCOMPARE(item->section, 1);
        QCOMPARE(int(item->row), row);
        QCOMPARE(r.state.item(item->section, item->row).left(2), "c0");
    }

    // A chapter before goes in front of left-to-right pages: the reader stays on the page being
    // read. The strip keeps its picture by itself, and reversed pages put it behind.
    void laterJumpBack_data()
    {
        QTest::addColumn<qint64>("mode");
        QTest::addColumn<QString>("entry"); // empty: no item selected
        QTest::newRow("vertical") << qint64(0) << QString();
        QTest::newRow("left to right: same page") << qint64(1) << QStringLiteral("c2p3");
        QTest::newRow("right to left") << qint64(2) << QString();
    }
    void laterJumpBack()
    {
        QFETCH(qint64, mode);
        QFETCH(QString, entry);
        setSettings(mode, 0, 0);
        Reader r(5, 2);
        r.open(6);
        r.state.VZ_Class_jump_Chapter_Index();
        r.state.applyPosition({ 2, 3, 6, 0 });
        // Chapter 1 with 4 pages goes before chapter 2, which is read at page 3; only left to
        // right selects an item, c2p3.
        QVERIFY(r.state.attach(r.pullPrevious(), pages(1, 4), {}));
        const auto item = r.state.VZ_Class_jump_Chapter_Index();
        QCOMPARE(item ? r.state.item(item->section, item->row) : QString(), entry);
    }

    void pulls()
    {
        Reader r(3, 0);
        VZReadState::Load load;
        // The first load is still under way: a pull starts nothing.
        auto first = r.state.VZ_Class_config();
        // The first load has not been attached yet, so a pull answers Busy and hands out no load.
        QCOMPARE(r.state.pullNext(&load), VZReadState::PullResult::Busy);
        QVERIFY(r.state.attach(first, pages(0, 2), {}));
        // Nothing before the first chapter.
        QCOMPARE(r.state.pullPrevious(&load), VZReadState::PullResult::NoChapter);
        QVERIFY(r.state.vzloadFished_Yes);
        load = r.pullNext();
        QVERIFY(r.state.attach(load, pages(1, 2), {}));
        load = r.pullNext();
        QVERIFY(r.state.attach(load, pages(2, 2), {}));
        QCOMPARE(r.state.pullNext(&load), VZReadState::PullResult::NoChapter);
        QCOMPARE(r.state.vzlookNext_Index, 2);
    }

    // A load that ends without a section leaves the window where it was.
    void failedLoadKeepsWindow()
    {
        Reader r(5, 2);
        r.open(3);
        auto load = r.pullNext();
        // Failing the current load returns true and ends loading; the window stays at chapter 2,
        // and the same load can no longer be attached.
        QVERIFY(r.state.fail(load.token));
        QCOMPARE(r.state.vzlookNext_Index, 2);
        QVERIFY(r.state.vzloadFished_Yes);
        QVERIFY(!r.state.attach(load, pages(3, 3), {}));
        load = r.pullPrevious();
        QVERIFY(r.state.fail(load.token));
        QCOMPARE(r.state.vzlookUp_Index, 2);
        // The names still line up with the sections.
        QCOMPARE(r.state.chapterOfSection(0), 2);
    }

    // A chapter read ahead that failed is not asked for at every move after it; a pull asks
    // again, and once it has come the one after it is read ahead as before.
    void failedLookAheadWaitsForAPull()
    {
        Reader r(5, 1);
        r.open(3);
        // Page 2 of 3 in chapter 1 starts reading chapter 2 ahead; after it fails, the same
        // position starts nothing until an explicit pull.
        auto load = r.state.lookAhead({ 1, 2, 3, 0 });
        QVERIFY(load.has_value());
        QVERIFY(r.state.fail(load->token));
        QVERIFY(!r.state.lookAhead({ 1, 2, 3, 0 }).has_value());
        const auto pulled = r.pullNext();
        QCOMPARE(pulled.index, 2);
        QVERIFY(r.state.attach(pulled, pages(2, 3), {}));
        load = r.state.lookAhead({ 2, 2, 3, 1 });
        QVERIFY(load.has_value());
        QCOMPARE(load->index, 3);
    }

    // Answers of an earlier load are harmless after a directory choice.
    void staleAnswers()
    {
        Reader r(10, 0);
        r.open(3);
        const auto pulled = r.pullNext();
        // Choosing chapter 7 clears every section and makes earlier tokens stale; until its pages
        // come, the label shows only the chapter's name.
        const auto chosen = r.state.chooseChapter(7);
        QVERIFY(chosen.has_value());
        QCOMPARE(r.state.vzchapter_Info, " 第8话  ");
        QVERIFY(!r.state.isCurrent(pulled.token));
        QVERIFY(!r.state.attach(pulled, pages(1, 3), {}));
        QVERIFY(!r.state.fail(pulled.token));
        QCOMPARE(r.state.sectionCount(), 0);
        // Once attached, the chosen chapter alone is the window: up and next are both 7.
        QVERIFY(r.state.attach(*chosen, pages(7, 3), {}));
        QCOMPARE(r.state.vzlookUp_Index, 7);
        QCOMPARE(r.state.vzlookNext_Index, 7);
        QCOMPARE(r.state.item(0, 0), "c7p0");
        // A second reader's tokens never match this one's.
        Reader other(10, 0);
        const auto otherLoad = other.state.VZ_Class_config();
        QVERIFY(!r.state.isCurrent(otherLoad.token));
    }

    void directoryChoiceOfChapterBeingRead()
    {
        Reader r(10, 4);
        r.open(3);
        // The chapter being read (4), an index past the last of ten (10) and a negative index each
        // give no load, and loading stays finished.
        QVERIFY(!r.state.chooseChapter(4).has_value());
        QVERIFY(!r.state.chooseChapter(10).has_value());
        QVERIFY(!r.state.chooseChapter(-1).has_value());
        QVERIFY(r.state.vzloadFished_Yes);
    }

    // A directory choice starts on the chapter's first page, and the label counts the pages
    // from there: another chapter once it has come, the chapter read at once.
    void directoryChoiceStartsAtFirstPage_data()
    {
        QTest::addColumn<qint64>("mode");
        QTest::addColumn<qint64>("chosen");
        QTest::addColumn<QString>("entry"); // selected; empty: none, the reader goes to the top
        QTest::addColumn<QString>("label");
        QTest::newRow("vertical, another") << qint64(0) << qint64(7) << QString() << " 第8话  1/5 ";
        QTest::newRow("left to right, another") << qint64(1) << qint64(7) << QString() << " 第8话  1/5 ";
        QTest::newRow("right to left, another") << qint64(2) << qint64(7) << "c7p0"
                                                << " 第8话  1/5 ";
        QTest::newRow("vertical, the one read") << qint64(0) << qint64(3) << "c3p0"
                                                << " 第4话  1/6 ";
        QTest::newRow("left to right, the one read") << qint64(1) << qint64(3) << "c3p0"
                                                     << " 第4话  1/6 ";
        QTest::newRow("right to left, the one read") << qint64(2) << qint64(3) << "c3p0"
                                                     << " 第4话  1/6 ";
    }
    void directoryChoiceStartsAtFirstPage()
    {
        QFETCH(qint64, mode);
        QFETCH(qint64, chosen);
        QFETCH(QString, entry);
        QFETCH(QString, label);
        setSettings(mode, 0, 0);
        Reader r(10, 3);
        r.open(6);
        r.state.VZ_Class_jump_Chapter_Index();
        // Read on to the fourth page, with the next chapter already joined.
        r.state.applyPosition({ 3, 3, 6, 0 });
        // Chapters 3 (6 pages, read at page 3) and 4 (2 pages) are joined before the choice.
        QVERIFY(r.state.attach(r.pullNext(), pages(4, 2), {}));
        r.state.VZ_Class_jump_Chapter_Index();
        std::optional<VZReadState::Item> item;
        // A chapter not yet joined comes back as a load to attach, and chapterStart has nothing
        // for it until then. Chapter 3, joined and being read, gives no load but a start item, and
        // both sections stay.
        if (const auto load = r.state.chooseChapter(chosen)) {
            QVERIFY(!r.state.chapterStart(chosen).has_value());
            QVERIFY(r.state.attach(*load, pages(int(chosen), 5), {}));
            item = r.state.VZ_Class_jump_Chapter_Index();
        } else {
            item = r.state.chapterStart(chosen);
            QVERIFY(item.has_value());
            // The chapters joined stay.
            QCOMPARE(r.state.sectionCount(), 2);
        }
        // After the attach only right to left selects c7p0; the other modes select nothing for a
        // new chapter.
        QCOMPARE(item ? r.state.item(item->section, item->row) : QString(), entry);
        QCOMPARE(r.state.vzchapter_Info, label);
        QCOMPARE(r.title->vzchapterSelectName, r.state.chapterName(chosen));
        QCOMPARE(r.title->vzpageSelectNum, qint64(0));
        // Only the chapter read has a start to go back to.
        QVERIFY(!r.state.chapterStart(chosen + 1).has_value());
        QVERIFY(!r.state.chapterStart(-1).has_value());
    }

    // A previous chapter attached in front keeps vzlookpage_Num on the chapter being read.
    void previousChapterKeepsReadingChapter()
    {
        setSettings(1, 0);
        Reader r(10, 4);
        r.open(3);
        QCOMPARE(r.state.readingChapter(), 4);
        // In left to right the previous chapter 3 becomes section 0, yet readingChapter still
        // reports 4.
        QVERIFY(r.state.attach(r.pullPrevious(), pages(3, 2), {}));
        QCOMPARE(r.state.readingChapter(), 4);
    }

    // Switching the reading mode keeps the page being read.
    void modeSwitch_data()
    {
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("row");
        // Twenty pages read at page 4: right to left puts that page at row 20 - 1 - 4 = 15, and
        // vertical puts it back at row 4.
        QTest::newRow("left to right -> right to left") << qint64(1) << qint64(2) << 0 << 15;
        QTest::newRow("right to left -> vertical") << qint64(2) << qint64(0) << 0 << 4;
    }
    void modeSwitch()
    {
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(int, section);
        QFETCH(int, row);
        setSettings(from, 0, 0);
        Reader r(3, 0);
        r.open(20);
        r.state.applyPosition({ 0, 4, 20, 0 });
        // Setting the mode already in use returns false and changes nothing.
        QVERIFY(!r.state.setReadingMode(from));
        QVERIFY(r.state.setReadingMode(to));
        QCOMPARE(VZReadState::readingMode(), to);
        const auto item = r.state.currentItem();
        QVERIFY(item.has_value());
        QCOMPARE(item->section, section);
        QCOMPARE(int(item->row), row);
        QCOMPARE(r.state.vzchapter_Info, " 第1话  5/20 ");
        QCOMPARE(r.state.item(0, item->row), "c0p4");
    }

    void cutSwitchKeepsImage()
    {
        setSettings(1, 0);
        Reader r(3, 0);
        r.open(10);
        r.state.applyPosition({ 0, 4, 10, 0 });
        // Cut 2 splits each picture into two rows, so page 4 becomes row 8 and the label counts 9
        // of 20 rows; cut 0 brings it back to row 4.
        QVERIFY(r.state.setCutMode(2));
        auto item = r.state.currentItem();
        QCOMPARE(item->row, 8);
        QCOMPARE(r.state.item(0, 8), "c0p4");
        QCOMPARE(r.state.vzchapter_Info, " 第1话  9/20 ");
        QVERIFY(r.state.setCutMode(0));
        item = r.state.currentItem();
        QCOMPARE(item->row, 4);
    }

    void heightUpdate()
    {
        setSettings(0, 1);
        Reader r(2, 0);
        // Cut 1 with 2 pages gives 4 rows; rows 0 and 1 are the two halves of c0p0.
        r.open(2);
        QCOMPARE(r.state.itemHeight(0, 0), Placeholder);
        // A 780 x 1560 image at width 390 is 780 tall; its half is twice that.
        QVERIFY(!r.state.updateHeight(0, 1, "c0p9", 780, 1560)); // another entry: a reused cell
        // A width of 0 is refused.
        QVERIFY(!r.state.updateHeight(0, 1, "c0p0", 0, 1560));
        // One update through row 1 sets both halves of c0p0, so rows 0 and 1 both read 1560.
        QVERIFY(r.state.updateHeight(0, 1, "c0p0", 780, 1560));
        QCOMPARE(r.state.itemHeight(0, 0), 1560.0);
        QCOMPARE(r.state.itemHeight(0, 1), 1560.0);
        QVERIFY(!r.state.updateHeight(0, 0, "c0p0", 390, 100)); // measured once
        // Section 5 does not exist, so the update is refused.
        QVERIFY(!r.state.updateHeight(5, 0, "c0p0", 390, 100));
    }

    // The save writes only the reading columns: counts written meanwhile survive.
    void saveKeepsCounts()
    {
        Reader r(5, 2);
        r.title->vzchapter_Count = 5;
        // The row is written with count 5; a copy then writes count 9 and collect 1, as another
        // writer would in the meantime.
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(*r.title));
        VZListModel refreshed = *r.title;
        refreshed.vzchapter_Count = 9;
        refreshed.collect = 1;
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(refreshed));

        r.open(4);
        r.state.applyPosition({ 2, 3, 4, 0 });
        // Saves the position of chapter index 2, page 3, with look time 1700000000.
        QVERIFY(r.state.VZ_Class_TerminateSaveData(1700000000));
        const auto row = VZDataBase::VZ_Class_GetComicSQOneModel(*r.title);
        QVERIFY(row);
        QCOMPARE(row->vzchapter_Count, 9);
        QCOMPARE(row->collect, 1);
        // Chapter index 2 is named 第3话.
        QCOMPARE(row->vzchapterSelectName, "第3话");
        QCOMPARE(row->vzpageSelectNum, 3);
        QCOMPARE(row->vzlook_Time, 1700000000);
        QCOMPARE(row->vzLookType, 0);

        // A title without a row gets one.
        Reader fresh(2, 0);
        // The fresh title gets a detail URL different from the first title's before it is saved.
        fresh.title->vzcomic_Detail_Url = QStringLiteral("http://127.0.0.1/comic/2");
        QVERIFY(fresh.state.VZ_Class_TerminateSaveData(1700000001));
        QVERIFY(VZDataBase::VZ_Class_GetComicSQOneModel(*fresh.title));
    }
};

QTEST_GUILESS_MAIN(tst_read_state)
#include "tst_read_state.moc"
