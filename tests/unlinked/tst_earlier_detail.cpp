/*
 * Tests the title detail page against a local fixture server. Each test builds a title whose URLs
 * point at that server and pushes the page over a root screen in a fresh window. It then waits for
 * the page's own fetch to fill the chapters before checking buttons, header, table, routes and the
 * database. The static helpers countText and mergeDetail are checked directly from data tables.
 * The router carries no routes, so a test that needs the reader installs an Override on
 * comicReader that records the request and opens nothing. init deletes the database file and
 * dismisses the overlay so stored favourites and overlay text never carry into the next test.
 */
#include "../browse/BrowseSites.h"
#include "TestHome.h"
#include "TestScreens.h"
#include "browse/detail/VZDetailChapterListViewC.h"
#include "browse/detail/VZHeaderView.h"
#include "data/VZDataBase.h"
#include "net/KSImageView.h"
#include "screenbase/VZChapterListTableCell.h"
#include "screenbase/VZRouter.h"
#include "ui/KSAlertController.h"
#include "ui/KSDevice.h"
#include "ui/KSEmptyStateView.h"
#include "ui/KSNavigationController.h"
#include "ui/KSStatusOverlay.h"
#include "ui/KSTableView.h"
#include "ui/KSWindow.h"
#include "unlinked/detail/VZDetailTVC.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// What open() builds. The window is owned here, while nav and page are raw pointers into the
// widget tree under that window, so they are only usable while this struct's window lives.
struct Shown {
    std::unique_ptr<KSWindow> window;
    KSNavigationController* nav = nullptr;
    VZDetailTVC* page = nullptr;
};

// The page pushed over a root screen, as an opener would.
Shown open(const VZListModelPtr& title, const VZConfigPtr& config)
{
    Shown s;
    s.window = std::make_unique<KSWindow>();
    // The plain root controller makes the page the second screen, so a back tap has something to
    // pop to; favouriteReadBefore checks that only this root remains afterwards.
    s.nav = new KSNavigationController(new KSViewController);
    s.window->setRootViewController(s.nav);
    s.window->makeKeyAndVisible();
    s.page = new VZDetailTVC;
    // Model and config are set before the push, so the page's first display already sees them;
    // favouriteReadBefore reads the button texts straight after open without waiting for any
    // fetch.
    s.page->setVzlist_Model(title);
    s.page->setVzSconfig(config);
    s.nav->pushViewController(s.page, false);
    return s;
}

// The detail and cover URLs resolve on the fixture server, so the page's fetches reach the routes
// added in initTestCase. Class id 9311 is the same number the tests pass to VZ_Class_GetOneServer.
VZListModelPtr titleAt(
    const fixture::Server& server, const QString& path, const QString& name = QStringLiteral("星海旅人"))
{
    auto title = std::make_shared<VZListModel>();
    title->vzcomic_Name = name;
    title->vzcomic_Detail_Url = server.url(path);
    title->vzcomic_Img = server.url(QStringLiteral("/shelf/cover/1.jpg"));
    title->vzclassId = 9311;
    return title;
}

// Taps the middle of a widget through its window, as a finger would.
void tapThroughWindow(QWidget* widget)
{
    QWidget* window = widget->window();
    // The click goes to the window handle at the widget's centre mapped into window coordinates,
    // so the window's own hit testing decides which widget gets it; a covered or hidden widget
    // would not receive it.
    QTest::mouseClick(
        window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, widget->rect().center()));
}

// The chapter names on the rows wholly on screen, top first.
QStringList shownRows(KSTableView* table)
{
    // Lays the table out first so cell geometries are current before they are compared with the
    // viewport.
    table->layoutIfNeeded();
    QStringList out;
    for (int row = 0; row < table->numberOfRows(0); ++row) {
        auto* cell = qobject_cast<VZChapterListTableCell*>(table->cellForRow(KSIndexPath::forRow(row, 0)));
        // A row counts only if its cell exists, is visible and lies wholly inside the viewport
        // rect; a row cut by the top or bottom edge is left out.
        if (cell && cell->isVisible() && table->viewport()->rect().contains(cell->geometry()))
            out << cell->chapterNameLab->text();
    }
    return out;
}

} // namespace

class tst_earlier_detail : public QObject {
    Q_OBJECT
    // No route but those a test puts in for itself.
    VZRouter m_router;
    TestHome m_home;
    // Started with the test object and shared by every test; initTestCase checks it is listening
    // before any route is added.
    fixture::Server m_server;

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.isListening());
        browsesite::addRoutes(m_server);
        browsesite::install(m_server, { "comic", "routes" });
    }
    void init()
    {
        // screens switches to tablet, so each test starts back on phone metrics, which the
        // geometry checks in favouriteReadBefore assume.
        KSDevice::setKind(KSDevice::Kind::Phone);
        // Removing the database file drops titles stored by earlier tests, so favourite and
        // history state start empty.
        QFile::remove(VZDataBase::VZ_Class_DocumentDirPath());
        KSStatusOverlay::dismiss();
    }

    void countText_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("update");
        QTest::addColumn<QString>("text");
        // State "1" gives the finished wording whatever the date; state "0" with a date gives that
        // date, e.g. 12 chapters and 2026-12-02 give "共12章，2026-12-02更新".
        QTest::newRow("finished") << "1"
                                  << "2026-12-02" << QStringLiteral("共12章，已完结");
        QTest::newRow("update text") << "0"
                                     << "2026-12-02" << QStringLiteral("共12章，2026-12-02更新");
        QTest::newRow("none") << ""
                              << "" << QStringLiteral("共12章");
        // The site's literal "null" update is treated like no update, leaving only the chapter
        // count.
        QTest::newRow("site's null") << ""
                                     << "null" << QStringLiteral("共12章");
    }
    void countText()
    {
        QFETCH(QString, state);
        QFETCH(QString, update);
        QFETCH(QString, text);
        VZListModel title;
        title.vzcomic_State = state;
        title.vzcomic_Update = update;
        // countText is static and takes the count separately, so no page or fetch is needed.
        QCOMPARE(VZDetailTVC::countText(title, 12), text);
    }

    // Introduction and update text always follow the answer; the author only fills a gap.
    void merge_data()
    {
        QTest::addColumn<QString>("author");
        QTest::addColumn<QString>("answerAuthor");
        QTest::addColumn<QString>("answerUpdate");
        QTest::addColumn<QString>("keptAuthor");
        QTest::newRow("author kept") << "老作者"
                                     << "画师1"
                                     << "2026-12-02"
                                     << "老作者";
        QTest::newRow("unknown replaced") << "未知"
                                          << "画师1"
                                          << "2026-12-02"
                                          << "画师1";
        // An empty answer update still replaces the stored one: merge always expects the answer's
        // update, even when empty.
        QTest::newRow("empty replaced") << ""
                                        << "画师1"
                                        << ""
                                        << "画师1";
    }
    void merge()
    {
        QFETCH(QString, author);
        QFETCH(QString, answerAuthor);
        QFETCH(QString, answerUpdate);
        QFETCH(QString, keptAuthor);
        VZListModel title;
        title.vzcomic_Author = author;
        title.vzcomic_Update = QStringLiteral("旧的更新");
        title.vzcomic_Intro = QStringLiteral("旧简介");
        VZDetailModel detail;
        detail.vzcomic_Author = answerAuthor;
        detail.vzcomic_Update = answerUpdate;
        detail.vzcomic_Intro = QStringLiteral("新简介");
        // The title starts with old update and intro texts, so a passing compare proves the answer
        // overwrote them, while the author column decides whether the old author survives.
        VZDetailTVC::mergeDetail(title, detail);
        QCOMPARE(title.vzcomic_Author, keptAuthor);
        QCOMPARE(title.vzcomic_Update, answerUpdate);
        QCOMPARE(title.vzcomic_Intro, QStringLiteral("新简介"));
    }

    // A favourite read before: its buttons from the first display, its chapters in the one
    // table with the chapter last read selected, the bar on scrolling, rows handing the cover.
    void favouriteReadBefore()
    {
        const VZConfigPtr config = VZCommon::VZ_Class_GetOneServer(9311);
        auto title = titleAt(m_server, QStringLiteral("/shelf/book/1.html"));
        title->collect = 1;
        title->vzchapterSelectName = QStringLiteral("第3话");
        // Storing the title with collect = 1 and last read "第3话" before opening is what makes the
        // page show the favourite and continue-reading wording from its first display.
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(*title));
        Shown s = open(title, config);
        QCOMPARE(s.page->collectBtn->text(), QStringLiteral("取消收藏"));
        QCOMPARE(s.page->readBtn->text(), QStringLiteral("继续阅读"));
        // Before the fetch answers, the loading text sits both in the page field and in the empty
        // view over the table.
        QCOMPARE(s.page->loadText, VZDetailTVC::loadingText());
        QCOMPARE(s.page->chapters()->emptyView()->titleLabel()->text(), VZDetailTVC::loadingText());

        // Up to ten seconds for the fixture page to answer with its 12 chapters.
        QTRY_COMPARE_WITH_TIMEOUT(s.page->vzchapter_Arr().size(), 12, 10000);
        QVERIFY(!s.page->loadError1);
        QCOMPARE(s.page->vzlist_Model()->vzchapter_Count, qint64(12));
        QCOMPARE(s.page->chapters()->countText(), QStringLiteral("共12章，2026-12-02更新"));
        QCOMPARE(s.page->headView->vzcomic_AuthorLab->text(), QStringLiteral("画师1"));
        // Row 2 is the third chapter, the stored last read "第3话".
        QCOMPARE(s.page->tableView()->indexPathForSelectedRow().row(), 2);
        // The favourite's chapters are cached.
        QVERIFY(!s.page->tmpChapterPath().isEmpty());

        // Rows: no action on the site button; a tap hands the header's cover to the reader.
        s.page->tableView()->layoutIfNeeded();
        auto* row = qobject_cast<VZChapterListTableCell*>(
            s.page->tableView()->cellForRow(KSIndexPath::forRow(4, 0)));
        QVERIFY(row);
        QVERIFY(!row->netClickBlock);
        // Waiting for the header cover to load is needed before tapping a row, since the request
        // must carry a non-null shareImg.
        QTRY_COMPARE_WITH_TIMEOUT(s.page->headView->backImgView->state(), KSImageView::State::Loaded, 10000);
        VZRoutes::ReaderRequest handed;
        // The Override replaces comicReader for as long as reader lives; returning nullptr means
        // nothing is pushed, so the page stays on top.
        VZRouter::Override reader(&VZRoutes::comicReader, [&](const VZRoutes::ReaderRequest& request) {
            handed = request;
            return nullptr;
        });
        s.page->chapters()->didSelectRow(4);
        QCOMPARE(handed.index, qint64(4));
        QVERIFY(!handed.shareImg.isNull());
        // readClick hands the last-read chapter, index 2, not the row tapped just before.
        s.page->readClick();
        QCOMPARE(handed.index, qint64(2));

        // The bar shows from 64 points down.
        KSTableView* table = s.page->tableView();
        // 70 and 40 lie either side of the 64-point threshold, so the bar shows at the first
        // offset and hides at the second.
        table->setContentOffset(QPointF(0, 70));
        QVERIFY(s.page->vznav_View->isVisible());
        QCOMPARE(s.page->vznav_TitleLab->text(), QStringLiteral("星海旅人"));
        table->setContentOffset(QPointF(0, 40));
        QVERIFY(!s.page->vznav_View->isVisible());

        // On the phone screen of 390 by 844 this is x 240 and y 844 − 34 − 94 − 30 = 686, a 54 by
        // 54 button.
        QCOMPARE(s.page->chapters()->downButton()->geometry(), QRect(390 - 150, 844 - 34 - 94 - 30, 54, 54));
        s.page->VZ_Class_down_Click();
        // The down button selects the last of the 12 rows, index 11.
        QCOMPARE(table->indexPathForSelectedRow().row(), 11);

        // Un-favouring clears only the collect flag: the row stays in the history, and a second
        // tap sets the flag back to 1.
        s.page->collectClick();
        QCOMPARE(s.page->collectBtn->text(), QStringLiteral("收藏"));
        QCOMPARE(VZDataBase::VZ_Class_SelectComicDbCollectModel(*title), qint64(0));
        QVERIFY(!VZDataBase::VZ_Class_SelectComicDbModel(*title).isNull()); // still in the history
        s.page->collectClick();
        QCOMPARE(VZDataBase::VZ_Class_SelectComicDbCollectModel(*title), qint64(1));

        s.page->VZ_Class_back_Click();
        // Back pops the page, leaving only the root controller pushed by open().
        QCOMPARE(s.nav->viewControllers().size(), 1);
    }

    // A page that answers nothing and no cache: the help text; a late answer of an earlier
    // fetch is dropped.
    void failedFetch()
    {
        // The fixture server gives this path no chapters, so the fetch fails; the name and author
        // are set so the test can see they survive the failure.
        auto title = titleAt(m_server, QStringLiteral("/shelf/gone.html"), QStringLiteral("旧书"));
        title->vzcomic_Author = QStringLiteral("某人");
        Shown s = open(title, VZCommon::VZ_Class_GetOneServer(9311));
        QCOMPARE(s.page->collectBtn->text(), QStringLiteral("收藏"));
        QCOMPARE(s.page->readBtn->text(), QStringLiteral("开始阅读"));
        // Waits until loading ends rather than for a count, since no chapters ever arrive.
        QTRY_VERIFY_WITH_TIMEOUT(!s.page->isLoading(), 10000);
        QVERIFY(s.page->loadError1);
        QVERIFY(s.page->vzchapter_Arr().isEmpty());
        QCOMPARE(s.page->loadText, VZDetailChapterListViewC::emptyText());
        QVERIFY(s.page->chapters()->emptyView()->isVisible());
        // No detail was merged, so the author set before opening is unchanged.
        QCOMPARE(s.page->vzlist_Model()->vzcomic_Author, QStringLiteral("某人"));

        auto chapter = std::make_shared<VZChapterModel>();
        chapter->vzchapter_Name = QStringLiteral("迟到");
        VZChapterLists late;
        late.chapters = { chapter };
        // Delivering chapters with 0 as the first argument presents them as an earlier fetch's
        // answer; the array must stay empty afterwards.
        s.page->takeDetail(0, late, nullptr);
        QVERIFY(s.page->vzchapter_Arr().isEmpty());
        grabScreen(s.window.get(), QStringLiteral("unlinked-detail-failed-phone"));
        KSStatusOverlay::dismiss();
    }

    // A title whose chapters come on two routes shows the one last read in (else the first);
    // the button above the rows offers the other, whose chapters then fill the table and open.
    void routes_data()
    {
        QTest::addColumn<QString>("lastRead");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("otherLast");
        QTest::newRow("never read") << QString() << "线路1"
                                    << "线路2"
                                    << "番外篇";
        QTest::newRow("read in the second") << "番外篇"
                                            << "线路2"
                                            << "线路1"
                                            << "第30话";
    }
    void routes()
    {
        QFETCH(QString, lastRead);
        QFETCH(QString, shown);
        QFETCH(QString, other);
        QFETCH(QString, otherLast);
        auto title = titleAt(m_server, QStringLiteral("/shelf/routes/1.html"), QStringLiteral("双线漫画"));
        title->vzclassId = 9315;
        title->vzchapterSelectName = lastRead;
        // Only a title read before is stored, so the never-read row opens a title with no database
        // record and the page falls back to the first route.
        if (!lastRead.isEmpty())
            QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(*title));
        Shown s = open(title, VZCommon::VZ_Class_GetOneServer(9315));
        QTRY_VERIFY_WITH_TIMEOUT(!s.page->isLoading(), 10000);
        KSTableView* table = s.page->tableView();
        table->layoutIfNeeded();
        // The route button is found by its object name among the table's children, since it is
        // created by the page.
        auto* button = table->findChild<QPushButton*>(QStringLiteral("routeBtn"));
        QVERIFY(button && button->isVisible());
        QCOMPARE(button->text(), shown);

        tapThroughWindow(button);
        KSAlertController* sheet = nullptr;
        // Presentation may finish after the click returns, so the sheet is polled; the assignment
        // inside the condition keeps the found sheet.
        QTRY_VERIFY((sheet = qobject_cast<KSAlertController*>(s.page->presentedViewController())));
        QCOMPARE(sheet->actionTitles(), (QStringList { "线路1", "线路2", "取消" }));
        // Waiting for the Appeared state ensures the action buttons are laid out and visible
        // before one is tapped.
        QTRY_VERIFY(sheet->appearance() == KSViewController::Appearance::Appeared);
        QPushButton* choice = nullptr;
        // The lambda rescans the sheet's visible buttons each try and keeps the one titled with
        // the other route.
        QTRY_VERIFY([&] {
            for (QPushButton* b : sheet->findChildren<QPushButton*>())
                if (b->isVisible() && b->text() == other)
                    choice = b;
            return choice != nullptr;
        }());
        tapThroughWindow(choice);
        // The sheet must be dismissed before the table is checked, since the table is refilled
        // after the choice.
        QTRY_VERIFY(!s.page->presentedViewController());
        table->layoutIfNeeded();
        QCOMPARE(button->text(), other);
        QCOMPARE(s.page->vzchapter_Arr().last()->vzchapter_Name, otherLast);
        // The count text is recomputed for the new route's chapter count, so it must equal
        // countText for that count.
        QCOMPARE(s.page->chapters()->countText(),
            VZDetailTVC::countText(*s.page->vzlist_Model(), s.page->vzchapter_Arr().size()));

        // The other route's last chapter is on screen after "到底" and a tap opens it.
        tapThroughWindow(s.page->chapters()->downButton());
        // The down button scrolls, so the check repeats until the last chapter's row is wholly on
        // screen.
        QTRY_VERIFY(shownRows(table).contains(otherLast));
        VZRoutes::ReaderRequest handed;
        VZRouter::Override reader(&VZRoutes::comicReader, [&](const VZRoutes::ReaderRequest& request) {
            handed = request;
            return nullptr;
        });
        const qint64 last = s.page->vzchapter_Arr().size() - 1;
        tapThroughWindow(table->cellForRow(KSIndexPath::forRow(int(last), 0)));
        QTRY_VERIFY(!handed.chapters.isEmpty());
        // The reader gets the whole chapter list of the chosen route, with index pointing at the
        // tapped chapter.
        QCOMPARE(handed.chapters.at(handed.index)->vzchapter_Name, otherLast);
        QCOMPARE(handed.chapters.size(), s.page->vzchapter_Arr().size());
    }

    void screens_data()
    {
        QTest::addColumn<bool>("tablet");
        QTest::newRow("phone") << false;
        QTest::newRow("tablet") << true;
    }
    void screens()
    {
        QFETCH(bool, tablet);
        KSDevice::setKind(tablet ? KSDevice::Kind::Tablet : KSDevice::Kind::Phone);
        auto title = titleAt(m_server, QStringLiteral("/shelf/book/1.html"));
        title->vzchapterSelectName = QStringLiteral("第3话");
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(*title));
        Shown s = open(title, VZCommon::VZ_Class_GetOneServer(9311));
        QTRY_COMPARE_WITH_TIMEOUT(s.page->vzchapter_Arr().size(), 12, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(s.page->headView->backImgView->state(), KSImageView::State::Loaded, 10000);
        // Back to the top so the header is in the screenshot, with half a second for scrolling and
        // images to settle.
        s.page->tableView()->setContentOffset(QPointF(0, 0));
        QTest::qWait(500);
        grabScreen(s.window.get(), QStringLiteral("unlinked-detail-") + (tablet ? "tablet" : "phone"));
    }
};

QTEST_MAIN(tst_earlier_detail)
#include "tst_earlier_detail.moc"
