/*
 * Exercises VZDownVC, the chapter chooser for a title. It checks the static rules for when
 * everything counts as chosen and which status text a chapter shows. In a shown window it then
 * checks choosing by taps and select-all, downloading through a local fixture server, and tapping
 * a row's status. initTestCase adds a server route that lists three images and a source with id 7
 * that reads that list, and every chapter URL points at that route, so each chapter downloads
 * three images. init empties the database and the Download folder and builds a fresh title with
 * class id 7.
 */
#include "FixtureServer.h"
#include "SourceFixtures.h"
#include "TestHome.h"
#include "TestScreens.h"
#include "app/KSNotificationCenter.h"
#include "data/VZCommon.h"
#include "data/VZDataBase.h"
#include "data/VZDefaults.h"
#include "engine/VZEngineNotifications.h"
#include "library/VZDownManger.h"
#include "library/downloads/VZDownChapterTableCell.h"
#include "library/downloads/VZDownVC.h"
#include "store/KSFolders.h"
#include "store/KSUserDefaults.h"
#include "ui/KSDevice.h"
#include "ui/KSNavigationController.h"
#include "ui/KSTableView.h"
#include "ui/KSWindow.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// Builds a download-table row for url with the given state; its name is the URL's last path
// segment, and class id 7 matches the test source.
VZChapterModelPtr row(const QString& url, qint64 state)
{
    auto m = std::make_shared<VZChapterModel>();
    m->vzchapter_Url = url;
    m->vzchapter_Name = url.section('/', -1);
    m->vz_comicUrl = QStringLiteral("http://site/A");
    m->vz_comicName = QStringLiteral("A");
    m->vzload_State = state;
    m->vzclassId = 7;
    return m;
}

} // namespace

class tst_download_chooser : public QObject {
    Q_OBJECT
    TestHome m_home;
    fixture::Server m_server;

    VZListModelPtr m_title;
    QList<VZChapterModelPtr> chapters(int n, int first = 1)
    {
        QList<VZChapterModelPtr> result;
        for (int i = first; i < first + n; ++i) {
            auto c = std::make_shared<VZChapterModel>();
            c->vzchapter_Name = QStringLiteral("第%1话").arg(i);
            // Every chapter hits the same /images.json route; the ?/i suffix only keeps the URLs
            // distinct so their rows can be told apart.
            c->vzchapter_Url = m_server.url(QStringLiteral("/images.json")) + QStringLiteral("?/%1").arg(i);
            result << c;
        }
        return result;
    }

    // The chooser of the title over the chapters, shown in window.
    VZDownVC* showChooser(KSWindow& window, const QList<VZChapterModelPtr>& list)
    {
        // The chooser is wrapped in a navigation controller set as the window's root; the returned
        // pointer lets the caller drive it.
        auto* chooser = new VZDownVC;
        chooser->vzlist_Model = m_title;
        chooser->vzchapter_Arr = list;
        window.setRootViewController(new KSNavigationController(chooser));
        window.makeKeyAndVisible();
        return chooser;
    }

private slots:
    void initTestCase()
    {
        m_server.addRoute("/images.json", [this](const fixture::Request&) {
            const QString base = m_server.baseUrl() + "/content/img/";
            // The three image URLs point at /content/img/ on the same server; chooseAndDownload
            // expects one file per image in each chapter folder.
            const QString body
                = "{\"images\":[\"" + base + "1.jpg\",\"" + base + "2.jpg\",\"" + base + "3.jpg\"]}";
            return fixture::Response { 200, "application/json", body.toUtf8(), {}, 0 };
        });
        // Source id 7 has a content column that requests the chapter URL and reads its images
        // node; the parser type is used as it stands.
        const QJsonObject source { { "vzconfigId", 7 }, { "vzconfigName", "下载源" },
            { "vzcontent_Colum",
                QJsonObject { { "vzrequest_Yes", true }, { "vzresponNodeUrlArr", QJsonArray { "images" } },
                    { "vzparser", QJsonObject { { "vzparserType", 15 } } } } } };
        QVERIFY(
            !fixture::writeSourceFile(KSFolders::documentsPath() + "/UserImportJson", "source.json", source)
                 .isEmpty());
        // Reset before VZ_Class_GetOneServer(7), which must find the source written above.
        KSUserDefaults::standard().setInteger(VZDefault_GetVzConfigArr, 0);
        QVERIFY(VZCommon::VZ_Class_GetOneServer(7));
        KSDevice::setKind(KSDevice::Kind::Phone);
    }
    void init()
    {
        QFile::remove(VZDataBase::VZ_Class_DocumentDirPath());
        // Removes earlier downloads so the folder counts start from zero.
        QDir(KSFolders::documentsPath() + QStringLiteral("/Download")).removeRecursively();
        m_title = std::make_shared<VZListModel>();
        m_title->vzcomic_Detail_Url = QStringLiteral("http://site/A");
        m_title->vzcomic_Name = QStringLiteral("A");
        m_title->vzclassId = 7;
    }

    void everythingChosen_data()
    {
        QTest::addColumn<int>("chosen");
        QTest::addColumn<int>("chapters");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("expected");
        // These rows hold when chosen plus chapters with rows equals the chapter count: 3+2 of 5
        // and 0+4 of 4 count as everything, while 2+2 of 5 and 0+0 of 4 do not.
        QTest::newRow("all without rows") << 3 << 5 << 2 << true;
        QTest::newRow("one missing") << 2 << 5 << 2 << false;
        QTest::newRow("nothing to choose") << 0 << 4 << 4 << true;
        QTest::newRow("none chosen") << 0 << 4 << 0 << false;
    }
    void everythingChosen()
    {
        QFETCH(int, chosen);
        QFETCH(int, chapters);
        QFETCH(int, rows);
        QTEST(VZDownVC::everythingChosen(chosen, chapters, rows), "expected");
    }

    void statusText_data()
    {
        QTest::addColumn<qint64>("state");
        QTest::addColumn<bool>("queued");
        QTest::addColumn<QString>("expected");
        // State 2 shows as finished whatever the queue says, state 1 depends on whether the
        // chapter is queued, and state 0 and a missing row both offer a fresh start.
        QTest::newRow("finished") << qint64(2) << false << "已下载";
        QTest::newRow("queued") << qint64(1) << true << "下载中";
        QTest::newRow("unfinished, out of the queue") << qint64(1) << false << "未完成";
        QTest::newRow("no image found") << qint64(0) << false << "开始下载";
        QTest::newRow("no row") << qint64(-1) << false << "开始下载";
    }
    void statusText()
    {
        QFETCH(qint64, state);
        QFETCH(bool, queued);
        // A finished row for /9 is always present, so the text must come from the row whose URL is
        // /1, or from the lack of one.
        QList<VZChapterModelPtr> rows { row("http://site/A/9", 2) };
        if (state >= 0)
            rows << row("http://site/A/1", state);
        QTEST(VZDownVC::statusText(rows, QStringLiteral("http://site/A/1"),
                  [queued](const VZChapterModelPtr& r) { return queued && r->vzchapter_Url.endsWith("/1"); }),
            "expected");
    }

    // Choosing by taps and select-all passes over chapters with rows; the chosen chapters
    // download with their progress in their rows and end as "已下载".
    void chooseAndDownload()
    {
        const QList<VZChapterModelPtr> list = chapters(4);
        // Chapter 2 finished earlier; chapter 3's download found no image.
        auto done = row(list.at(1)->vzchapter_Url, 2);
        // These two rows make chapters 2 and 3 unchoosable, the state-0 row included, which leaves
        // chapters 1 and 4 to choose.
        auto none = row(list.at(2)->vzchapter_Url, 0);
        QVERIFY(VZDataBase::VZ_Class_UpdateDownChapter(*done));
        QVERIFY(VZDataBase::VZ_Class_UpdateDownChapter(*none));

        auto* chooser = new VZDownVC;
        chooser->vzlist_Model = m_title;
        chooser->vzchapter_Arr = list;
        // Index 1 marks row 1, whose title stylesheet must then contain DD5343.
        chooser->vzlook_Index = 1;
        KSWindow window;
        window.setRootViewController(new KSNavigationController(chooser));
        window.makeKeyAndVisible();
        QTest::qWait(20);
        // Nothing is chosen yet, so the download button starts disabled.
        QVERIFY(!chooser->downloadBtn->isEnabled());
        auto* marked = qobject_cast<VZDownChapterTableCell*>(chooser->downTableView->cellForRow({ 0, 1 }));
        QVERIFY(marked->chapterTitleLab->styleSheet().contains("DD5343"));
        QCOMPARE(marked->downProgressLab->text(), QStringLiteral("已下载"));

        chooser->didSelectRow(1); // has a row: passed over
        QVERIFY(chooser->willDownloadArr.isEmpty());
        QVERIFY(!chooser->downloadBtn->isEnabled());
        chooser->didSelectRow(0);
        // After chapter 1 is chosen the label still reads 全选, since 1 chosen plus 2 with rows is 3
        // of 4; choosing chapter 4 makes 4 of 4 and flips the label.
        QCOMPARE(chooser->allBtn->text(), QStringLiteral("全选"));
        QVERIFY(chooser->downloadBtn->isEnabled());
        chooser->didSelectRow(3);
        QCOMPARE(chooser->allBtn->text(), QStringLiteral("全不选"));
        chooser->didSelectRow(3);
        QCOMPARE(chooser->allBtn->text(), QStringLiteral("全选"));
        // Select-all takes only the chapters without rows, which gives 2: chapters 1 and 4.
        chooser->allBtnClick();
        QCOMPARE(chooser->willDownloadArr.size(), 2);
        QCOMPARE(chooser->allBtn->text(), QStringLiteral("全不选"));
        // A chosen chapter gets its fields filled in: chapter 4 gets vz_loc 3, its index, and the
        // title's URL.
        QCOMPARE(chooser->willDownloadArr.at(1)->vz_loc, qint64(3));
        QCOMPARE(chooser->willDownloadArr.at(1)->vz_comicUrl, QStringLiteral("http://site/A"));

        // Every progress report about a row's chapter shows in that row.
        QStringList shown;
        int reports = 0;
        KSNotificationCenter::defaultCenter().addObserver(
            chooser, VZNoti_DownProgress, [&](const KSNotification& note) {
                // A progress note carries the progress text and the chapter; the chapter is found
                // in list by URL to reach its cell.
                const QVariantList parts = note.object.toList();
                const auto c = parts.at(1).value<VZChapterModelPtr>();
                qint64 at = -1;
                for (qsizetype i = 0; i < list.size(); ++i) {
                    if (list.at(i)->vzchapter_Url == c->vzchapter_Url)
                        at = i;
                }
                auto* cell = qobject_cast<VZDownChapterTableCell*>(
                    chooser->downTableView->cellForRow({ 0, int(at) }));
                ++reports;
                // A report counts as shown only if the cell's label already equals the reported
                // text while the note is handled.
                if (cell && cell->downProgressLab->text() == parts.at(0).toString())
                    shown << parts.at(0).toString();
                // The first visible report triggers a screenshot.
                if (shown.size() == 1)
                    grabScreen(chooser, "download_chooser_progress");
            });
        // Starting the download empties the choice and resets the select-all label.
        chooser->downloadBtnClick();
        QVERIFY(chooser->willDownloadArr.isEmpty());
        QCOMPARE(chooser->allBtn->text(), QStringLiteral("全选"));
        // Expects 3 finished rows: chapter 2 from before plus chapters 1 and 4, within 15 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(
            VZDataBase::VZ_Class_selectFinishedDownChapterArr(*m_title).size(), 3, 15000);
        // 6 reports means three images for each of the two chapters, and every one of them was
        // seen in its row.
        QCOMPARE(reports, 6);
        QCOMPARE(shown.size(), reports);
        QVERIFY(shown.contains("3/3"));
        QTRY_COMPARE(qobject_cast<VZDownChapterTableCell*>(chooser->downTableView->cellForRow({ 0, 3 }))
                         ->downProgressLab->text(),
            QStringLiteral("已下载"));
        // Images land in Download/<class id>/<title name>/<chapter name>, three per chapter.
        QCOMPARE(QDir(KSFolders::documentsPath() + "/Download/7/A/第4话").entryList(QDir::Files).size(), 3);
    }

    // A tap on "已下载" only makes the title a favourite and clears the choice.
    void statusTapOnFinished()
    {
        const QList<VZChapterModelPtr> list = chapters(2);
        QVERIFY(VZDataBase::VZ_Class_UpdateDownChapter(*row(list.at(0)->vzchapter_Url, 2)));
        KSWindow window;
        VZDownVC* chooser = showChooser(window, list);
        QTest::qWait(20);
        // Chapter 2, which has no row, is chosen first so that the tap can be seen clearing the
        // choice.
        chooser->didSelectRow(1);
        auto* cell = qobject_cast<VZDownChapterTableCell*>(chooser->downTableView->cellForRow({ 0, 0 }));
        // Taps the finished status of chapter 1.
        cell->clickBlcok();
        QVERIFY(chooser->willDownloadArr.isEmpty());
        // The title is now a favourite, and the tap added no download row.
        QCOMPARE(VZDataBase::VZ_Class_SelectComicDbCollectModel(*m_title), qint64(1));
        QCOMPARE(VZDataBase::VZ_Class_selectDownChapterArr(*m_title).size(), 1);
    }

    // A tap on an unfinished chapter, on its status or its name, queues it again while another
    // chapter stays chosen; that one downloads as well once asked.
    void unfinishedRetryKeepsTheChoice_data()
    {
        QTest::addColumn<bool>("onStatus");
        QTest::newRow("status") << true;
        QTest::newRow("name") << false;
    }
    void unfinishedRetryKeepsTheChoice()
    {
        QFETCH(bool, onStatus);
        // Chapters of their own: the queue outlives a case.
        const QList<VZChapterModelPtr> list = chapters(3, onStatus ? 21 : 31);
        // The first chapter is stored with state 1 and is not queued, so it shows 未完成.
        QVERIFY(VZDataBase::VZ_Class_UpdateDownChapter(*row(list.at(0)->vzchapter_Url, 1)));
        KSWindow window;
        VZDownVC* chooser = showChooser(window, list);
        const auto status = [&](int index) {
            auto* cell
                = qobject_cast<VZDownChapterTableCell*>(chooser->downTableView->cellForRow({ 0, index }));
            return cell ? cell->downProgressLab->text() : QString();
        };
        QTRY_COMPARE(status(0), QStringLiteral("未完成"));
        chooser->didSelectRow(2);
        // The screenshot catches the unfinished status before the tap.
        if (onStatus)
            grabScreen(&window, QStringLiteral("download_chooser_unfinished"));
        if (onStatus)
            qobject_cast<VZDownChapterTableCell*>(chooser->downTableView->cellForRow({ 0, 0 }))->clickBlcok();
        else
            chooser->didSelectRow(0);
        // The retry queues the first chapter directly, so the choice still holds only the third
        // chapter and the button stays enabled.
        QCOMPARE(chooser->willDownloadArr.size(), 1);
        QCOMPARE(chooser->willDownloadArr.first(), list.at(2));
        QVERIFY(chooser->downloadBtn->isEnabled());
        // Once queued, the first row's status no longer reads 未完成.
        QVERIFY(status(0) != QStringLiteral("未完成"));
        chooser->downloadBtnClick();
        // Expects 2 finished rows, the retried first chapter and the chosen third, within 15
        // seconds.
        QTRY_COMPARE_WITH_TIMEOUT(
            VZDataBase::VZ_Class_selectFinishedDownChapterArr(*m_title).size(), 2, 15000);
        QCOMPARE(status(0), QStringLiteral("已下载"));
        QCOMPARE(status(2), QStringLiteral("已下载"));
    }
};

QTEST_MAIN(tst_download_chooser)
#include "tst_download_chooser.moc"
