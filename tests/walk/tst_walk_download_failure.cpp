/*
 * Serves two titles whose chapters each miss one of their two pictures. A picture under
 * /gap/img/gone.jpg always answers 403, while /gap/img/once.jpg answers 403 only on its first
 * request. Before launch, an old title's chapter is stored as unfinished so that the start-up
 * offer appears. The slots share one app and the server's state, and they run in declaration
 * order. retriedChapterFinishes relies on the downloads page and the once-counter that
 * failedChapterIsListedAndRetried left behind. told, rowReads, storedState and overlayGone turn
 * on-screen and stored results into checks.
 */
#include "AppDriver.h"
#include "FixtureServer.h"
#include "SourceFixtures.h"
#include "TestHome.h"
#include "WalkSource.h"
#include "data/VZCommon.h"
#include "data/VZDataBase.h"
#include "library/VZDownManger.h"
#include "library/downloads/VZDownloadVC.h"
#include "library/downloads/VZHaveDownTableVCell.h"
#include "library/downloads/VZHaveDownloadedVC.h"
#include "records/VZConfig.h"
#include "store/KSFolders.h"
#include "ui/KSStatusOverlay.h"
#include "ui/KSTableView.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

// A person's walk through chapters whose pictures do not all come: each failure is told, the
// chapter is listed with what it misses, and it can be started again from the list.
namespace {

// The two source ids differ so that the two imported sources and their titles stay apart in the
// database.
constexpr qint64 kSourceId = 7151;
const QString kSourceName = QStringLiteral("缺页站");
const QString kTitle = QStringLiteral("缺页漫画");
const QString kOldTitle = QStringLiteral("旧漫画");
constexpr qint64 kPairSourceId = 7152;
const QString kPairSourceName = QStringLiteral("双缺站");
const QString kPairTitle = QStringLiteral("双缺漫画");

// Builds the overlay text for a chapter missing exactly one picture. For example, told(kTitle,
// "第1话") gives "缺页漫画 第1话下载失败，缺1张图片".
QString told(const QString& title, const QString& chapter)
{
    return QStringLiteral("%1 %2下载失败，缺1张图片").arg(title, chapter);
}

}

class tst_walk_download_failure : public QObject {
    Q_OBJECT
    TestHome m_home;
    fixture::Server m_site;
    QTemporaryDir m_files;
    std::unique_ptr<AppDriver> m_app;
    // Requests of the picture that fails only the first time.
    std::shared_ptr<std::atomic<int>> m_onceAsked = std::make_shared<std::atomic<int>>(0);

    // Builds a JSON picture-list body of absolute server URLs, the same shape the chapter routes
    // of the other walk return.
    fixture::Response pictures(const QStringList& paths) const
    {
        QJsonArray images;
        for (const QString& path : paths)
            images << m_site.url(path);
        fixture::Response r;
        r.contentType = "application/json";
        r.body = QJsonDocument(QJsonObject { { "images", images } }).toJson();
        return r;
    }

    void serveSite()
    {
        walk::serveTitle(m_site, QStringLiteral("/gap"), kTitle,
            { { QStringLiteral("第1话"), QStringLiteral("/gap/read/1.json") },
                { QStringLiteral("第2话"), QStringLiteral("/gap/read/2.json") } });
        // Each failing chapter lists two pictures, one of which fails, which is why every expected
        // message and row text says 缺1张. The /pair chapters put the failing picture second and
        // first respectively.
        m_site.addRoute("/gap/read/1.json", pictures({ "/reader/img/p1.jpg", "/gap/img/gone.jpg" }));
        m_site.addRoute("/gap/read/2.json", pictures({ "/reader/img/p1.jpg", "/gap/img/once.jpg" }));
        m_site.addRoute("/old/read/1.json", pictures({ "/reader/img/p1.jpg", "/gap/img/gone.jpg" }));
        walk::serveTitle(m_site, QStringLiteral("/pair"), kPairTitle,
            { { QStringLiteral("第1话"), QStringLiteral("/pair/read/1.json") },
                { QStringLiteral("第2话"), QStringLiteral("/pair/read/2.json") } });
        m_site.addRoute("/pair/read/1.json", pictures({ "/reader/img/p1.jpg", "/gap/img/gone.jpg" }));
        m_site.addRoute("/pair/read/2.json", pictures({ "/gap/img/gone.jpg", "/reader/img/p1.jpg" }));
        m_site.addRoute("/gap/img/gone.jpg", fixture::Response { 403, "text/plain", "forbidden", {}, 0 });
        // A real JPEG from the fixture sites folder is read so that the retry of once.jpg returns
        // a picture that can be saved.
        QFile picture(fixture::Server::sitesDir() + QStringLiteral("/content/img/2.jpg"));
        QVERIFY(picture.open(QIODevice::ReadOnly));
        const QByteArray bytes = picture.readAll();
        m_site.addRoute("/gap/img/once.jpg", [asked = m_onceAsked, bytes](const fixture::Request&) {
            // fetch_add returns the previous count, so only the request that finds 0 gets 403. The
            // first call goes 0→1 and is refused; the second goes 1→2 and gets the image, as does
            // every later one.
            if (asked->fetch_add(1) == 0)
                return fixture::Response { 403, "text/plain", "forbidden", {}, 0 };
            return fixture::Response { 200, "image/jpeg", bytes, {}, 0 };
        });
    }

    // What an earlier run left: the source, a title and its chapter queued but never finished.
    void leaveAnUnfinishedDownload()
    {
        auto source = walk::jsonPicturesSource(m_site, kSourceId, kSourceName, QStringLiteral("/gap"));
        // Both source files go into the documents import folder before initTestCase launches the
        // app. A writeSourceFile result that is empty fails the check.
        QVERIFY(!fixture::writeSourceFile(KSFolders::documentsPath() + '/' + VZUserImportJsonFolder,
            QStringLiteral("缺页站.json"), VZConfigToJson(*source))
                     .isEmpty());
        auto pair = walk::jsonPicturesSource(m_site, kPairSourceId, kPairSourceName, QStringLiteral("/pair"));
        QVERIFY(!fixture::writeSourceFile(KSFolders::documentsPath() + '/' + VZUserImportJsonFolder,
            QStringLiteral("双缺站.json"), VZConfigToJson(*pair))
                     .isEmpty());
        VZListModel title;
        title.vzcomic_Detail_Url = m_site.url(QStringLiteral("/old/book/"));
        title.vzcomic_Name = kOldTitle;
        title.vzclassId = kSourceId;
        title.vzconfigName = kSourceName;
        // The old title and its chapter are stored directly in the database. The chapter points at
        // /old/read/1.json, whose list includes the always-failing picture.
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(title));
        VZChapterModel chapter;
        chapter.vzchapter_Url = m_site.url(QStringLiteral("/old/read/1.json"));
        chapter.vzchapter_Name = QStringLiteral("第1话");
        chapter.vz_comicUrl = title.vzcomic_Detail_Url;
        chapter.vz_comicName = kOldTitle;
        chapter.vzclassId = kSourceId;
        // The test later reads state 1 back after a failed download and expects 2 once a chapter
        // finishes.
        chapter.vzload_State = 1;
        QVERIFY(VZDataBase::VZ_Class_UpdateDownChapter(chapter));
    }

    // The downloaded-chapters page of a title, reached from 设置 → 下载列表.
    VZHaveDownloadedVC* openDownloads(const QString& title)
    {
        // Each visit starts from a reset app. Any step that does not happen yields nullptr, so the
        // caller's check fails there.
        m_app->reset();
        if (!m_app->tapTab(QStringLiteral("设置")) || !m_app->tapText(QStringLiteral("下载列表"))
            || !m_app->waitForScreen<VZDownloadVC>() || !m_app->tapText(title))
            return nullptr;
        return m_app->waitForScreen<VZHaveDownloadedVC>();
    }

    // The unfinished row of that chapter, laid out on screen.
    static VZHaveDownTableVCell* unfinishedRow(VZHaveDownloadedVC* page, const QString& chapter)
    {
        // Position i in unfinishedDownArr is item i of section 1 in downTable. Layout is forced
        // first so that the cell exists. The result is nullptr when the chapter is absent or no
        // cell is made.
        for (qsizetype i = 0; i < page->unfinishedDownArr.size(); ++i) {
            if (page->unfinishedDownArr.at(i)->vzchapter_Name != chapter)
                continue;
            page->downTable->layoutIfNeeded();
            return qobject_cast<VZHaveDownTableVCell*>(page->downTable->cellForItem({ 1, int(i) }));
        }
        return nullptr;
    }

    // The row of the chapter reads this text on screen.
    bool rowReads(VZHaveDownloadedVC* page, const QString& chapter, const QString& text)
    {
        // The row is looked up again on each poll, for up to 30 s, because the cell can change
        // while downloads update the page.
        return AppDriver::waitFor(
            [&] {
                VZHaveDownTableVCell* row = unfinishedRow(page, chapter);
                return row && row->stateLab->isVisible() && row->stateLab->text() == text;
            },
            30000);
    }

    static qint64 storedState(const QString& chapterUrl)
    {
        VZChapterModel key;
        key.vzchapter_Url = chapterUrl;
        const VZChapterModelPtr row = VZDataBase::VZ_Class_selectDownChapter(key);
        // -1 stands for no stored chapter, a value apart from the 1 and 2 the tests expect.
        return row ? row->vzload_State : -1;
    }

    // A told failure goes by itself; the next one is told afresh.
    static bool overlayGone()
    {
        // This waits up to 20 s for the overlay to hide, so the next waitOverlay matches a new
        // message and not the one still showing.
        return AppDriver::waitFor([] { return !KSStatusOverlay::isVisible(); }, 20000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_site.isListening());
        // Routes and leftover records must exist before launch, because the app finds the
        // unfinished chapter at start-up.
        serveSite();
        leaveAnUnfinishedDownload();
        m_app = std::make_unique<AppDriver>();
        QVERIFY(m_app->launch());
    }

    void cleanupTestCase() { m_app.reset(); }

    // The start-up offer's "是" downloads the chapter again; its failure is told, and the list
    // shows it unfinished.
    void startUpOfferTellsTheFailure()
    {
        // The start-up offer may take up to 60 s to appear after launch.
        QVERIFY(m_app->findText(QStringLiteral("您有漫画没有下载完成，是否下载？"), 60000));
        QVERIFY(m_app->tapText(QStringLiteral("是")));
        QVERIFY(m_app->waitOverlay(told(kOldTitle, QStringLiteral("第1话")), 30000));
        // A failed download leaves the stored state at 1 rather than moving it on.
        QCOMPARE(storedState(m_site.url(QStringLiteral("/old/read/1.json"))), qint64(1));

        VZHaveDownloadedVC* page = openDownloads(kOldTitle);
        QVERIFY(page);
        QVERIFY(rowReads(page, QStringLiteral("第1话"), QStringLiteral("未完成，缺1张")));
        QVERIFY(m_app->findText(QStringLiteral("未完成")));
    }

    // Chosen on the chooser, the chapter with a picture that never comes is told, listed with
    // what it misses, and told again when started from the list.
    void failedChapterIsListedAndRetried()
    {
        QVERIFY(overlayGone());
        m_app->reset();
        QVERIFY(walk::chooseSource(*m_app, kSourceName));
        // The chooser opens on the title's chapter list, and 第1话 and then 第2话 are picked there one
        // at a time, each followed by 下载.
        QVERIFY(walk::openDownloadChooser(*m_app, kTitle, QStringLiteral("第2话")));
        QVERIFY(m_app->tapText(QStringLiteral("第1话")));
        QVERIFY(m_app->tapText(QStringLiteral("下载")));
        QVERIFY(m_app->waitOverlay(told(kTitle, QStringLiteral("第1话")), 30000));
        // The chooser no longer says it is downloading.
        QVERIFY(m_app->findText(QStringLiteral("未完成")));
        // The chapter whose picture fails once.
        QVERIFY(overlayGone());
        QVERIFY(m_app->tapText(QStringLiteral("第2话")));
        QVERIFY(m_app->tapText(QStringLiteral("下载")));
        QVERIFY(m_app->waitOverlay(told(kTitle, QStringLiteral("第2话")), 30000));

        VZHaveDownloadedVC* page = openDownloads(kTitle);
        QVERIFY(page);
        QVERIFY(rowReads(page, QStringLiteral("第1话"), QStringLiteral("未完成，缺1张")));
        QVERIFY(rowReads(page, QStringLiteral("第2话"), QStringLiteral("未完成，缺1张")));
        // Both chapters failed, so nothing has reached the finished list yet.
        QVERIFY(page->finishedDownArr.isEmpty());
        m_app->grab(QStringLiteral("downloads_unfinished"));

        QVERIFY(overlayGone());
        VZHaveDownTableVCell* row = unfinishedRow(page, QStringLiteral("第1话"));
        // 第1话's missing picture always answers 403, so its retry must fail and be told again. The
        // row has to keep its unfinished text afterwards.
        QVERIFY(row && row->retryBtn->isVisible());
        m_app->tap(row->retryBtn);
        QVERIFY(m_app->waitOverlay(told(kTitle, QStringLiteral("第1话")), 30000));
        QVERIFY(rowReads(page, QStringLiteral("第1话"), QStringLiteral("未完成，缺1张")));
    }

    // Started again, the chapter whose picture failed once finishes and moves to the finished ones.
    void retriedChapterFinishes()
    {
        // The downloads page opened by the previous slot must still be on top, so this slot cannot
        // pass when run alone.
        auto* page = qobject_cast<VZHaveDownloadedVC*>(m_app->topScreen());
        QVERIFY(page);
        VZHaveDownTableVCell* row = unfinishedRow(page, QStringLiteral("第2话"));
        QVERIFY(row && row->retryBtn->isVisible());
        m_app->tap(row->retryBtn);
        // once.jpg's counter is already past zero, so this retry gets the image. 第2话 moves to the
        // finished list and only 第1话 stays unfinished.
        QVERIFY(AppDriver::waitFor(
            [&] { return page->finishedDownArr.size() == 1 && page->unfinishedDownArr.size() == 1; }, 30000));
        QCOMPARE(page->finishedDownArr.first()->vzchapter_Name, QStringLiteral("第2话"));
        QCOMPARE(storedState(m_site.url(QStringLiteral("/gap/read/2.json"))), qint64(2));
        const QDir folder(VZDownManger::chapterFolder(*page->finishedDownArr.first()));
        // Hidden files are listed too, so the folder must hold exactly the two picture files 0001
        // and 0002 and nothing else.
        QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden), QStringList({ "0001", "0002" }));
        // The finished chapter reads above the one still unfinished.
        QWidget* finished = m_app->findText(QStringLiteral("第2话"));
        QVERIFY(finished);
        VZHaveDownTableVCell* unfinished = unfinishedRow(page, QStringLiteral("第1话"));
        QVERIFY(unfinished);
        // The finished row sits above the unfinished section's row, in line with unfinished rows
        // being section 1.
        QVERIFY(m_app->windowRect(finished).top() < m_app->windowRect(unfinished).top());
        m_app->grab(QStringLiteral("downloads_retried"));
    }

    // Two chapters chosen together whose pictures do not come: both failures are told, the
    // second beside the first rather than in its place.
    void failuresAtOnceAreBothTold()
    {
        QVERIFY(overlayGone());
        m_app->reset();
        QVERIFY(walk::chooseSource(*m_app, kPairSourceName));
        QVERIFY(walk::openDownloadChooser(*m_app, kPairTitle, QStringLiteral("第2话")));
        QVERIFY(m_app->tapText(QStringLiteral("第1话")));
        // Both chapters are selected before the single 下载 tap, so their failures arrive close
        // together.
        QVERIFY(m_app->tapText(QStringLiteral("第2话")));
        QVERIFY(m_app->tapText(QStringLiteral("下载")));
        const QString first = told(kPairTitle, QStringLiteral("第1话"));
        const QString second = told(kPairTitle, QStringLiteral("第2话"));
        // Both messages must be in the overlay's text at the same moment. If they never are, the
        // failure prints the text that was showing.
        QVERIFY2(AppDriver::waitFor(
                     [&] {
                         const QString shown = KSStatusOverlay::currentText();
                         return KSStatusOverlay::isVisible() && shown.contains(first)
                             && shown.contains(second);
                     },
                     30000),
            qPrintable(KSStatusOverlay::currentText()));
        m_app->grab(QStringLiteral("downloads_two_failures"));
    }
};

QTEST_MAIN(tst_walk_download_failure)
#include "tst_walk_download_failure.moc"
