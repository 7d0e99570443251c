/*
 * Sends desktop input through the window frame and checks that it closes or leaves what a tap
 * would. Escape is tried on reader bars, reader sheets and directory pages, on source management's
 * reminder, share sheet and swiped row, and on a video page's line sheet. Alt+Left and the mouse
 * back button are tried on a tab screen, the search page and readers. initTestCase serves a comic,
 * a novel and a video listing from one fixture server and writes a video source and a hand-made
 * source into the documents folders. It then launches the app and hands the comic and novel
 * sources over through it. Each test resets the driver and reaches its start by taps, mostly
 * through openReader.
 */
#include "../readers/video/TubeSite.h"
#include "AppDriver.h"
#include "SourceCollection.h"
#include "SourceFixtures.h"
#include "TestHome.h"
#include "WalkSource.h"
#include "library/VZSetVC.h"
#include "library/sources/VZYuanVC.h"
#include "readers/comic/VZReadVC.h"
#include "readers/novel/VZPage_VC.h"
#include "readers/video/VZPlayVideoHeadView.h"
#include "readers/video/VZPlayVideoVC.h"
#include "screenbase/VZSearchPageVC.h"
#include "ui/KSAlertController.h"
#include "ui/KSTableView.h"
#include "ui/KSWindow.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The data rows pass these to openReader. handOverReaders and openReader spell the source names as
// literals, so a rename here must be matched there.
const QString kComicSource = QStringLiteral("键漫站");
const QString kNovelSource = QStringLiteral("键书站");
const QString kComicTitle = QStringLiteral("键漫画");
const QString kNovelTitle = QStringLiteral("键小说");
const QString kComicFirst = QStringLiteral("第1话");
const QString kNovelFirst = QStringLiteral("第1章");

}

// Desktop keys and buttons sent through the window and its frame: Escape closes whatever a tap
// outside it would close (a reader's bars, its settings sheets, a directory page, a sheet, a
// revealed 删除); Alt+Left and the mouse's back button do what the shown back button does.
class tst_walk_escape : public QObject {
    Q_OBJECT
    TestHome m_home;
    // One server carries every site here, told apart by path (/esc/comic, /esc/novel, /esc/tube
    // and their chapter routes), plus whatever tubesite::addRoutes adds.
    fixture::Server m_site;
    QTemporaryDir m_files;
    std::unique_ptr<AppDriver> m_app;

    // A comic of one chapter of two pages and a novel of two chapters.
    void serveSite()
    {
        // Each listing has one title on its page 1 and an empty page 2.
        m_site.addRoute("/esc/comic/1.html",
            walk::htmlPage(
                QStringLiteral("<ul class=\"hot\"><li><a href=\"/esc/cbook/\">键漫画</a></li></ul>")));
        m_site.addRoute("/esc/novel/1.html",
            walk::htmlPage(
                QStringLiteral("<ul class=\"hot\"><li><a href=\"/esc/nbook/\">键小说</a></li></ul>")));
        m_site.addRoute("/esc/tube/1.html",
            walk::htmlPage(
                QStringLiteral("<ul class=\"grid\"><li><img src=\"/tube/cover.jpg\">"
                               "<a class=\"name\" href=\"/tube/show/routes.html\">线路片</a></li></ul>")));
        for (const char* empty : { "/esc/comic/2.html", "/esc/novel/2.html", "/esc/tube/2.html" })
            m_site.addRoute(empty, walk::htmlPage(QString()));
        m_site.addRoute("/esc/cbook/",
            walk::htmlPage(QStringLiteral(
                "<ul class=\"chapters\"><li><a href=\"/esc/cread/1.json\">第1话</a></li></ul>")));
        fixture::Response pages;
        pages.contentType = "application/json";
        // The comic's one chapter is a JSON answer naming two absolute picture URLs on this
        // server, under the images key.
        pages.body = QJsonDocument(QJsonObject { { "images",
                                       QJsonArray { m_site.url(QStringLiteral("/reader/img/p1.jpg")),
                                           m_site.url(QStringLiteral("/reader/img/p2.png")) } } })
                         .toJson();
        m_site.addRoute("/esc/cread/1.json", pages);
        m_site.addRoute("/esc/nbook/",
            walk::htmlPage(
                QStringLiteral("<ul class=\"chapters\"><li><a href=\"/esc/nread/1.html\">第1章</a></li>"
                               "<li><a href=\"/esc/nread/2.html\">第2章</a></li></ul>")));
        // Thirty paragraphs, numbered 0 to 29, form one body that both novel chapters serve inside
        // div#content, the element the novel source's vzContent path names.
        QString text;
        for (int i = 0; i < 30; ++i)
            text += QStringLiteral("<p>第%1段，天地玄黄，宇宙洪荒，日月盈昃，辰宿列张。</p>").arg(i);
        for (const char* chapter : { "/esc/nread/1.html", "/esc/nread/2.html" })
            m_site.addRoute(
                chapter, walk::htmlPage(QStringLiteral("<div id=\"content\">%1</div>").arg(text)));
    }

    bool handOverReaders()
    {
        // The comic source comes whole from walk::jsonComicSource with listing pattern
        // /esc/comic/@.html; the novel source is a sample source edited field by field to read
        // this server.
        const VZConfigPtr comic = walk::jsonComicSource(
            7301, QStringLiteral("键漫站"), m_site, QStringLiteral("/esc/comic/@.html"));

        auto novel = fixture::sampleSource(7302, QStringLiteral("键书站"), m_site.baseUrl());
        novel->vzconfigType = 2;
        novel->vzclass_Column->vzurl_Arr.first()->vzurl_Str = m_site.url(QStringLiteral("/esc/novel/@.html"));
        novel->vzdetailChapter_Colum->vzdetailPreUrl = m_site.baseUrl() + QStringLiteral("@");
        VZContentColumn& content = *novel->vzcontent_Colum;
        content.vzrequest_Yes = true;
        content.vzresponHtml_Yes = true;
        content.vzprefix_Url = m_site.baseUrl();
        content.vzparser->vzContent = QStringLiteral("//div[@id='content']");
        // The && skips the novel hand-over when the comic's fails; either failure makes
        // initTestCase fail.
        return walk::handOver(*m_app, *comic, m_files.path())
            && walk::handOver(*m_app, *novel, m_files.path());
    }

    // From the categories tab to a chapter's reader, by taps.
    KSViewController* openReader(const QString& source, const QString& title, const QString& chapter)
    {
        // Returns null as soon as one step of the tap chain fails. Otherwise it waits for the
        // expected reader, then for the screen to settle, and returns the top screen.
        m_app->reset();
        if (!walk::chooseSource(*m_app, source) || !m_app->tapText(title)
            || !m_app->tapText(QStringLiteral("目录")) || !m_app->tapText(chapter))
            return nullptr;
        // The kind is chosen by the comic source's name alone, so any other source is awaited as a
        // VZPage_VC.
        const bool comic = source == QStringLiteral("键漫站");
        AppDriver::waitFor([&] {
            KSViewController* top = m_app->topScreen();
            if (!AppDriver::isAppeared(top))
                return false;
            if (!comic)
                return qobject_cast<VZPage_VC*>(top) != nullptr;
            // A comic reader left before its chapter shows goes without the favourite offer: on a
            // busy machine the chapter may still be on its way when the screen has appeared.
            auto* reader = qobject_cast<VZReadVC*>(top);
            return reader && reader->state().sectionCount() > 0;
        });
        m_app->waitStill();
        return m_app->topScreen();
    }

    // Waits until no widget on top shows the text.
    bool gone(const QString& text) const
    {
        // A 0 timeout makes each poll one look at the current widgets, so the wait ends as soon as
        // the text is absent.
        return AppDriver::waitFor([&] { return !m_app->findText(text, 0); });
    }

    void escape() { keyThroughFrame(*m_app, Qt::Key_Escape); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_site.isListening());
        serveSite();
        // The video site's routes go onto the same server before its source JSON is built from
        // them.
        tubesite::addRoutes(m_site);
        // A video source whose one title offers two lines.
        QJsonObject lines = tubesite::sourceJson(m_site, QStringLiteral("routes"));
        // QJsonObject and QJsonArray are values, so the nested listing is edited from the inside
        // out. The first page's URL changes first, then the page goes back into the array, the
        // array into the listing, and the listing into lines. The result is the routes variant
        // carrying the one variant's listing, pointed at /esc/tube/@.html.
        QJsonObject listing
            = tubesite::sourceJson(m_site, QStringLiteral("one"))["vzclass_Column"].toObject();
        QJsonArray pages = listing["vzurl_Arr"].toArray();
        QJsonObject page = pages.first().toObject();
        page["vzurl_Str"] = m_site.url(QStringLiteral("/esc/tube/@.html"));
        pages[0] = page;
        listing["vzurl_Arr"] = pages;
        lines["vzclass_Column"] = listing;
        lines["vzconfigId"] = 7304;
        lines["vzconfigName"] = QStringLiteral("键线路站");
        // Written straight into the VZUserImportJsonFolder folder before launch; no hand-over
        // follows, and escapeClosesTheLineSheet picks it by its name 键线路站.
        fixture::writeSourceFile(
            KSFolders::documentsPath() + '/' + VZUserImportJsonFolder, "键线路站.json", lines);
        // A source made by hand, which source management offers to share.
        auto made = fixture::sampleSource(7303, QStringLiteral("键制源"));
        // Marked with VZConfigUserCreateMark and written under VZUserCreateJsonFolder, before
        // launch like the video source.
        made->vzconfigUserCreate = VZConfigUserCreateMark;
        fixture::writeSourceFile(
            KSFolders::documentsPath() + '/' + VZUserCreateJsonFolder, "键制源.json", VZConfigToJson(*made));
        m_app = std::make_unique<AppDriver>();
        QVERIFY(m_app->launch());
        // handOver takes the running app, so the comic and novel sources are handed over only
        // after launch.
        QVERIFY(handOverReaders());
    }

    void cleanupTestCase() { m_app.reset(); }

    // The readers' bars, settings sheets and directory pages.
    void escapeClosesTheReadersParts_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("chapter");
        QTest::addColumn<QString>("opener"); // tapped once the bars show; empty: the bars themselves
        QTest::addColumn<QString>("shown"); // a text only the part shows
        // Each row's shown text is one only that part displays, so its absence after Escape proves
        // the part closed; an opener is tapped on the bars after the centre tap.
        QTest::newRow("comic bars") << kComicSource << kComicTitle << kComicFirst << QString()
                                    << QStringLiteral("切图");
        QTest::newRow("comic reading mode sheet") << kComicSource << kComicTitle << kComicFirst
                                                  << QStringLiteral("设置") << QStringLiteral("阅读模式");
        QTest::newRow("comic cutting sheet") << kComicSource << kComicTitle << kComicFirst
                                             << QStringLiteral("切图") << QStringLiteral("切图模式");
        QTest::newRow("comic directory")
            << kComicSource << kComicTitle << kComicFirst << QStringLiteral("目录") << QStringLiteral("到底");
        QTest::newRow("novel bars") << kNovelSource << kNovelTitle << kNovelFirst << QString()
                                    << QStringLiteral("〈 返回");
        QTest::newRow("novel settings bar") << kNovelSource << kNovelTitle << kNovelFirst
                                            << QStringLiteral("设置") << QStringLiteral("更多设置");
        QTest::newRow("novel directory")
            << kNovelSource << kNovelTitle << kNovelFirst << QStringLiteral("目录") << QStringLiteral("到底");
    }

    void escapeClosesTheReadersParts()
    {
        QFETCH(QString, source);
        QFETCH(QString, title);
        QFETCH(QString, chapter);
        QFETCH(QString, opener);
        QFETCH(QString, shown);
        KSViewController* reader = openReader(source, title, chapter);
        QVERIFY(reader);
        // A tap at the window's centre shows the reader's bars.
        m_app->tapAt(m_app->window()->rect().center());
        if (!opener.isEmpty())
            QVERIFY(m_app->tapText(opener));
        QVERIFY(m_app->findText(shown));
        // Escape is sent only once the screen is still, after the part has finished opening.
        m_app->waitStill();

        escape();
        QVERIFY2(gone(shown), qPrintable(shown));
        // The reader is still on top, so Escape closed only the part and did not leave the reader.
        QVERIFY(AppDriver::waitFor([&] { return m_app->topScreen() == reader; }));
        // Nothing else went: the reader still shows its bars at a tap.
        m_app->waitStill();
        m_app->tapAt(m_app->window()->rect().center());
        QVERIFY(m_app->findText(QStringLiteral("目录")));
    }

    // Sheets and a revealed 删除 outside the readers.
    void escapeClosesSheetsAndRowButtons_data()
    {
        QTest::addColumn<QString>("opener"); // tapped on source management; "swipe": a row's swipe
        QTest::addColumn<QString>("shown");
        QTest::newRow("the reminder") << QStringLiteral("管理") << QStringLiteral("去导入");
        QTest::newRow("the share sheet") << QStringLiteral("分享") << QStringLiteral("复制文字");
        QTest::newRow("a revealed 删除") << QStringLiteral("swipe") << QStringLiteral("删除");
    }

    void escapeClosesSheetsAndRowButtons()
    {
        QFETCH(QString, opener);
        QFETCH(QString, shown);
        m_app->reset();
        QVERIFY(m_app->tapTab(QStringLiteral("设置")));
        QVERIFY(m_app->tapText(QStringLiteral("源管理")));
        auto* sources = m_app->waitForScreen<VZYuanVC>();
        QVERIFY(sources);
        // Source management may open with a prompt carrying 关闭; it is closed if it shows within 2
        // seconds, and VZYuanVC is then awaited again.
        if (QWidget* close = m_app->findText(QStringLiteral("关闭"), 2000))
            m_app->tap(close);
        QVERIFY(m_app->waitForScreen<VZYuanVC>());
        // swipe is a keyword rather than a text: that row swipes the 键漫站 row to reveal its 删除.
        if (opener == QStringLiteral("swipe"))
            QVERIFY(walk::swipeRow(*m_app, QStringLiteral("键漫站")));
        else
            QVERIFY(m_app->tapText(opener));
        QVERIFY(m_app->findText(shown));
        m_app->waitStill();

        escape();
        QVERIFY2(gone(shown), qPrintable(shown));
        // The source list stays on top with the 键漫站 row showing, so Escape took away only the
        // sheet or the revealed button.
        QVERIFY(AppDriver::waitFor([&] { return m_app->topScreen() == sources; }));
        QVERIFY(m_app->findText(QStringLiteral("键漫站")));
    }

    void escapeClosesTheLineSheet()
    {
        m_app->reset();
        QVERIFY(walk::chooseSource(*m_app, QStringLiteral("键线路站")));
        QVERIFY(m_app->tapText(QStringLiteral("线路片")));
        auto* page = m_app->waitForScreen<VZPlayVideoVC>();
        QVERIFY(page);
        // The line button is polled until the head view exists and the button is visible, and the
        // screen must settle before the button is tapped.
        QVERIFY(
            AppDriver::waitFor([&] { return page->headView() && page->headView()->xianluBtn->isVisible(); }));
        m_app->waitStill();
        m_app->tap(page->headView()->xianluBtn);
        // The line sheet is a KSAlertController on top of the page; Escape must bring the page
        // back on top.
        QVERIFY(m_app->waitForScreen<KSAlertController>());
        escape();
        QVERIFY(AppDriver::waitFor([&] { return m_app->topScreen() == page; }));
        // A line chosen by a tap closes the sheet from its own button, and the page takes it.
        m_app->tap(page->headView()->xianluBtn);
        QVERIFY(m_app->waitForScreen<KSAlertController>());
        QVERIFY(m_app->tapText(QStringLiteral("线路2")));
        QVERIFY(AppDriver::waitFor([&] { return m_app->topScreen() == page; }));
        // QTRY_COMPARE polls until the button's text becomes 线路2, the line just tapped.
        QTRY_COMPARE(page->headView()->xianluBtn->text(), QStringLiteral("线路2"));
        m_app->waitStill();
        // Where its back button shows, Alt+Left leaves the page.
        keyThroughFrame(*m_app, Qt::Key_Left, Qt::AltModifier);
        // Passes once the top screen is anything but a VZPlayVideoVC.
        QVERIFY(AppDriver::waitFor([&] { return !qobject_cast<VZPlayVideoVC*>(m_app->topScreen()); }));
    }

    // Alt+Left and the mouse's back button press the back button that shows.
    void backKeysPressTheShownBackButton_data()
    {
        QTest::addColumn<bool>("mouse");
        QTest::newRow("Alt+Left") << false;
        QTest::newRow("the mouse's back button") << true;
    }

    void backKeysPressTheShownBackButton()
    {
        QFETCH(bool, mouse);
        // back sends the row's input at each step of the walk, so both rows cross the same
        // screens: source management, the search page, a directory page and a reader.
        const auto back = [&] {
            if (mouse)
                mouseBackThroughFrame(*m_app, m_app->window()->rect().center());
            else
                keyThroughFrame(*m_app, Qt::Key_Left, Qt::AltModifier);
        };
        // A screen of a tab's stack, with its own bar's back button.
        m_app->reset();
        QVERIFY(m_app->tapTab(QStringLiteral("设置")));
        QVERIFY(m_app->tapText(QStringLiteral("源管理")));
        QVERIFY(m_app->waitForScreen<VZYuanVC>());
        if (QWidget* close = m_app->findText(QStringLiteral("关闭"), 2000))
            m_app->tap(close);
        m_app->waitStill();
        back();
        // From source management the input must return to VZSetVC, the 设置 tab's screen it was
        // opened from.
        QVERIFY(m_app->waitForScreen<VZSetVC>());
        // The search entry's back button.
        QVERIFY(m_app->tapTab(QStringLiteral("分类")));
        if (QWidget* cancel = m_app->findText(QStringLiteral("取消"), 2000))
            m_app->tap(cancel);
        // navRightBtn on the 分类 tab opens the search page, reached after any 取消 prompt is
        // dismissed.
        QVERIFY(m_app->tapNamed(QStringLiteral("navRightBtn")));
        QVERIFY(m_app->waitForScreen<VZSearchPageVC>());
        m_app->waitStill();
        back();
        QVERIFY(AppDriver::waitFor([&] { return !qobject_cast<VZSearchPageVC*>(m_app->topScreen()); }));
        // A reader's directory page, then the reader whose bars show their back button.
        KSViewController* reader
            = openReader(QStringLiteral("键漫站"), QStringLiteral("键漫画"), QStringLiteral("第1话"));
        QVERIFY(reader);
        m_app->tapAt(m_app->window()->rect().center());
        QVERIFY(m_app->tapText(QStringLiteral("目录")));
        QVERIFY(m_app->findText(QStringLiteral("到底")));
        m_app->waitStill();
        back();
        // From the directory page the input goes back to the reader itself, not past it.
        QVERIFY(AppDriver::waitFor([&] { return m_app->topScreen() == reader; }));
        m_app->tapAt(m_app->window()->rect().center());
        // The bars' 〈 返回 has to be showing, after a second centre tap, before the last back input.
        QVERIFY(m_app->findText(QStringLiteral("〈 返回")));
        m_app->waitStill();
        back();
        // Leaving asks about the favourite first.
        QVERIFY(m_app->findText(QStringLiteral("将『键漫画』加入收藏")));
    }

    // A reader reading, its bars hidden, leaves by Alt+Left and the mouse's back button as its
    // bars' back button does: by the offer to keep the title.
    void backKeysLeaveAReaderWithItsBarsHidden_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("chapter");
        QTest::addColumn<QString>("offer");
        QTest::addColumn<bool>("mouse");
        const QString comicOffer = QStringLiteral("将『键漫画』加入收藏");
        const QString novelOffer = QStringLiteral("将『键小说』加入书架");
        for (const bool mouse : { false, true }) {
            const char* way = mouse ? "the mouse's back button" : "Alt+Left";
            // Two ways times two kinds make four rows, named for example "comic, Alt+Left" and
            // "novel, the mouse's back button".
            QTest::addRow("comic, %s", way)
                << kComicSource << kComicTitle << kComicFirst << comicOffer << mouse;
            QTest::addRow("novel, %s", way)
                << kNovelSource << kNovelTitle << kNovelFirst << novelOffer << mouse;
        }
    }

    void backKeysLeaveAReaderWithItsBarsHidden()
    {
        QFETCH(QString, source);
        QFETCH(QString, title);
        QFETCH(QString, chapter);
        QFETCH(QString, offer);
        QFETCH(bool, mouse);
        KSViewController* reader = openReader(source, title, chapter);
        QVERIFY(reader);
        // A 0 timeout checks right now that 〈 返回 is not showing, so the bars are hidden before the
        // back input.
        QVERIFY(!m_app->findText(QStringLiteral("〈 返回"), 0));
        if (mouse)
            mouseBackThroughFrame(*m_app, m_app->window()->rect().center());
        else
            keyThroughFrame(*m_app, Qt::Key_Left, Qt::AltModifier);
        // The offer names the title and differs by kind: 加入收藏 for the comic, 加入书架 for the novel.
        // It has 5 seconds to show.
        QVERIFY(m_app->findText(offer, 5000));
        // Declining with 不了 must let the reader leave the top.
        QVERIFY(m_app->tapText(QStringLiteral("不了")));
        QVERIFY(AppDriver::waitFor([&] { return m_app->topScreen() != reader; }));
    }
};

// QTest runs the private slots in declaration order, with each _data slot supplying the rows of
// the test it is named for.
QTEST_MAIN(tst_walk_escape)
#include "tst_walk_escape.moc"
