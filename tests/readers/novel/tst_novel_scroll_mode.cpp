/*
 * Tests the novel reader's scroll mode, where chapters are rows of a table view instead of pages.
 * init stores reading mode 4 before any Reader is built, so each test's reader has a tableView and
 * no page container. Pulling down or up adds the chapter before or after as a row, and
 * lookBookBeforeIndex and lookBookAfterIndex track the loaded range. The text in view keeps its
 * place when a row joins on top. Other tests check that a font change keeps only the chapter in
 * view, and that a very long or very tall chapter still draws text.
 */
#include "NovelSite.h"
#include "TestScreens.h"
#include "readers/novel/VZBottomSetView.h"
#include "readers/novel/VZNovelScrollView.h"
#include "ui/KSLoadMoreFooter.h"
#include "ui/KSRefreshHeader.h"
#include "ui/KSTableView.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>

using namespace noveltest;

class tst_novel_scroll_mode : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<fixture::Server> m_server;

    // Collects each row's chapter name in table order, so the loaded range can be compared as one
    // list.
    static QStringList rowNames(VZNovelScrollView* view)
    {
        QStringList names;
        for (const auto& row : view->rows().rows())
            names << row.name;
        return names;
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        KSDevice::setKind(KSDevice::Kind::Phone);
        freshSettings();
        // Stored after freshSettings, so the reset does not undo it, and before the server or any
        // Reader exists.
        KSUserDefaults::standard().setInteger(VZDefUesrSaveLookTypeNew, 4);
        m_server = std::make_unique<fixture::Server>();
    }

    void cleanup()
    {
        KSStatusOverlay::dismiss();
        m_server.reset();
        m_home.reset();
    }

    void pullsLoadTheNeighbouringChapters()
    {
        Reader r(source(*m_server), title(*m_server), chapters(*m_server), 1);
        QVERIFY(r.shown());
        VZNovelScrollView* view = r.reader->tableView();
        QVERIFY(view);
        // In this mode the reader has a table view and no page container.
        QVERIFY(!r.reader->pageCtrl());
        QCOMPARE(rowNames(view), QStringList { "第二章 分行" });
        QCOMPARE(view->chapterNameLab()->text(), QString("第二章 分行"));

        // pullUp adds the next chapter at the bottom; pullDown adds the previous chapter on top.
        view->pullUp();
        QTRY_COMPARE(rowNames(view), QStringList({ "第二章 分行", "第三章 段落" }));
        view->pullDown();
        QTRY_COMPARE(rowNames(view), QStringList({ "第一章 长夜", "第二章 分行", "第三章 段落" }));
        QCOMPARE(view->rows().lookBookBeforeIndex(), 0);
        QCOMPARE(view->rows().lookBookAfterIndex(), 2);
        // Nothing before the first chapter: the header only ends.
        const quint64 loads = r.reader->loadGeneration();
        // With chapter 0 already on top, the header finishes without starting a load, so
        // loadGeneration is unchanged.
        view->header()->beginRefreshing();
        QTRY_VERIFY(!view->header()->isRefreshing());
        QCOMPARE(r.reader->loadGeneration(), loads);
        // The row's first line is the chapter name.
        QTRY_VERIFY(view->isLaidOut());
        QVERIFY(view->rows().rows().first().bodyAttribute.text.startsWith("第一章 长夜\n"));
    }

    void pullingPastTheBottomLoadsTheNextChapter()
    {
        Reader r(source(*m_server), title(*m_server), chapters(*m_server), 2);
        QVERIFY(r.shown());
        VZNovelScrollView* view = r.reader->tableView();
        KSTableView* table = view->tableView();
        // Starts at the maximum offset and drags 120 up past the bottom, as a user would, which
        // loads chapter 3.
        table->setContentOffset(table->maximumContentOffset());
        table->beginTestDrag();
        table->moveTestDrag(QPointF(0, -120));
        table->endTestDrag();
        QTRY_COMPARE(rowNames(view), QStringList({ "第三章 段落", "第四章 空白" }));
        // The empty chapter shows the help text as its row.
        QCOMPARE(view->rows().rows().last().content, VZPage_VC::kHelpText);
        // Chapter 4 is the last of the five. After it joins, a further pull only puts the footer
        // into NoMoreData, and the row count stays at 3.
        view->pullUp();
        QTRY_COMPARE(view->rows().rows().size(), qsizetype(3));
        // The last chapter: no more to load.
        view->pullUp();
        QTRY_COMPARE(view->footer()->state(), KSPullState::NoMoreData);
        QCOMPARE(view->rows().rows().size(), qsizetype(3));
    }

    // The chapter before joins on top while the text in view stays where it is. Until its row is
    // laid out it shows nothing, and the place to store is still the text in view.
    void aChapterJoinedOnTopKeepsThePlace_data()
    {
        QTest::addColumn<qreal>("into");
        // Minus the header height puts the view above the chapter's top, as during a pull; 300
        // lies inside the chapter.
        QTest::newRow("pulled past the chapter's top") << -KSRefreshHeader::height;
        QTest::newRow("within the chapter") << qreal(300);
    }

    void aChapterJoinedOnTopKeepsThePlace()
    {
        QFETCH(qreal, into);
        Reader r(source(*m_server), title(*m_server), chapters(*m_server), 2);
        QVERIFY(r.shown());
        VZNovelScrollView* view = r.reader->tableView();
        KSTableView* table = view->tableView();
        table->setContentOffset(QPointF(0, into));
        const VZNovelScrollView::Place was = view->placeAtTop();
        QCOMPARE(was.chapter, 2);
        // A deferred row is not laid out yet, so adding it on top must not move the place stored
        // for the text in view.
        auto before = VZPageTableModel::makeDeferred(
            "第二章 分行", QString("前一章的文字。\n").repeated(200), 20, 10, Qt::black);
        before.chapter = 1;
        view->addRow(before, true);
        QCOMPARE(view->placeAtTop().chapter, was.chapter);
        QCOMPARE(view->placeAtTop().offset, was.offset);
        QTRY_VERIFY(view->isLaidOut());
        QCOMPARE(rowNames(view), QStringList({ "第二章 分行", "第三章 段落" }));
        // After layout, the offset is the new second row's top plus the original offset, so 300
        // into chapter 2 stays 300 below that row's new top.
        QCOMPARE(table->contentOffset().y(), table->rectForRow(KSIndexPath::forRow(1, 0)).top() + into);
    }

    // A font change lays out again only the chapter in view, whichever row was delivered last.
    void fontChangeKeepsOnlyTheChapterInView_data()
    {
        QTest::addColumn<bool>("inSecond");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<int>("index");
        QTest::newRow("the first row at the top") << false << "第二章 分行" << 1;
        QTest::newRow("the second row at the top") << true << "第三章 段落" << 2;
    }

    void fontChangeKeepsOnlyTheChapterInView()
    {
        QFETCH(bool, inSecond);
        QFETCH(QString, kept);
        QFETCH(int, index);
        Reader r(source(*m_server), title(*m_server), chapters(*m_server), 1);
        QVERIFY(r.shown());
        VZNovelScrollView* view = r.reader->tableView();
        view->pullUp();
        QTRY_COMPARE(view->rows().rows().size(), qsizetype(2));
        QTRY_VERIFY(view->isLaidOut());
        KSTableView* table = view->tableView();
        // Scrolls to the second row's top, which makes that row the chapter in view.
        if (inSecond)
            table->setContentOffset(table->rectForRow(KSIndexPath::forRow(1, 0)).topLeft());
        // The font goes from 20 to 21. Only the chapter in view stays as a row, and the before and
        // after indices both point at it.
        r.reader->setView()->bigBtn()->click();
        QCOMPARE(rowNames(view), QStringList { kept });
        QCOMPARE(view->rows().rows().first().bodyAttribute.fontNum, 21);
        QCOMPARE(view->rows().lookBookBeforeIndex(), index);
        QCOMPARE(view->rows().lookBookAfterIndex(), index);
        // At the chapter's start, the saved place is that chapter with page 0.
        QTRY_VERIFY(view->isLaidOut());
        r.reader->SG_Method_TermateSsaveData();
        QCOMPARE(r.reader->bookLsitMdoel->vzchapterSelectName, kept);
        QCOMPARE(r.reader->bookLsitMdoel->vzpageSelectNum, qint64(0));
    }

    void longUnbrokenChapterShows()
    {
        // One paragraph of 200,000 characters with no break point.
        const QString run = QString("abcdefghijklmnopqrstuvwxyz").repeated(7700);
        fixture::Response page;
        page.body = "<html><body><div id=\"content\">" + run.toUtf8() + "</div></body></html>";
        m_server->addRoute("/novelread/c/run.html", page);
        auto list = chapters(*m_server);
        list << chapter("第六章 长行", m_server->url("/novelread/c/run.html"));
        Reader r(source(*m_server), title(*m_server), list, 5);
        QVERIFY(r.shown(60000));
        VZNovelScrollView* view = r.reader->tableView();
        QCOMPARE(view->rows().rows().size(), qsizetype(1));
        QVERIFY(view->isLaidOut());
        const VZPageTableModel& row = view->rows().rows().first();
        QVERIFY(row.content.contains(run));
        // Well over one line per 40 characters: the run wraps at the table's width.
        QVERIFY(*row.cellHeight > run.size() / 40 * 20);

        // Scrolled into the middle of the run, the text is drawn over the whole table.
        KSTableView* table = view->tableView();
        // Half the row's height lands in the middle of the run.
        table->setContentOffset(QPointF(0, *row.cellHeight / 2));
        QApplication::processEvents();
        const QImage shot = r.window->grab().toImage();
        const QRect area = table->geometry().adjusted(15, 0, -15, 0);
        // The top, centre and bottom bands are 60 pixels high, inset 15 on each side; each must
        // hold more than 200 dark pixels.
        for (const QRect& band : { QRect(area.left(), area.top(), area.width(), 60),
                 QRect(area.left(), area.center().y(), area.width(), 60),
                 QRect(area.left(), area.bottom() - 60, area.width(), 60) }) {
            int ink = 0;
            for (int y = band.top(); y <= band.bottom(); ++y)
                for (int x = band.left(); x <= band.right(); ++x)
                    ink += qGray(shot.pixel(x, y)) < 120;
            QVERIFY2(ink > 200, qPrintable(QString("band at %1: %2").arg(band.top()).arg(ink)));
        }
        QCOMPARE(view->chapterNameLab()->text(), QString("第六章 长行"));
    }

    // Taller than Qt lets a widget be (16,777,215 pixels): the end is drawn too.
    void chapterTallerThanAWidgetShowsItsEnd()
    {
        static const QString words = QStringLiteral("天地玄黄宇宙洪荒日月盈昃辰宿列张寒来暑往");
        QString text;
        text.reserve(1200 * 1000);
        // Repeats a 20-character phrase until the text reaches 1,200,000 characters. At size 60
        // the row then grows past 17e6 pixels.
        while (text.size() < 1200 * 1000)
            text += words;
        KSWindow window;
        window.makeKeyAndVisible();
        auto* view = new VZNovelScrollView(&window);
        view->layoutFor(window.size(), 74, 50, false);
        view->show();
        view->addRow(VZPageTableModel::make(QStringLiteral("长章"), text, 60, 20, Qt::black), false);
        QTRY_VERIFY_WITH_TIMEOUT(view->isLaidOut(), 60000);
        QVERIFY(*view->rows().rows().first().cellHeight > 17e6);

        KSTableView* table = view->tableView();
        // Checks both the end and the middle of the row: each must draw ink and keep the chapter's
        // label.
        for (const qreal y : { table->maximumContentOffset().y(), table->maximumContentOffset().y() / 2 }) {
            table->setContentOffset(QPointF(0, y));
            QApplication::processEvents();
            const QImage shot = window.grab().toImage();
            const QRect area = table->geometry().adjusted(15, 0, -15, 0);
            int ink = 0;
            for (int py = area.top(); py <= area.bottom(); ++py)
                for (int px = area.left(); px <= area.right(); ++px)
                    ink += qGray(shot.pixel(px, py)) < 120;
            QVERIFY2(ink > 2000, qPrintable(QString("at %1: %2").arg(y).arg(ink)));
            QCOMPARE(view->chapterNameLab()->text(), QString("长章"));
        }
    }

    void screen()
    {
        Reader r(source(*m_server), title(*m_server), chapters(*m_server), 0);
        QVERIFY(r.shown());
        QTest::qWait(50);
        const QImage shot = grabScreen(r.window.get(), "novel-scroll-mode");
        // Pixel (5, 400) must show the day background colour.
        QCOMPARE(shot.pixelColor(5, 400), QColor("#F4ECDB"));
    }
};

QTEST_MAIN(tst_novel_scroll_mode)
#include "tst_novel_scroll_mode.moc"
