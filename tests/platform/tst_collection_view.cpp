/*
 * Tests KSCollectionFlowLayout::compute on plain section data, then KSCollectionView on top of it.
 * The view tests cover cells made only for visible items and reused through dequeueReusableCell,
 * reloads, the order of drag signals with spring-back, paging snaps, wheel and key scrolling, tap
 * selection and a screen grab. Grid builds a 390x844 vertical view with 110x150 items, 15/10
 * insets and 10 spacing. Its data source reads Grid::count each time it is called, so a test can
 * change count and then reload.
 */
#include "TestScreens.h"
#include "ui/KSCollectionFlowLayout.h"
#include "ui/KSCollectionView.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace {

using Flow = KSCollectionFlowLayout;

QString frameText(const QRectF& r)
{
    // Frames become strings so that a failed QStringList comparison shows which rectangle differs.
    return QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// A grid cell that shows its position and counts how often it was handed out again.
class NumberCell : public KSCollectionViewCell {
public:
    NumberCell()
        : label(new QLabel(contentView()))
    {
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        setBackgroundColor(QColor(0xE8, 0xF1, 0xFA));
        setSelectedBackgroundColor(QColor(0x42, 0x9D, 0xD2));
    }
    void prepareForReuse() override
    {
        // reuses lets a test see that a cell was dequeued again instead of newly made; the label
        // is cleared so old text cannot remain.
        ++reuses;
        label->clear();
    }
    void resizeEvent(QResizeEvent* e) override
    {
        KSCollectionViewCell::resizeEvent(e);
        // The label follows the cell's size on every layout pass.
        label->setGeometry(rect());
    }
    QLabel* label;
    int reuses = 0;
};

struct Grid {
    explicit Grid(int items, QSizeF itemSize = { 110, 150 })
    {
        view.resize(390, 844);
        view.setItemSize(itemSize);
        view.setSectionInset({ 15, 10, 15, 10 });
        view.setMinimumInteritemSpacing(10);
        view.setMinimumLineSpacing(10);
        view.registerCell("n", [] { return new NumberCell; });
        // The lambda captures this and reads count at call time, which is why reloadAsksAgain can
        // change count and then call reloadData.
        view.dataSource().numberOfItems = [this](int) { return count; };
        view.dataSource().cellForItem = [](KSCollectionView* v, const KSIndexPath& ip) {
            auto* cell = static_cast<NumberCell*>(v->dequeueReusableCell("n", ip));
            cell->label->setText(QString::number(ip.item));
            return cell;
        };
        // count is set before show and layoutIfNeeded, the first time the data source is asked.
        count = items;
        view.show();
        // Cells exist right after construction, so tests can query them without going through the
        // event loop.
        view.layoutIfNeeded();
    }
    // This counts every NumberCell under the viewport, shown or not, so a steady total means no
    // new widgets were made.
    int allCellWidgets() const { return int(view.viewport()->findChildren<NumberCell*>().size()); }
    KSCollectionView view;
    int count = 0;
};

}

class tst_collection_view : public QObject {
    Q_OBJECT
private slots:
    void flowFrames_data()
    {
        QTest::addColumn<QList<Flow::Section>>("sections");
        QTest::addColumn<QSizeF>("bounds");
        QTest::addColumn<int>("direction");
        QTest::addColumn<QStringList>("frames");
        QTest::addColumn<QSizeF>("contentSize");

        auto section = [](int n, QSizeF size, QMarginsF inset, qreal line, qreal item, qreal header = 0) {
            Flow::Section s;
            s.itemSizes = QList<QSizeF>(n, size);
            s.inset = inset;
            s.lineSpacing = line;
            s.itemSpacing = item;
            s.headerSize = QSizeF(0, header);
            return s;
        };
        const int v = int(Flow::Direction::Vertical);
        // A single line is also the last line, so it keeps the minimum spacing of 10: x = 15, 135,
        // 255. Height = 10 + 150 + 10 = 170.
        QTest::newRow("three across fill the line exactly")
            << QList<Flow::Section> { section(3, { 110, 150 }, { 15, 10, 15, 10 }, 10, 10) }
            << QSizeF(390, 844) << v << QStringList { "15,10,110,150", "135,10,110,150", "255,10,110,150" }
            << QSizeF(390, 170);
        // Room 330: three of 100 fit with 10 to spare; a full line spreads it, the last line does not.
        QTest::newRow("full lines spread spare room, the last keeps minimum spacing")
            << QList<Flow::Section> { section(5, { 100, 50 }, { 30, 0, 30, 0 }, 5, 10) } << QSizeF(390, 844)
            << v
            << QStringList { "30,0,100,50", "145,0,100,50", "260,0,100,50", "30,55,100,50", "140,55,100,50" }
            << QSizeF(390, 105);
        // Three items of 130 add up to 390, which is 0.4 more than the 389.6 bound, yet they share
        // one line, so the fit check allows that much.
        QTest::newRow("a third of a width still fits three")
            << QList<Flow::Section> { section(3, { 130, 20 }, {}, 0, 0) } << QSizeF(389.6, 844) << v
            << QStringList { "0,0,130,20", "130,0,130,20", "260,0,130,20" } << QSizeF(389.6, 20);
        // A 500-wide item takes its own line at the left inset, and lines follow each other every
        // 40 + 4. The content stays 390 wide because widening is not asked for.
        QTest::newRow("an item wider than the room takes a line of its own")
            << QList<Flow::Section> { section(2, { 500, 40 }, { 10, 0, 10, 0 }, 4, 4) } << QSizeF(390, 844)
            << v << QStringList { "10,0,500,40", "10,44,500,40" } << QSizeF(390, 84);
        // Section one: its header of 30 plus a top inset of 5 puts the item at y 35, and it ends
        // at 135 + 5 = 140. Section two's header of 20 puts its items at y 160, and they end at
        // 260.
        QTest::newRow("headers and sections follow each other")
            << QList<Flow::Section> { section(1, { 100, 100 }, { 0, 5, 0, 5 }, 0, 0, 30),
                   section(2, { 100, 100 }, { 0, 0, 0, 0 }, 0, 0, 20) }
            << QSizeF(390, 844) << v << QStringList { "0,35,100,100", "0,160,100,100", "100,160,100,100" }
            << QSizeF(390, 260);
        // The line is as tall as its tallest item, 80. The 40-high item is centred at y (80 - 40)
        // / 2 = 20, and the second item starts at 50 + 10 = 60.
        Flow::Section mixed = section(0, {}, {}, 0, 10);
        mixed.itemSizes = { { 50, 40 }, { 50, 80 } };
        QTest::newRow("smaller items sit centred in a taller line")
            << QList<Flow::Section> { mixed } << QSizeF(390, 844) << v
            << QStringList { "0,20,50,40", "60,0,50,80" } << QSizeF(390, 80);
        // Horizontal direction puts items along x: 0, 390 and 780, for a content width of 3 x 390
        // = 1170.
        QTest::newRow("horizontal pages side by side")
            << QList<Flow::Section> { section(3, { 390, 844 }, {}, 0, 0) } << QSizeF(390, 844)
            << int(Flow::Direction::Horizontal)
            << QStringList { "0,0,390,844", "390,0,390,844", "780,0,390,844" } << QSizeF(1170, 844);
        // With no items the height is just the insets, 7 + 3 = 10.
        QTest::newRow("an empty section keeps its insets")
            << QList<Flow::Section> { section(0, { 10, 10 }, { 0, 7, 0, 3 }, 0, 0) } << QSizeF(390, 844) << v
            << QStringList {} << QSizeF(390, 10);
    }

    void flowFrames()
    {
        QFETCH(QList<Flow::Section>, sections);
        QFETCH(QSizeF, bounds);
        QFETCH(int, direction);
        QFETCH(QStringList, frames);
        QFETCH(QSizeF, contentSize);
        // itemFrames holds one list per section, and the loop flattens them in section order.
        const Flow::Result r = Flow::compute(sections, bounds, Flow::Direction(direction));
        QStringList got;
        for (const QList<QRectF>& section : r.itemFrames)
            for (const QRectF& f : section)
                got << frameText(f);
        QCOMPARE(got, frames);
        QCOMPARE(r.contentSize, contentSize);
    }

    // Asked to, items wider than the view widen the content (a zoomed strip scrolls across).
    void widerItemsWidenTheContentWhenAsked()
    {
        Flow::Section s;
        s.itemSizes = { { 780, 100 }, { 390, 100 } };
        s.inset = { 0, 0, 0, 0 };
        s.lineSpacing = 0;
        s.itemSpacing = 0;
        const QSizeF bounds(390, 844);
        // The second item is 390 wide and cannot sit beside the 780-wide one, so the height is 100
        // + 100 = 200. Only the fourth argument, true, widens the content to the widest item, 780.
        QCOMPARE(Flow::compute({ s }, bounds, Flow::Direction::Vertical).contentSize, QSizeF(390, 200));
        QCOMPARE(Flow::compute({ s }, bounds, Flow::Direction::Vertical, true).contentSize, QSizeF(780, 200));
    }

    void onlyVisibleCellsExistAndReusedCellsGetTheirNewPosition()
    {
        Grid grid(1000);
        // 844 high: rows of 160 from y 10 → rows 0..5 touch the view, 3 cells each.
        QCOMPARE(grid.view.indexPathsForVisibleItems().size(), 18);
        QCOMPARE(grid.allCellWidgets(), 18);
        // 1000 items at three a row give 334 rows. Each row is 150 tall plus 10 of line spacing,
        // minus the last gap, plus insets of 10 and 10, for 53450.
        QCOMPARE(grid.view.contentSize().height(), 10 + 334 * 160 - 10 + 10);

        KSCollectionViewCell* first = grid.view.cellForItem({ 0, 0 });
        QVERIFY(first);
        // At offset 16000, rows 100 to 105 (tops at 16010 to 16810) intersect the 844-high view:
        // items 300 to 317, still 18 cells.
        grid.view.setContentOffset({ 0, 100 * 160 });
        // The cells that left were handed out again for the new rows; no more widgets were made.
        QCOMPARE(grid.allCellWidgets(), 18);
        QVERIFY(!grid.view.cellForItem({ 0, 0 }));
        // The widget that showed item 0 now shows an item from row 100 onward, after being reused
        // once.
        QVERIFY(first->indexPath().item >= 300);
        QCOMPARE(static_cast<NumberCell*>(first)->reuses, 1);
        for (KSCollectionViewCell* cell : grid.view.visibleCells()) {
            QCOMPARE(static_cast<NumberCell*>(cell)->label->text(), QString::number(cell->indexPath().item));
            QVERIFY(cell->isVisible());
            // Each cell sits at its layout frame mapped from content to viewport coordinates.
            QCOMPARE(QRectF(cell->geometry()),
                grid.view.contentToViewport(grid.view.frameForItem(cell->indexPath())));
        }
        // Scrolling a little keeps the cells that stay in view.
        KSCollectionViewCell* kept = grid.view.visibleCells().at(5);
        const KSIndexPath keptAt = kept->indexPath();
        // At 16020 the same six rows stay in view, so the cell is kept and not dequeued again.
        grid.view.setContentOffset({ 0, 100 * 160 + 20 });
        QCOMPARE(grid.view.cellForItem(keptAt), kept);
    }

    void reloadAsksAgain()
    {
        Grid grid(10);
        grid.count = 4;
        // reloadData asks numberOfItems again, so only the 4 remaining items get cells.
        grid.view.reloadData();
        QCOMPARE(grid.view.indexPathsForVisibleItems().size(), 4);
        QCOMPARE(grid.view.numberOfItems(0), 4);

        auto* cell = static_cast<NumberCell*>(grid.view.cellForItem({ 0, 2 }));
        cell->label->setText("stale");
        // reloadItems asks cellForItem only for item 2, which replaces "stale", while item 1 keeps
        // the text it already had.
        grid.view.reloadItems({ { 0, 2 } });
        QCOMPARE(static_cast<NumberCell*>(grid.view.cellForItem({ 0, 2 }))->label->text(), "2");
        QCOMPARE(static_cast<NumberCell*>(grid.view.cellForItem({ 0, 1 }))->label->text(), "1");
    }

    void dragSignalsComeInAPersonsOrder()
    {
        Grid grid(100);
        QStringList log;
        QObject::connect(&grid.view, &KSScrollView::willBeginDragging, [&] { log << "begin"; });
        QObject::connect(&grid.view, &KSScrollView::didScroll,
            [&] { log << (grid.view.isDragging() ? "scroll(dragging)" : "scroll"); });
        QObject::connect(&grid.view, &KSScrollView::didEndDragging,
            [&](bool decelerate) { log << (decelerate ? "end(decelerate)" : "end"); });
        QObject::connect(&grid.view, &KSScrollView::didEndDecelerating, [&] { log << "stopped"; });

        grid.view.beginTestDrag();
        // Moving the finger up by 30 moves the content down by 30. Nothing is past an end, so
        // dragging ends without decelerating.
        grid.view.moveTestDrag({ 0, -30 });
        grid.view.endTestDrag();
        QCOMPARE(log, QStringList({ "begin", "scroll(dragging)", "end" }));
        QCOMPARE(grid.view.contentOffset(), QPointF(0, 30));

        // Pulled past the top: springs back after letting go.
        log.clear();
        grid.view.beginTestDrag();
        // From offset 30, a finger moved down by 80 pulls the content to -50, past the top.
        grid.view.moveTestDrag({ 0, 80 });
        QCOMPARE(grid.view.contentOffset(), QPointF(0, -50));
        grid.view.endTestDrag();
        QTRY_COMPARE(log.last(), QString("stopped"));
        QCOMPARE(log.mid(0, 3), QStringList({ "begin", "scroll(dragging)", "end(decelerate)" }));
        // Every entry between end(decelerate) and stopped is a plain scroll: the spring-back moves
        // the content but does not count as dragging.
        QVERIFY(log.mid(3, log.size() - 4).count("scroll") == log.size() - 4);
        QCOMPARE(grid.view.contentOffset(), QPointF(0, 0));
    }

    void pagingSnapsToWholePages_data()
    {
        QTest::addColumn<int>("startPage");
        QTest::addColumn<qreal>("fingerDx");
        QTest::addColumn<qreal>("velocity");
        QTest::addColumn<int>("page");
        // The page is 390 wide and half of it is 195: a pull of 150 falls back, and a pull of 200
        // turns the page. A velocity of 800 turns the page after only 40. Targets are clamped to
        // pages 0 to 4.
        QTest::newRow("short of half goes back") << 0 << -150.0 << 0.0 << 0;
        QTest::newRow("past half turns") << 0 << -200.0 << 0.0 << 1;
        QTest::newRow("a flick turns early") << 2 << -40.0 << 800.0 << 3;
        QTest::newRow("a flick back") << 2 << 40.0 << -800.0 << 1;
        QTest::newRow("never past the last page") << 4 << -300.0 << 800.0 << 4;
        QTest::newRow("never before the first") << 0 << 120.0 << -800.0 << 0;
    }

    void pagingSnapsToWholePages()
    {
        QFETCH(int, startPage);
        QFETCH(qreal, fingerDx);
        QFETCH(qreal, velocity);
        QFETCH(int, page);
        Grid grid(5, { 390, 844 });
        grid.view.setScrollDirection(KSCollectionView::Direction::Horizontal);
        grid.view.setSectionInset({});
        grid.view.setMinimumLineSpacing(0);
        grid.view.setPagingEnabled(true);
        grid.view.layoutIfNeeded();
        // Zero insets and zero spacing make the five pages exactly 5 x 390 wide.
        QCOMPARE(grid.view.contentSize(), QSizeF(5 * 390, 844));
        grid.view.setContentOffset({ startPage * 390.0, 0 });
        grid.view.beginTestDrag();
        grid.view.moveTestDrag({ fingerDx, 0 });
        grid.view.endTestDrag({ velocity, 0 });
        // The snap animation finishes at once, so the offset can be compared directly.
        grid.view.finishScrollAnimations();
        QCOMPARE(grid.view.contentOffset(), QPointF(page * 390.0, 0));
        // After a snap, only the current page's item is visible.
        QCOMPARE(grid.view.indexPathsForVisibleItems(), QList<KSIndexPath>({ { 0, page } }));
    }

    void wheelScrollsWithinTheEnds()
    {
        Grid grid(100);
        QWheelEvent down(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, -120), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(grid.view.viewport(), &down);
        // One wheel notch of 120 down scrolls the content by 48.
        QCOMPARE(grid.view.contentOffset(), QPointF(0, 48));
        // Five notches up from 48 would go far past the top, so the wheel pulls like a drag and
        // then springs back.
        QWheelEvent up(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, 120 * 5), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(grid.view.viewport(), &up);
        // Past the top the wheel pulls like a finger and springs back.
        QVERIFY(grid.view.isDragging());
        QVERIFY(grid.view.contentOffset().y() < 0);
        QTRY_VERIFY(!grid.view.isDragging());
        QTRY_COMPARE(grid.view.contentOffset(), QPointF(0, 0));
    }

    void keysScroll_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("paging");
        QTest::addColumn<qreal>("start");
        QTest::addColumn<qreal>("offset");
        // An arrow key moves 40 and Page Down moves the view's height, 844. Up from 10 stops at 0,
        // and End stops at the content height 53450 minus 844. With paging on, arrows move whole
        // pages: from 900, Up goes to page 0.
        QTest::newRow("down a line") << int(Qt::Key_Down) << false << 0.0 << 40.0;
        QTest::newRow("page down") << int(Qt::Key_PageDown) << false << 0.0 << 844.0;
        QTest::newRow("up stops at the top") << int(Qt::Key_Up) << false << 10.0 << 0.0;
        QTest::newRow("end") << int(Qt::Key_End) << false << 0.0 << 53450.0 - 844;
        QTest::newRow("home") << int(Qt::Key_Home) << false << 900.0 << 0.0;
        QTest::newRow("paging: an arrow turns a page") << int(Qt::Key_Down) << true << 0.0 << 844.0;
        QTest::newRow("paging: from between pages to a whole one") << int(Qt::Key_Up) << true << 900.0 << 0.0;
    }

    void keysScroll()
    {
        QFETCH(int, key);
        QFETCH(bool, paging);
        QFETCH(qreal, start);
        QFETCH(qreal, offset);
        Grid grid(1000);
        grid.view.setPagingEnabled(paging);
        grid.view.setContentOffset({ 0, start });
        QSignalSpy stopped(&grid.view, &KSScrollView::didEndDecelerating);
        QTest::keyClick(&grid.view, Qt::Key(key));
        grid.view.finishScrollAnimations();
        QCOMPARE(grid.view.contentOffset(), QPointF(0, offset));
        // didEndDecelerating fires once when the offset has changed, and not when the key leaves
        // it where it was.
        QCOMPARE(stopped.count(), start == offset ? 0 : 1);
    }

    void tapSelects()
    {
        Grid grid(30);
        QList<KSIndexPath> chosen;
        grid.view.delegate().didSelectItem = [&](const KSIndexPath& ip) { chosen << ip; };
        // Item 1 is refused, so tapping it neither calls didSelectItem nor selects it.
        grid.view.delegate().shouldSelectItem = [](const KSIndexPath& ip) { return ip.item != 1; };
        const QPoint centre
            = grid.view.contentToViewport(grid.view.frameForItem({ 0, 4 })).center().toPoint();
        // The hit test at the centre of item 4's mapped frame must return item 4.
        QCOMPARE(grid.view.indexPathForItemAt(centre), KSIndexPath({ 0, 4 }));
        grid.view.tapItem({ 0, 4 });
        grid.view.tapItem({ 0, 1 });
        QCOMPARE(chosen, QList<KSIndexPath>({ { 0, 4 } }));
        QVERIFY(grid.view.cellForItem({ 0, 4 })->isSelected());
        // Tapping item 5 deselects item 4, so only one item stays selected.
        grid.view.tapItem({ 0, 5 });
        QVERIFY(!grid.view.cellForItem({ 0, 4 })->isSelected());
        QCOMPARE(grid.view.indexPathsForSelectedItems(), QList<KSIndexPath>({ { 0, 5 } }));
        // A tap between items selects nothing.
        QCOMPARE(grid.view.indexPathForItemAt({ 5, 5 }).section, -1);
    }

    void gridScreen()
    {
        Grid grid(40);
        grid.view.selectItem({ 0, 4 });
        grid.view.setContentOffset({ 0, 80 });
        const QImage shot = grabScreen(&grid.view, "kit_collection_grid");
        QCOMPARE(shot.size(), QSize(390, 844));
        // A cell's own colour shows where the layout put it.
        const QRectF second = grid.view.contentToViewport(grid.view.frameForItem({ 0, 7 }));
        // Sampling 3 pixels inside the frame's corner finds the cell's unselected background
        // colour from NumberCell.
        QCOMPARE(shot.pixelColor(second.topLeft().toPoint() + QPoint(3, 3)), QColor(0xE8, 0xF1, 0xFA));
    }
};

// QTEST_MAIN is needed here because the tests make widgets, unlike the GUILESS blur test.
QTEST_MAIN(tst_collection_view)
#include "tst_collection_view.moc"
