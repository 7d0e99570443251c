/*
 * Drives the novel reader end to end against a local fixture server. Each test builds a Reader
 * from the server's source, book and chapter list, waits for it to show, then turns pages, clicks
 * its bars or menus, and checks the reader's title, text, page index and saved place. init gives
 * every test a fresh home, the phone device kind, fresh settings and a new server. cleanup
 * dismisses the status overlay before dropping the server and the home. Settings such as the
 * reading mode are written to KSUserDefaults before a Reader is built, so it opens with them.
 * Routes with delayMs set the order in which chapter answers arrive, which lets tests check that
 * late ones are dropped.
 */
#include "NovelSite.h"
#include "TestScreens.h"
#include "data/VZCommon.h"
#include "readers/novel/VZBottomSetView.h"
#include "readers/novel/VZBottomView.h"
#include "readers/novel/VZMenu_TabelVC.h"
#include "readers/novel/VZMoreSetVC.h"
#include "readers/novel/VZNovelScrollView.h"
#include "readers/novel/VZNovelSettings.h"
#include "readers/novel/VZPageTurnRules.h"
#include "readers/novel/VZReadViewController.h"
#include "readers/novel/VZTopView.h"
#include "screenbase/VZPrompts.h"
#include "screenbase/VZRouter.h"
#include "shell/VZAppRouter.h"
#include "ui/KSAlertController.h"
#include "ui/KSShareSheet.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

using namespace noveltest;

class tst_novel_reader : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    // A new server is made in init for every test, so routes added by one test never answer in
    // another; cleanup resets it before the home.
    std::unique_ptr<fixture::Server> m_server;

    // Returns the text of the content the current page's model holds for that page's index. It
    // returns an empty string when there is no page container, no current page, no model or no
    // content. Tests compare it with tmpContentStr to check that a short chapter sits whole on the
    // shown page.
    QString shownPageText(const Reader& r) const
    {
        // Each link in the chain may be missing, so every step is guarded and any missing link
        // gives an empty string.
        auto* page = r.pages() ? r.pages()->currentPage() : nullptr;
        if (!page || !page->model())
            return {};
        const auto content = page->model()->getContentAtt(page->pageIndex());
        return content ? content->text : QString();
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        // Set per test before the settings are reset, so the layout checks below always start from
        // the phone kind.
        KSDevice::setKind(KSDevice::Kind::Phone);
        // Earlier tests change font size, line spacing, night mode and reading mode. Each test
        // expects the defaults back, for example 21 after a single font step up.
        freshSettings();
        m_server = std::make_unique<fixture::Server>();
    }

    void cleanup()
    {
        // The overlay is not owned by a Reader, so it is dismissed here to keep one test's
        // first-page, last-page or converting text out of the next test.
        KSStatusOverlay::dismiss();
        m_server.reset();
        m_home.reset();
    }

    void opensAChapterAsPages()
    {
        Reader r(source(*m_server), title(*m_server), chapters(*m_server), 0);
        QVERIFY(r.shown());
        QCOMPARE(r.reader->tmpTitleStr(), QString("第一章 长夜"));
        // The GB18030 page decodes and its <br> runs become single line breaks.
        const QString text = r.reader->tmpContentStr();
        QVERIFY(text.contains(QStringLiteral("天地玄黄宇宙洪荒")));
        QVERIFY(!text.contains(QStringLiteral("<br")));
        QVERIFY(!text.contains(QStringLiteral("\n\n")));
        // A chapter of more than 40000 characters must split into more than ten pages.
        QVERIFY(text.size() > 40000);
        QVERIFY(r.reader->pageModel()->pageCount() > 10);
        auto* page = r.pages()->currentPage();
        QVERIFY(page);
        // The page label is one-based: page index 0 shows "1/N", where N is pageCount.
        QCOMPARE(page->numLab()->text(), QStringLiteral("1/%1").arg(r.reader->pageModel()->pageCount()));
        QCOMPARE(page->chapterNameLab()->text(), QString("第一章 长夜"));
        // turn(true) returns true while the turn stays inside the chapter; later tests show it
        // returns false at a chapter's edge.
        QVERIFY(r.turn(true));
        QCOMPARE(r.reader->pageIndex(), 1);
        QCOMPARE(r.pages()->currentPage()->numLab()->text().section('/', 0, 0), QString("2"));
    }

    void opensThroughTheBrowseRoute()
    {
        // Builds the reader through the app's novelReader route instead of the Reader fixture, so
        // this test must host it in its own window and navigation controller.
        VZRouter router(VZAppRoutes());
        VZRoutes::ReaderRequest request;
        request.config = source(*m_server);
        request.listModel = title(*m_server);
        request.chapters = chapters(*m_server);
        // Index 2 asks for the third chapter, whose title is awaited below.
        request.index = 2;
        auto* reader
            = qobject_cast<VZPage_VC*>(VZRouter::make(&VZRoutes::novelReader, "novel reader", request));
        QVERIFY(reader);
        KSWindow window;
        auto* nav = new KSNavigationController(new KSViewController);
        window.setRootViewController(nav);
        window.makeKeyAndVisible();
        nav->pushViewController(reader, false);
        // The chapter arrives asynchronously after the push, hence QTRY with a 10 s timeout.
        QTRY_COMPARE_WITH_TIMEOUT(reader->tmpTitleStr(), QString("第三章 段落"), 10000);
        QVERIFY(reader->hidesBottomBarWhenPushed());
    }

    void splitChaptersAndTheEmptyOne_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        // The row index picks the chapter. The expected text shows that br forms and closed
        // paragraphs each become a single newline.
        QTest::newRow("split by br forms") << 1 << "第一行，用换行标记分开。\n第二行。\n第三行。\n第四行。";
        QTest::newRow("split by closed paragraphs") << 2 << "甲段落在此。\n乙段落在此。\n丙段落&结尾。\n";
        // Index 3 has no text, so the reader puts kHelpText in its place.
        QTest::newRow("empty chapter shows the help text") << 3 << VZPage_VC::kHelpText;
    }

    void splitChaptersAndTheEmptyOne()
    {
        QFETCH(int, index);
        QFETCH(QString, text);
        Reader r(source(*m_server), title(*m_server), chapters(*m_server), index);
        QVERIFY(r.shown());
        QCOMPARE(r.reader->tmpContentStr(), text);
        // Both the parsed chapter text and the content of the first shown page must equal the
        // expected text, so the whole short chapter fits on one page.
        QCOMPARE(shownPageText(r), text);
    }

    // A chapter the site answers with an error status says that status, in pages and in the
    // scroll mode's row; one the network did not bring shows the help text about the network.
    void aChapterThatDidNotLoadSaysWhy_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("status"); // 0: the connection is refused
        QTest::addColumn<QString>("text");
        // Each HTTP error text ends with this same hint line; only the refused connection uses
        // kHelpText instead.
        const QString later = QStringLiteral("\n请稍后重试，或更换其他源");
        // Mode 1 shows pages and mode 4 shows the scroll table, as the row labels say.
        for (const int mode : { 1, 4 }) {
            const char* shown = mode == 1 ? "pages" : "scroll";
            QTest::addRow("%s, 404", shown)
                << mode << 404 << QStringLiteral("网站出错了（HTTP 404）") + later;
            QTest::addRow("%s, 403", shown)
                << mode << 403 << QStringLiteral("网站拒绝了访问（HTTP 403）") + later;
            QTest::addRow("%s, 500", shown)
                << mode << 500 << QStringLiteral("网站出错了（HTTP 500）") + later;
            QTest::addRow("%s, connection refused", shown) << mode << 0 << VZPage_VC::kHelpText;
        }
    }

    void aChapterThatDidNotLoadSaysWhy()
    {
        QFETCH(int, mode);
        QFETCH(int, status);
        QFETCH(QString, text);
        // The reading mode is stored before the Reader exists, so it opens in that mode.
        KSUserDefaults::standard().setInteger(VZDefUesrSaveLookTypeNew, mode);
        fixture::Response answer;
        answer.status = status;
        answer.body = "<html><body><div id=\"content\">不是章节</div></body></html>";
        // The body still holds a content div, so the checked text can only come from the status,
        // not from parsing the body.
        m_server->addRoute("/novelread/c/failing.html", answer);
        // A port nothing listens on: a server made and gone.
        const QString closed = fixture::Server().url(QStringLiteral("/novelread/c/failing.html"));
        auto list = chapters(*m_server);
        // Status 0 points the new chapter at the closed port; any other status points it at the
        // failing route. The chapter is appended as the sixth entry, hence index 5 below.
        list << chapter("第六章 失败", status ? m_server->url("/novelread/c/failing.html") : closed);
        Reader r(source(*m_server), title(*m_server), list, 5);
        QVERIFY(r.shown());
        QCOMPARE(r.reader->tmpContentStr(), text);
        // Scroll mode has no page to read, so its text is taken from the first row of the table.
        if (mode == 4)
            QCOMPARE(r.reader->tableView()->rows().rows().first().content, text);
        else
            QCOMPARE(shownPageText(r), text);
    }

    void turnsIntoTheNeighbouringChapters_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("page curl") << 1;
        QTest::newRow("horizontal slide") << 2;
        QTest::newRow("vertical slide") << 3;
    }

    void turnsIntoTheNeighbouringChapters()
    {
        QFETCH(int, mode);
        KSUserDefaults::standard().setInteger(VZDefUesrSaveLookTypeNew, mode);
        Reader r(source(*m_server), title(*m_server), chapters(*m_server), 2);
        QVERIFY(r.shown());
        // Only mode 1 uses the curl transition; both slide modes use Scroll.
        QCOMPARE(r.pages()->transition(),
            mode == 1 ? VZPageContainer::Transition::PageCurl : VZPageContainer::Transition::Scroll);
        // Back from page 0, in every mode: the page read stays (no empty edge page) while the
        // chapter before loads, and a turn brings its last page in once it is there.
        const QString read = r.reader->tmpTitleStr();
        // The reader opens at chapter index 2, page 0, so a backward turn crosses into chapter 1
        // and returns false.
        QVERIFY(!r.turn(false));
        QCOMPARE(r.pages()->currentPage()->chapterNameLab()->text(), read);
        QTRY_COMPARE_WITH_TIMEOUT(r.reader->tmpTitleStr(), QString("第二章 分行"), 10000);
        QVERIFY(r.shown());
        QCOMPARE(r.reader->lookBookIndex, 1);
        // The chapter before opens at its last page, index pageCount - 1.
        QCOMPARE(r.reader->pageIndex(), r.reader->pageModel()->pageCount() - 1);
        // The container may still be animating; the current page's label is read only once the
        // animation has stopped.
        QTRY_VERIFY(!r.pages()->isTurning());
        QCOMPARE(r.pages()->currentPage()->chapterNameLab()->text(), QString("第二章 分行"));
        // And on again into chapter 2, opened at its first page.
        QVERIFY(!r.turn(true));
        QTRY_COMPARE_WITH_TIMEOUT(r.reader->tmpTitleStr(), QString("第三章 段落"), 10000);
        QVERIFY(r.shown());
        QCOMPARE(r.reader->pageIndex(), 0);
        QTRY_VERIFY(!r.pages()->isTurning());
        QCOMPARE(r.pages()->currentPage()->pageIndex(), 0);
    }

    void noTurnPastTheEnds()
    {
        // mid(1, 1) leaves a one-chapter list. Its short text fits on one page, so page 0 is both
        // the first and the last page, and both turns hit an end.
        auto list = chapters(*m_server).mid(1, 1);
        Reader r(source(*m_server), title(*m_server), list, 0);
        QVERIFY(r.shown());
        QVERIFY(!r.turn(false));
        QCOMPARE(KSStatusOverlay::currentText(), VZPageTurnRules::kFirstPageInfo);
        QVERIFY(!r.turn(true));
        QCOMPARE(KSStatusOverlay::currentText(), VZPageTurnRules::kLastPageInfo);
        QCOMPARE(r.reader->loadGeneration(), quint64(1)); // nothing else was loaded
        QVERIFY(r.pages()->currentPage());
    }

    // At a chapter's last page a turn on asks for the next chapter under the page read; a turn
    // back while it loads turns within the chapter, and the next chapter's late answer is dropped.
    void aTurnBackWhileTheNextChapterLoadsStaysInTheChapter()
    {
        fixture::Response slow;
        slow.body = "<div id='content'>迟到的下一章</div>";
        // The 800 ms delay on the second chapter keeps its load pending long enough for the turn
        // back below.
        slow.delayMs = 800;
        m_server->addRoute("/novelread/slow.html", slow);
        auto list = chapters(*m_server);
        list[1] = chapter("慢章", m_server->url("/novelread/slow.html"));
        Reader r(source(*m_server), title(*m_server), list, 0);
        QVERIFY(r.shown());
        const int last = r.reader->pageModel()->pageCount() - 1;
        QVERIFY(last >= 1);
        // Turns forward to the chapter's last page one page at a time; each of these turns must
        // stay in the chapter.
        while (r.reader->pageIndex() < last)
            QVERIFY(r.turn(true));
        // Past the last page the turn returns false and starts loading the next chapter, while the
        // last page stays shown.
        QVERIFY(!r.turn(true));
        QVERIFY(r.reader->isLoading());
        QCOMPARE(r.pages()->currentPage()->pageIndex(), last);
        // The turn back lands on last - 1 inside the chapter and clears the loading state.
        QVERIFY(r.turn(false));
        QCOMPARE(r.reader->pageIndex(), last - 1);
        QVERIFY(!r.reader->isLoading());
        QTest::qWait(1200); // the next chapter's answer comes and is dropped
        QCOMPARE(r.reader->tmpTitleStr(), QString("第一章 长夜"));
        QCOMPARE(r.reader->pageIndex(), last - 1);
        QCOMPARE(r.pages()->currentPage()->chapterNameLab()->text(), QString("第一章 长夜"));
        // And on again: the next chapter is asked for anew.
        QVERIFY(r.turn(true));
        QVERIFY(!r.turn(true));
        QTRY_COMPARE_WITH_TIMEOUT(r.reader->tmpTitleStr(), QString("慢章"), 10000);
    }

    void staleChapterIsDropped()
    {
        // Chapter A answers late; B, asked for after it, answers first. A must not replace B.
        fixture::Response slow;
        slow.body = "<div id='content'>迟到的章节</div>";
        // Chapter 0 answers 600 ms late, after chapter 1 has been asked for and shown.
        slow.delayMs = 600;
        m_server->addRoute("/novelread/slow.html", slow);
        auto list = chapters(*m_server);
        list[0] = chapter("慢章", m_server->url("/novelread/slow.html"));
        Reader r(source(*m_server), title(*m_server), list, 0);
        // Sets the chapter index, then loads chapter 1 while chapter 0's slow answer is still
        // pending.
        r.reader->lookBookIndex = 1;
        r.reader->SG_Method_loadData(1, false);
        QVERIFY(r.shown());
        QCOMPARE(r.reader->tmpTitleStr(), QString("第二章 分行"));
        // 900 ms is past the 600 ms delay, so the late answer has arrived before these checks run.
        QTest::qWait(900);
        QCOMPARE(r.reader->tmpTitleStr(), QString("第二章 分行"));
        QCOMPARE(r.reader->pageCtrl()->currentPage()->chapterNameLab()->text(), QString("第二章 分行"));
    }

    void positionIsSavedAndReopened()
    {
        auto book = title(*m_server);
        {
            Reader r(source(*m_server), book, chapters(*m_server), 0);
            QVERIFY(r.shown());
            QVERIFY(r.turn(true));
            QVERIFY(r.turn(true));
            QCOMPARE(r.reader->pageIndex(), 2);
            // Going to the background stores chapter and page together.
            KSApplicationLifecycle::shared().setInBackground(true);
            const auto stored = VZDataBase::VZ_Class_GetComicSQOneModel(*book);
            QVERIFY(stored);
            QCOMPARE(stored->vzchapterSelectName, QString("第一章 长夜"));
            // The page, and the character at its top beside it.
            const auto place = VZPageTurnRules::readPlace(stored->vzpageSelectNum);
            QCOMPARE(place.page, 2);
            // The stored offset is the value pageArray holds for page 2.
            QCOMPARE(place.offset, r.reader->pageModel()->pageArray().at(2));
            QVERIFY(stored->vzlook_Time > 0);
            KSApplicationLifecycle::shared().setInBackground(false);
        }
        const auto stored = VZDataBase::VZ_Class_GetComicSQOneModel(*book);
        QVERIFY(stored);
        // Opened with chapter index 0 but with the stored model, whose saved chapter and place put
        // the reader on page 2.
        Reader again(source(*m_server), stored, chapters(*m_server), 0);
        QVERIFY(again.shown());
        QCOMPARE(again.reader->pageIndex(), 2);
        QCOMPARE(again.pages()->currentPage()->pageIndex(), 2);
        // Another chapter from the menu opens at its first page.
        again.reader->lookBookIndex = 1;
        again.reader->SG_Method_loadData(1, false);
        QVERIFY(again.shown());
        QTRY_COMPARE(again.reader->tmpTitleStr(), QString("第二章 分行"));
        QCOMPARE(again.reader->pageIndex(), 0);
    }

    void positionWaitsForTheChapterToShow()
    {
        fixture::Response slow;
        slow.body = "<div id='content'>正文</div>";
        // The 3000 ms delay keeps chapter 0 loading for the rest of the test.
        slow.delayMs = 3000;
        m_server->addRoute("/novelread/slow.html", slow);
        auto book = title(*m_server);
        // The book claims chapter 1, page 4, while the reader is opening the slow chapter 0.
        book->vzchapterSelectName = QStringLiteral("第二章 分行");
        book->vzpageSelectNum = 4;
        auto list = chapters(*m_server);
        list[0] = chapter("慢章", m_server->url("/novelread/slow.html"));
        Reader r(source(*m_server), book, list, 0);
        QVERIFY(r.reader->isLoading());
        // Saving while a chapter is still loading must leave the book's stored chapter and page as
        // they were.
        r.reader->SG_Method_TermateSsaveData();
        // The loading chapter is not written with the old chapter's page.
        QCOMPARE(book->vzchapterSelectName, QString("第二章 分行"));
        QCOMPARE(book->vzpageSelectNum, qint64(4));
    }

    void settingsChangeTheLayoutAtOnce()
    {
        Reader r(source(*m_server), title(*m_server), chapters(*m_server), 0);
        QVERIFY(r.shown());
        VZBottomSetView* bar = r.reader->setView();
        const int pages = r.reader->pageModel()->pageCount();
        // One step up from the default font gives 21, and the larger text takes more pages.
        bar->bigBtn()->click();
        QVERIFY(r.shown());
        QCOMPARE(KSUserDefaults::standard().integerForKey(VZDefUesrSaveFontNum), qint64(21));
        QCOMPARE(bar->zitiLab()->text(), QString("21"));
        QVERIFY(r.reader->pageModel()->pageCount() > pages);
        // Sixty more clicks would reach 81, but the stored size stops at 60, so 60 is the upper
        // bound.
        for (int i = 0; i < 60; ++i)
            bar->bigBtn()->click();
        QVERIFY(r.shown());
        QCOMPARE(KSUserDefaults::standard().integerForKey(VZDefUesrSaveFontNum), qint64(60));
        QCOMPARE(r.reader->pageModel()->attributedString().fontNum, 60);

        // The large spacing button stores 2 and makes lineSpaceNum 20.
        bar->daJuBtn()->click();
        QCOMPARE(KSUserDefaults::standard().integerForKey(VZDefUesrSaveHangJu), qint64(2));
        QCOMPARE(r.reader->lineSpaceNum(), 20);
        int red = 0;
        // Exactly one spacing button has a red border, and it is the one just chosen.
        for (QPushButton* b : { bar->xiaojuBtn(), bar->zhongJuBtn(), bar->daJuBtn() })
            red += VZBottomSetView::borderColor(b) == QColor(Qt::red);
        QCOMPARE(red, 1);
        QCOMPARE(VZBottomSetView::borderColor(bar->daJuBtn()), QColor(Qt::red));

        // Brightness 0 dims the night view to alpha 0.7 and brightness 100 clears it; slider 100
        // is stored as 1.0.
        bar->lightSlider()->setValue(0);
        QCOMPARE(r.reader->nightView()->property("dimAlpha").toDouble(), 0.7);
        bar->lightSlider()->setValue(100);
        QCOMPARE(r.reader->nightView()->property("dimAlpha").toDouble(), 0.0);
        QCOMPARE(KSUserDefaults::standard().floatForKey(VZDefUesrSaveBgViewAlpha), 1.0);
    }

    void nightAndColours()
    {
        Reader r(source(*m_server), title(*m_server), chapters(*m_server), 1);
        QVERIFY(r.shown());
        VZBottomView* bottom = r.reader->bottomView();
        QCOMPARE(bottom->nightBtn()->text(), QString("夜间"));
        // Night mode flips the button's label and sets the night background on both the reader and
        // the current page.
        bottom->nightBtn()->click();
        QCOMPARE(bottom->nightBtn()->text(), QString("日间"));
        QCOMPARE(r.reader->backColor(), QColor("#28282A"));
        QCOMPARE(r.pages()->currentPage()->backColor(), QColor("#28282A"));
        const QColor nightText = r.reader->contentColor();
        // A colour chosen at night shows, the text stays light and night stays on.
        r.reader->setView()->chooseColor(3);
        QCOMPARE(r.reader->backColor(), QColor("#CCE8CF"));
        QCOMPARE(r.reader->contentColor(), nightText);
        QCOMPARE(bottom->nightBtn()->text(), QString("日间"));
        // Leaving night mode restores black text, keeps the chosen background and stores 0 as the
        // night flag.
        bottom->nightBtn()->click();
        QCOMPARE(r.reader->contentColor(), QColor(Qt::black));
        QCOMPARE(r.reader->backColor(), QColor("#CCE8CF"));
        QCOMPARE(KSUserDefaults::standard().integerForKey(VZDefUesrSaveReadNight), qint64(0));
    }

    void traditionalCharacters()
    {
        Reader r(source(*m_server), title(*m_server), chapters(*m_server), 2);
        QVERIFY(r.shown());
        QPushButton* fanti = r.reader->setView()->fantiBtn();
        QCOMPARE(fanti->text(), QString("繁体"));
        // The conversion is asynchronous: the overlay shows kConverting at once, and the button
        // label flips only when it is done.
        fanti->click();
        QCOMPARE(KSStatusOverlay::currentText(), VZPage_VC::kConverting);
        QTRY_COMPARE(fanti->text(), QString("简体"));
        QCOMPARE(r.reader->tmpTitleStr(), QString("第三章 段落"));
        QVERIFY(r.reader->tmpContentStr().contains(QStringLiteral("甲段落在此")));
        QTRY_VERIFY(!KSStatusOverlay::isVisible());
        // A chapter loaded later arrives converted.
        r.reader->lookBookIndex = 1;
        r.reader->SG_Method_loadData(1, false);
        QTRY_COMPARE(r.reader->tmpTitleStr(), QString("第二章 分行"));
        QVERIFY(r.shown());
        // A chapter loaded after the switch arrives already converted.
        QVERIFY(r.reader->tmpContentStr().contains(QStringLiteral("第一行，用換行標記分開。")));
    }

    void conversionOfAChapterNoLongerShownIsDropped()
    {
        Reader r(source(*m_server), title(*m_server), chapters(*m_server), 1);
        QVERIFY(r.shown());
        // The conversion starts on chapter 1 and finishes after chapter 2 has been asked for; its
        // result must not replace chapter 2's text.
        r.reader->setView()->fantiBtn()->click();
        // Before the conversion comes back, another chapter is asked for.
        r.reader->lookBookIndex = 2;
        r.reader->SG_Method_loadData(2, false);
        QTRY_COMPARE_WITH_TIMEOUT(r.reader->tmpTitleStr(), QString("第三章 段落"), 10000);
        QVERIFY(r.shown());
        // The short wait lets the dropped conversion come back before the text is checked again.
        QTest::qWait(200);
        QCOMPARE(r.reader->tmpTitleStr(), QString("第三章 段落"));
        QVERIFY(r.reader->tmpContentStr().contains(QStringLiteral("甲段落在此")));
    }

    void webOnlyChapterLoadsThroughTheHiddenPage()
    {
        // web-source.json makes the chapter load through the hidden page, which needs the longer
        // 30 s limit.
        Reader r(source(*m_server, "web-source.json"), title(*m_server), chapters(*m_server), 4);
        QVERIFY(r.shown(30000));
        QCOMPARE(r.reader->tmpTitleStr(), QString("第五章 网页"));
        QCOMPARE(r.reader->tmpContentStr(), QString("网页里的第一行\n网页里的第二行\n网页里的第三行"));
    }

    // A hidden chapter page that replaces itself by script once loaded delivers again: the reader
    // ends on the real text, as one chapter (one row in the scroll mode).
    void hiddenPageMovingOnDeliversAgain_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("pages") << 1;
        QTest::newRow("scroll") << 4;
    }
    void hiddenPageMovingOnDeliversAgain()
    {
        QFETCH(int, mode);
        KSUserDefaults::standard().setInteger(VZDefUesrSaveLookTypeNew, mode);
        auto list = chapters(*m_server);
        list << chapter("第六章 跳转", m_server->url("/novelread/c/moving.html"));
        Reader r(source(*m_server, "web-source.json"), title(*m_server), list, 5);
        const QString text = QStringLiteral("跳转后的第一行\n跳转后的第二行");
        // Waits until the text from the page the hidden page moved to has arrived.
        QTRY_COMPARE_WITH_TIMEOUT(r.reader->tmpContentStr(), text, 30000);
        QVERIFY(r.shown());
        if (mode == 4) {
            // A single row shows that the second delivery replaced the first instead of adding
            // another chapter.
            QTRY_COMPARE(r.reader->tableView()->rows().rows().size(), qsizetype(1));
            QCOMPARE(r.reader->tableView()->rows().rows().first().content, text);
        } else {
            QTRY_COMPARE(shownPageText(r), text);
        }
    }

    void chapterMenuJumps()
    {
        Reader r(source(*m_server), title(*m_server), chapters(*m_server), 2);
        QVERIFY(r.shown());
        // The menu is presented over the reader. It lists the five chapters with the current one
        // selected and coloured 0xDD5343, and the others black.
        r.reader->bottomView()->menuBtn()->click();
        auto* menu = qobject_cast<VZMenu_TabelVC*>(r.reader->presentedViewController());
        QVERIFY(menu);
        QCOMPARE(menu->title(), QString("测试之书"));
        QCOMPARE(menu->tableView()->count(), 5);
        QCOMPARE(menu->tableView()->currentRow(), 2);
        QCOMPARE(menu->tableView()->item(2)->foreground().color(), QColor(0xDD, 0x53, 0x43));
        QCOMPARE(menu->tableView()->item(1)->foreground().color(), QColor(Qt::black));
        // Choosing row 1 loads that chapter, sets lookBookIndex and dismisses the menu.
        menu->didSelectRow(1);
        QTRY_COMPARE(r.reader->tmpTitleStr(), QString("第二章 分行"));
        QCOMPARE(r.reader->lookBookIndex, 1);
        QVERIFY(!r.reader->presentedViewController());
    }

    void leavingAskToShelve()
    {
        auto book = title(*m_server);
        Reader r(source(*m_server), book, chapters(*m_server), 1);
        QVERIFY(r.shown());
        // The book is not yet collected, so going back asks first. Choosing the add action
        // collects the book and closes the reader, and r.reader then turns null.
        r.reader->topView()->backBtn()->click();
        auto* alert = qobject_cast<KSAlertController*>(r.reader->presentedViewController());
        QVERIFY(alert);
        QCOMPARE(alert->title(), QString("将『测试之书』加入书架"));
        QCOMPARE(alert->actionTitles(), QStringList({ "不了", "加入" }));
        QVERIFY(alert->triggerAction("加入"));
        QTRY_VERIFY(!r.reader);
        QCOMPARE(VZDataBase::VZ_Class_SelectComicDbCollectModel(*book), qint64(1));
        // A favourite leaves without asking.
        Reader again(source(*m_server), book, chapters(*m_server), 1);
        QVERIFY(again.shown());
        again.reader->topView()->backBtn()->click();
        QTRY_VERIFY(!again.reader);
    }

    void readingModeChangeAppliesOnReturn()
    {
        Reader r(source(*m_server), title(*m_server), chapters(*m_server), 0);
        QVERIFY(r.shown());
        QVERIFY(r.turn(true));
        QVERIFY(r.turn(true));
        QCOMPARE(r.pages()->transition(), VZPageContainer::Transition::PageCurl);
        // The mode is changed through two pushed screens: row 0 of the more screen, then row 2 of
        // its child screen.
        r.reader->setView()->moreBtn()->click();
        auto* more = qobject_cast<VZMoreSetVC*>(r.nav->topViewController());
        QVERIFY(more);
        more->didSelectRow(0);
        auto* child = qobject_cast<VZMoreSetChildVC*>(r.nav->topViewController());
        QVERIFY(child);
        child->didSelectRow(2); // vertical slide
        // The new mode applies only once both screens are popped and the reader is on top again;
        // the page read, index 2, is kept.
        r.nav->popViewController(false);
        r.nav->popViewController(false);
        QCOMPARE(r.nav->topViewController(), r.reader.data());
        QVERIFY(r.shown());
        QCOMPARE(r.pages()->transition(), VZPageContainer::Transition::Scroll);
        QCOMPARE(r.pages()->orientation(), VZPageContainer::Orientation::Vertical);
        QCOMPARE(r.reader->pageIndex(), 2);
        QCOMPARE(r.pages()->currentPage()->pageIndex(), 2);
    }

    void landscapeLaysThePagesOutAcross()
    {
        // Device type 1 opens the reader wider than tall. The page frame is then also wider than
        // tall, and the page container fills the reader.
        KSUserDefaults::standard().setInteger(VZDefUesrSaveDeviceType, 1);
        Reader r(source(*m_server), title(*m_server), chapters(*m_server), 0);
        QVERIFY(r.shown());
        QTRY_VERIFY(r.reader->width() > r.reader->height());
        QVERIFY(r.shown());
        const QSizeF frame = r.reader->pageModel()->pageSize();
        QVERIFY(frame.width() > frame.height());
        QCOMPARE(r.pages()->size(), r.reader->size());
    }

    void sharingOffersTheTitle()
    {
        QString text;
        QUrl link;
        // The observer records the sheet's text and link when it is presented. It is cleared right
        // after the click, so later tests record nothing.
        KSShareSheet::setPresentationObserver([&](const KSShareSheet& sheet) {
            text = sheet.text();
            link = sheet.link();
        });
        Reader r(source(*m_server), title(*m_server), chapters(*m_server), 1);
        QVERIFY(r.shown());
        r.reader->topView()->shareBtn()->click();
        KSShareSheet::setPresentationObserver({});
        QCOMPARE(text, QString("KestrelleAPP，免费看『测试之书』 "));
        QCOMPARE(link, VZPrompts::storePageUrl());
    }

    void screens()
    {
        Reader r(source(*m_server), title(*m_server), chapters(*m_server), 0);
        QVERIFY(r.shown());
        QTest::qWait(50);
        const QImage day = grabScreen(r.window.get(), "novel-page-day");
        // Pixel (10, 400) lies on the page background and is checked against the day colour here
        // and the night colour below.
        QCOMPARE(day.pixelColor(10, 400), QColor("#F4ECDB"));
        // The text starts at the top-left of the text frame (20, 74), not at its bottom.
        const auto inkIn = [&](const QRect& area) {
            int ink = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    ink += qGray(day.pixel(x, y)) < 120;
            return ink;
        };
        QVERIFY(inkIn(QRect(20, 74, 340, 30)) > 20);
        // Less ink in the band just above the frame than in the frame's first 30 rows shows that
        // the text begins at the frame's top.
        QVERIFY(inkIn(QRect(20, 50, 340, 20)) < inkIn(QRect(20, 74, 340, 30)));
        r.reader->bottomView()->nightBtn()->click();
        QTest::qWait(50);
        const QImage night = grabScreen(r.window.get(), "novel-page-night");
        QCOMPARE(night.pixelColor(10, 400), QColor("#28282A"));
        r.reader->bottomView()->nightBtn()->click();
        QVERIFY(r.shown());
        // Half way through a page curl: the page folds over from its right edge.
        VZPageContainer* pages = r.pages();
        // Builds synthetic mouse events in the container's coordinates and sends them straight to
        // the page container.
        const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
            QMouseEvent e(type, at, pages->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(pages, &e);
        };
        // The press at x 360, near the right edge, followed by moves to the left starts the curl,
        // so the container reports it is turning.
        send(QEvent::MouseButtonPress, QPointF(360, 600), Qt::LeftButton);
        send(QEvent::MouseMove, QPointF(330, 600), Qt::LeftButton);
        send(QEvent::MouseMove, QPointF(200, 560), Qt::LeftButton);
        QVERIFY(pages->isTurning());
        grabScreen(r.window.get(), "novel-page-curl");
        // The release plus finishAnimation complete the turn, which lands on page 1.
        send(QEvent::MouseButtonRelease, QPointF(200, 560), Qt::NoButton);
        pages->finishAnimation();
        QCOMPARE(r.reader->pageIndex(), 1);
        // Shows the bars and then the settings bar; the 700 ms wait gives it time to appear before
        // the grab.
        r.reader->showOrHiddenTopBottomView();
        r.reader->showSettingsBar();
        QTest::qWait(700);
        grabScreen(r.window.get(), "novel-settings-bar");
    }
};

QTEST_MAIN(tst_novel_reader)
#include "tst_novel_reader.moc"
