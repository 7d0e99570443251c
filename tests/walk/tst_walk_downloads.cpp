/*
 * Walks the app as a user would, against a local fixture site. A source file pointing at the site
 * is imported, and the title's detail page downloads its one chapter. The site is then shut down,
 * and the chapter is opened from the download list and checked by its painted colours. A second
 * walk downloads two chapters from a site whose pages fill their picture list by script, then
 * counts files under the download folder that match the site's originals byte for byte.
 * initTestCase serves the routes, launches the app, imports the source and picks it.
 */
#include "AppDriver.h"
#include "FixtureServer.h"
#include "SourceCollection.h"
#include "TestHome.h"
#include "WalkSource.h"
#include "browse/detail/VZNewDetailViewC.h"
#include "data/VZSourceFile.h"
#include "library/downloads/VZDownVC.h"
#include "library/downloads/VZDownloadVC.h"
#include "library/downloads/VZHaveDownloadedVC.h"
#include "readers/comic/VZReadVC.h"
#include "store/KSFolders.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

// A person's walk from a title's detail page to a downloaded chapter, read again after the site
// has gone away.
namespace {

// The first fixture page's left half, inside the left half of a page that fills the width.
const QColor kP1Left("#e02020");
const QRect kLeftHalf(40, 300, 100, 200);

}

class tst_walk_downloads : public QObject {
    Q_OBJECT
    TestHome m_home;
    // A pointer so the first walk can shut the site down with reset() while the app keeps running;
    // it is null from then on, so nothing after that point may use it.
    std::unique_ptr<fixture::Server> m_site = std::make_unique<fixture::Server>();
    QTemporaryDir m_files;
    // Created in initTestCase once the routes exist, and reset in cleanupTestCase so the app goes
    // before the servers and folders, which as members are destroyed later.
    std::unique_ptr<AppDriver> m_app;
    // A site whose chapter pages list their pictures only once their own script has run.
    fixture::Server m_webSite;

    // The downloaded files with exactly these bytes, anywhere in the download folder.
    static int storedCopies(const QByteArray& bytes)
    {
        // Recurses through every regular file under Download in the documents path; a missing or
        // empty folder gives 0. For example, one picture stored once for each of two chapters
        // counts 2.
        int copies = 0;
        QDirIterator it(KSFolders::documentsPath() + QStringLiteral("/Download"), QDir::Files,
            QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            // The size comparison short-circuits first, so only files of the same size are opened
            // and read whole.
            if (file.size() == bytes.size() && file.open(QIODevice::ReadOnly) && file.readAll() == bytes)
                ++copies;
        }
        return copies;
    }

    void serveSite()
    {
        m_site->addRoute("/comic/list/1.html",
            walk::htmlPage(
                QStringLiteral("<ul class=\"hot\"><li><a href=\"/comic/book/1/\">离线漫画</a></li></ul>")));
        m_site->addRoute("/comic/list/2.html", walk::htmlPage(QString()));
        m_site->addRoute("/comic/book/1/",
            walk::htmlPage(QStringLiteral(
                "<ul class=\"chapters\"><li><a href=\"/comic/read/1.json\">第1话</a></li></ul>")));
        fixture::Response pages;
        pages.contentType = "application/json";
        // The picture URLs are absolute on this server, so once m_site is reset only stored copies
        // of them can be shown.
        pages.body = QJsonDocument(QJsonObject { { "images",
                                       QJsonArray { m_site->url(QStringLiteral("/reader/img/p1.jpg")),
                                           m_site->url(QStringLiteral("/reader/img/p2.png")) } } })
                         .toJson();
        // The images key is the one named in vzresponNodeUrlArr in initTestCase.
        m_site->addRoute("/comic/read/1.json", pages);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_site->isListening());
        serveSite();
        m_app = std::make_unique<AppDriver>();
        QVERIFY(m_app->launch());

        const QString file = m_files.filePath(QStringLiteral("offline.json"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        auto source = fixture::sampleSource(7101, QStringLiteral("离线站"), m_site->baseUrl());
        source->vzdetailChapter_Colum->vzdetailPreUrl = m_site->baseUrl() + QStringLiteral("@");
        // The chapter's pictures as a JSON answer lists them.
        VZContentColumn& content = *source->vzcontent_Colum;
        content.vzrequest_Yes = true;
        content.vzresponNodeUrlArr = { QStringLiteral("images") };
        content.vzparser->vzparserType = 15;
        out.write(VZSourceFile::encode(*source));
        out.close();
        m_app->openWith(file);
        QVERIFY(m_app->waitOverlay(QStringLiteral("文件导入成功")));
        QVERIFY(m_app->tapTab(QStringLiteral("分类")));
        // The 分类 tab may show a prompt with 取消; it is dismissed if it appears within 2 seconds,
        // and its absence is no failure.
        if (QWidget* cancel = m_app->findText(QStringLiteral("取消"), 2000))
            m_app->tap(cancel);
        QVERIFY(m_app->tapNamed(QStringLiteral("navLeftBtn")));
        QVERIFY(m_app->tapText(QStringLiteral("离线站")));
    }

    void cleanupTestCase() { m_app.reset(); }

    void downloadedChapterReadsWithoutTheSite()
    {
        // The detail page's download button opens the chooser of its chapters.
        QVERIFY(m_app->tapText(QStringLiteral("离线漫画")));
        auto* detail = m_app->waitForScreen<VZNewDetailViewC>();
        QVERIFY(detail);
        QVERIFY(m_app->tapText(QStringLiteral("目录")));
        QVERIFY(m_app->findText(QStringLiteral("第1话")));
        QVERIFY(detail->vzdownload_Btn);
        m_app->tap(detail->vzdownload_Btn);
        QVERIFY(m_app->waitForScreen<VZDownVC>());
        QVERIFY(m_app->tapText(QStringLiteral("第1话")));
        QVERIFY(m_app->tapText(QStringLiteral("下载")));
        // Allows 30 seconds for 已下载, as both pictures are fetched from the site first.
        QVERIFY(m_app->findText(QStringLiteral("已下载"), 30000));

        // The site goes away; the library still has the chapter.
        m_site.reset();
        m_app->reset();
        QVERIFY(m_app->tapTab(QStringLiteral("设置")));
        QVERIFY(m_app->tapText(QStringLiteral("下载列表")));
        QVERIFY(m_app->waitForScreen<VZDownloadVC>());
        QWidget* title = m_app->findText(QStringLiteral("离线漫画"));
        QVERIFY(title);
        const QRect titleRect = m_app->windowRect(title);
        // More than three distinct colours inside the title's rectangle means the row has been
        // painted, not just laid out, before the screenshot.
        QVERIFY(m_app->waitDrawn([&](const QImage& shot) { return distinctColours(shot, titleRect) > 3; }));
        m_app->grab(QStringLiteral("download_list"));

        m_app->tap(title);
        QVERIFY(m_app->waitForScreen<VZHaveDownloadedVC>());
        QWidget* chapter = m_app->findText(QStringLiteral("第1话"));
        QVERIFY(chapter);
        const QRect chapterRect = m_app->windowRect(chapter);
        QVERIFY(m_app->waitDrawn([&](const QImage& shot) { return distinctColours(shot, chapterRect) > 3; }));
        m_app->grab(QStringLiteral("downloaded_chapters"));

        m_app->tap(chapter);
        QVERIFY(m_app->waitForScreen<VZReadVC>());
        // Over 90% of the box near the first page's left colour can come only from the stored
        // p1.jpg now that the site is gone.
        QVERIFY(
            m_app->waitDrawn([](const QImage& shot) { return shareNear(shot, kLeftHalf, kP1Left) > 0.9; }));
        m_app->grab(QStringLiteral("walk_downloaded_reader"));
    }

    // Each chapter's page is let go while the engine may still work on it, once the next chapter
    // starts and again when the application quits.
    void chaptersOfAHiddenPageSourceDownload()
    {
        // The hidden-page site: two chapters, each its own scripted page.
        QVERIFY(m_webSite.isListening());
        // These routes live only on m_webSite and are added by this walk; both chapter links open
        // the same scripted page, with c=1 or c=2.
        m_webSite.addRoute("/comic/list/1.html",
            walk::htmlPage(
                QStringLiteral("<ul class=\"hot\"><li><a href=\"/comic/book/1/\">网页漫画</a></li></ul>")));
        m_webSite.addRoute("/comic/list/2.html", walk::htmlPage(QString()));
        m_webSite.addRoute("/comic/book/1/",
            walk::htmlPage(QStringLiteral(
                "<ul class=\"chapters\"><li><a href=\"/content/web/scripted.html?c=1\">第1话</a></li>"
                "<li><a href=\"/content/web/scripted.html?c=2\">第2话</a></li></ul>")));
        auto web = fixture::sampleSource(7102, QStringLiteral("网页站"), m_webSite.baseUrl());
        web->vzdetailChapter_Colum->vzdetailPreUrl = m_webSite.baseUrl() + QStringLiteral("@");
        VZContentParser& parser = *web->vzcontent_Colum->vzparser;
        parser.vzfifter_Arr = { QStringLiteral("/content/web/") };
        parser.vzlist_Str = QStringLiteral("chapterImages ? 'ready' : null");
        parser.vzimg_Url = QStringLiteral("chapterImages");
        QVERIFY(walk::handOver(*m_app, *web, m_files.path()));
        m_app->reset();
        QVERIFY(walk::chooseSource(*m_app, QStringLiteral("网页站")));
        // openDownloadChooser is given the title and 第2话; both chapters are then tapped to select
        // them before 下载.
        QVERIFY(walk::openDownloadChooser(*m_app, QStringLiteral("网页漫画"), QStringLiteral("第2话")));
        QVERIFY(m_app->tapText(QStringLiteral("第1话")));
        QVERIFY(m_app->tapText(QStringLiteral("第2话")));
        QVERIFY(m_app->tapText(QStringLiteral("下载")));

        // Both chapters hold the site's three pictures.
        for (int i = 1; i <= 3; ++i) {
            QFile original(fixture::Server::sitesDir() + QStringLiteral("/content/img/%1.jpg").arg(i));
            QVERIFY(original.open(QIODevice::ReadOnly));
            const QByteArray bytes = original.readAll();
            // Exactly 2, one per chapter: a third file with the same bytes anywhere under Download
            // also keeps the wait from passing. Each picture gets up to 60 seconds, and the
            // failure message names it.
            QVERIFY2(AppDriver::waitFor([&] { return storedCopies(bytes) == 2; }, 60000),
                qPrintable(QStringLiteral("picture %1").arg(i)));
        }
    }
};

// QTest runs the private slots in declaration order, so the hidden-page walk runs after m_site has
// been reset and uses only m_webSite.
QTEST_MAIN(tst_walk_downloads)
#include "tst_walk_downloads.moc"
