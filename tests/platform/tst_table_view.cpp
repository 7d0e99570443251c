/*
 * Drives KSTableView through a small two-section model to check layout arithmetic, pinned section
 * headers, table header and footer views, edit mode, swipe to delete and selection. The Chapters
 * fixture wires the table's data source lambdas to its own sections list. A delete committed
 * through the table therefore edits that list and then tells the table which row went. The
 * expected rectangles add up 28-pixel section headers and 44-pixel rows unless the delegate gives
 * another height. The last slot grabs an image of the table in edit mode and checks one pixel.
 */
#include "TestScreens.h"
#include "ui/KSTableView.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// A table over a list of sections of names, deleting from that list when asked.
struct Chapters {
    Chapters()
    {
        table.resize(390, 400);
        // Every row uses the single "row" identifier, so cells are dequeued and reused across both
        // sections.
        table.registerCell("row", [] { return new KSTableViewCell(KSTableViewCell::Style::Value1); });
        // The lambdas capture this and read sections live, so the counts they report always follow
        // the list.
        table.tableDataSource().numberOfSections = [this] { return int(sections.size()); };
        table.tableDataSource().numberOfRows = [this](int s) { return int(sections.at(s).size()); };
        table.tableDataSource().titleForHeader = [](int s) { return QStringLiteral("第%1卷").arg(s + 1); };
        table.tableDataSource().cellForRow = [this](KSTableView* t, const KSIndexPath& ip) {
            KSTableViewCell* cell = t->dequeueReusableCell("row", ip);
            cell->textLabel()->setText(sections.at(ip.section).at(ip.row()));
            return cell;
        };
        // Row 0 of each section cannot be edited, so it never gets a delete button.
        table.tableDataSource().canEditRow = [](const KSIndexPath& ip) { return ip.row() != 0; };
        table.tableDataSource().commitDelete = [this](const KSIndexPath& ip) {
            // The list shrinks before deleteRows, so the data source already reports the new row
            // count when the table is told.
            sections[ip.section].removeAt(ip.row());
            table.deleteRows({ ip });
        };
        // Showing and laying out here means cells exist as soon as the fixture is built.
        table.show();
        table.layoutIfNeeded();
    }
    QStringList shownTexts(int section)
    {
        QStringList texts;
        // cellForRow gives no cell for a row that has none, and such rows are skipped.
        for (int r = 0; r < table.numberOfRows(section); ++r)
            if (KSTableViewCell* cell = table.cellForRow({ section, r }))
                texts << cell->textLabel()->text();
        return texts;
    }
    QList<QStringList> sections { { "a1", "a2", "a3" }, { "b1", "b2" } };
    KSTableView table;
};

}

class tst_table_view : public QObject {
    Q_OBJECT
private slots:
    void rowsAndHeadersStack()
    {
        Chapters c;
        // Worked example: the section 0 header spans 0 to 28, and its rows sit at 28, 72 and 116.
        // The section 1 header starts at 160 and spans to 188, its 60-pixel rows sit at 188 and
        // 248, and the content ends at 308.
        c.table.tableDelegate().heightForRow
            = [](const KSIndexPath& ip) { return ip.section == 1 ? 60.0 : 44.0; };
        c.table.reloadData();
        QCOMPARE(c.table.rectForRow({ 0, 0 }), QRectF(0, 28, 390, 44));
        QCOMPARE(c.table.rectForRow({ 0, 2 }), QRectF(0, 28 + 88, 390, 44));
        QCOMPARE(c.table.frameForHeader(1), QRectF(0, 28 + 132, 390, 28));
        QCOMPARE(c.table.rectForRow({ 1, 1 }), QRectF(0, 188 + 60, 390, 60));
        QCOMPARE(c.table.contentSize().height(), 188 + 120);
        QCOMPARE(c.shownTexts(1), QStringList({ "b1", "b2" }));
    }

    void tableHeaderAndFooterViewsFrameTheSections()
    {
        Chapters c;
        auto* top = new QWidget;
        top->resize(10, 100);
        auto* bottom = new QWidget;
        bottom->resize(10, 30);
        c.table.setTableHeaderView(top);
        c.table.setTableFooterView(bottom);
        // The 100-pixel table header pushes every row down by 100, so the first row moves from 28
        // to 128.
        QCOMPARE(c.table.rectForRow({ 0, 0 }), QRectF(0, 128, 390, 44));
        QCOMPARE(top->height(), 100);
        QCOMPARE(bottom->height(), 30);
        // The rows and headers alone take 276 pixels (28 + 132 + 28 + 88); the header and footer
        // add 130.
        QCOMPARE(c.table.contentSize().height(), 276 + 130);
        // The header is stretched to the table's width and keeps the height it was given.
        QCOMPARE(top->geometry(), QRect(0, 0, 390, 100));
        c.table.setContentOffset({ 0, 100 });
        // The footer starts at 100 + 276 = 376 in content, and a 100-pixel offset puts it at 276
        // in the view.
        QCOMPARE(bottom->geometry(), QRect(0, 376 - 100, 390, 30));
        // A header that grows moves the rows.
        top->resize(390, 150);
        // Resizing the header moves the rows with no reload call: 150 + 28 = 178.
        QCOMPARE(c.table.rectForRow({ 0, 0 }), QRectF(0, 178, 390, 44));
    }

    void unsizedFooterAddsNoBlank()
    {
        Chapters c;
        const qreal rowsOnly = c.table.contentSize().height();
        // A bare widget with no size and no layout adds no height.
        c.table.setTableFooterView(new QWidget);
        QCOMPARE(c.table.contentSize().height(), rowsOnly);
        // One laid out but not sized takes its contents' height.
        auto* footer = new QWidget;
        auto* label = new QLabel(QStringLiteral("没有更多了"), footer);
        label->setFixedHeight(40);
        (new QVBoxLayout(footer))->addWidget(label);
        footer->layout()->setContentsMargins(0, 0, 0, 0);
        c.table.setTableFooterView(footer);
        // A footer with a layout takes its contents' height, here the label's fixed 40 pixels with
        // zero margins.
        QCOMPARE(c.table.contentSize().height(), rowsOnly + 40);
    }

    void headerStaysPinnedWhileItsSectionPasses()
    {
        Chapters c;
        // Twenty 44-pixel rows make section 0 880 pixels tall, so the section 1 header starts at
        // 908.
        c.sections[0] = QStringList(20, "x");
        c.table.reloadData();
        c.table.setContentOffset({ 0, 300 });
        QCOMPARE(c.table.headerForSection(0)->geometry().top(), 0);
        // The next section's header pushes it out.
        const qreal next = c.table.frameForHeader(1).top();
        c.table.setContentOffset({ 0, next - 10 });
        // With section 1's header 10 pixels into the view, section 0's 28-pixel header is pushed
        // up to 10 - 28 = -18.
        QCOMPARE(c.table.headerForSection(0)->geometry().top(), -18);
        QCOMPARE(c.table.headerForSection(1)->geometry().top(), 10);
    }

    void editModeDeletesThroughTheDataSource()
    {
        Chapters c;
        // editingChanged fires once per call to setEditing.
        QSignalSpy editing(&c.table, &KSTableView::editingChanged);
        QVERIFY(!c.table.cellForRow({ 0, 1 })->deleteButton()->isVisible());
        c.table.setEditing(true);
        QCOMPARE(editing.count(), 1);
        // The first row may not be deleted: it shows no button.
        QVERIFY(!c.table.cellForRow({ 0, 0 })->deleteButton()->isVisible());
        QPushButton* del = c.table.cellForRow({ 0, 1 })->deleteButton();
        QVERIFY(del->isVisible());
        QTest::mouseClick(del, Qt::LeftButton);
        // The button runs commitDelete, which removed "a2" from the list and from the table.
        QCOMPARE(c.sections.at(0), QStringList({ "a1", "a3" }));
        QCOMPARE(c.shownTexts(0), QStringList({ "a1", "a3" }));
        // Still editing after the delete; a reused cell shows the button for its new row.
        QVERIFY(c.table.isEditing());
        QVERIFY(c.table.cellForRow({ 0, 1 })->deleteButton()->isVisible());
        // Row 0 is not editable, so deleteRowAt does nothing here.
        c.table.deleteRowAt({ 0, 0 });
        QCOMPARE(c.sections.at(0).size(), 2);
        c.table.setEditing(false);
        // Outside edit mode, with no swiped row, deleteRowAt deletes nothing.
        c.table.deleteRowAt({ 1, 1 });
        QCOMPARE(c.sections.at(1).size(), 2);
        QVERIFY(!c.table.cellForRow({ 1, 1 })->deleteButton()->isVisible());
    }

    // A swipe reveals one row's button; it goes with a delete, another swipe or endSwipe.
    void swipeRevealsOnlyThatRow()
    {
        Chapters c;
        auto shown = [&c] {
            QList<KSIndexPath> rows;
            for (int s = 0; s < 2; ++s)
                for (int r = 0; r < c.table.numberOfRows(s); ++r)
                    if (c.table.cellForRow({ s, r })->deleteButton()->isVisible())
                        rows << KSIndexPath { s, r };
            return rows;
        };
        // Swiping a row that cannot be edited reveals no button.
        c.table.swipeRow({ 0, 0 }); // may not be deleted
        QVERIFY(shown().isEmpty());
        c.table.swipeRow({ 0, 2 });
        QCOMPARE(shown(), QList<KSIndexPath>({ { 0, 2 } }));
        // A new swipe moves the reveal, so only one row shows a button at a time.
        c.table.swipeRow({ 1, 1 });
        QCOMPARE(shown(), QList<KSIndexPath>({ { 1, 1 } }));
        c.table.deleteRowAt({ 0, 2 }); // not revealed: nothing happens
        QCOMPARE(c.sections.at(0).size(), 3);

        QTest::mouseClick(c.table.cellForRow({ 1, 1 })->deleteButton(), Qt::LeftButton);
        QCOMPARE(c.sections.at(1), QStringList({ "b1" }));
        QVERIFY(shown().isEmpty());
        // The delete also ends the swipe, so no swiped row remains.
        QVERIFY(!c.table.swipedRow());

        c.table.swipeRow({ 0, 1 });
        c.table.endSwipe();
        QVERIFY(shown().isEmpty());
        c.table.swipeRow({ 0, 1 });
        c.table.setEditing(true);
        // Edit mode shows buttons on all editable rows: rows 1 and 2 of section 0. Section 1 now
        // has only row 0, which is not editable.
        QCOMPARE(shown(), QList<KSIndexPath>({ { 0, 1 }, { 0, 2 } }));
    }

    // Swipes come through the window, where the kinetic scroller cannot take them; a tap then
    // only hides the button.
    void swipeThroughTheWindow()
    {
        Chapters c;
        QList<KSIndexPath> picked;
        c.table.tableDelegate().didSelectRow = [&](const KSIndexPath& ip) { picked << ip; };
        c.table.setSwipeToDelete(true);
        QWindow* window = c.table.windowHandle();
        QVERIFY(window);
        // The row's centre goes from content to viewport coordinates and then to the table's own
        // coordinates. Because the table has no parent, those match its window.
        const QPoint row
            = c.table.viewport()
                  ->mapTo(&c.table, c.table.contentToViewport(c.table.rectForRow({ 0, 2 })).center())
                  .toPoint();
        // The press starts 100 pixels right of the centre, and eight 25-pixel moves, each after 16
        // ms, end 100 pixels left of it: a 200-pixel leftward swipe.
        QTest::mousePress(window, Qt::LeftButton, {}, row + QPoint(100, 0));
        for (int step = 1; step <= 8; ++step) {
            QTest::qWait(16);
            QTest::mouseMove(window, row + QPoint(100 - step * 25, 0));
        }
        QTest::mouseRelease(window, Qt::LeftButton, {}, row + QPoint(-100, 0));
        QVERIFY(c.table.swipedRow() == KSIndexPath({ 0, 2 }));
        // The first tap after a swipe only hides the button and selects nothing.
        QTest::mouseClick(window, Qt::LeftButton, {}, row);
        QVERIFY(!c.table.swipedRow());
        QVERIFY(picked.isEmpty());
        // The second tap, with nothing revealed, selects the row.
        QTest::mouseClick(window, Qt::LeftButton, {}, row);
        QCOMPARE(picked, QList<KSIndexPath>({ { 0, 2 } }));
    }

    void selectRow()
    {
        Chapters c;
        QList<KSIndexPath> picked;
        c.table.tableDelegate().didSelectRow = [&](const KSIndexPath& ip) {
            picked << ip;
            // Deselecting in the handler leaves no selection, so the selected path reports section
            // -1.
            c.table.deselectRow(ip, true);
        };
        const QPoint at = c.table.contentToViewport(c.table.rectForRow({ 1, 0 })).center().toPoint();
        // indexPathForItemAt takes viewport coordinates, matching what contentToViewport returns.
        QCOMPARE(c.table.indexPathForItemAt(at), KSIndexPath({ 1, 0 }));
        c.table.tapItem({ 1, 0 });
        QCOMPARE(picked, QList<KSIndexPath>({ { 1, 0 } }));
        QCOMPARE(c.table.indexPathForSelectedRow().section, -1);
    }

    void editScreen()
    {
        Chapters c;
        c.table.setEditing(true);
        const QImage shot = grabScreen(&c.table, "kit_table_editing");
        // The button's rectangle is moved by the cell's position, putting it in the cell's
        // parent's coordinates, the same frame the pixel is read in.
        const QRect button = c.table.cellForRow({ 0, 1 })->deleteButton()->geometry().translated(
            c.table.cellForRow({ 0, 1 })->pos());
        // The pixel 10 above the button's centre must have exactly this colour in the grabbed
        // image.
        QCOMPARE(shot.pixelColor(button.center() + QPoint(0, -10)), QColor(0xFF, 0x3B, 0x30));
    }
};

QTEST_MAIN(tst_table_view)
#include "tst_table_view.moc"
