/*
 * Tests the download screens and the rules behind them: the order of titles with downloads, the
 * last-read chapter, and a title's page through reading offline and deleting. They also cover the
 * texts and retry of unfinished chapters, and keeping the cloud backup when the database cannot be
 * read. fillLibrary writes the same rows and image files for every screen test. init clears the
 * database and the Download and outside folders, points the cloud folder setting at a fresh
 * temporary directory and sets the device kind to phone. cloudDownloads reads back the downloads
 * backup, so tests can see whether it was written and what it holds.
 */
#include "TestHome.h"
#include "data/VZDataBase.h"
#include "library/VZLibraryBackup.h"
#include "library/VZiCloudHandle.h"
#include "library/downloads/VZDownloadRules.h"
#include "library/downloads/VZDownloadVC.h"
#include "library/downloads/VZHaveDownTableVCell.h"
#include "library/downloads/VZHaveDownloadedVC.h"
#include "records/VZRecordArchive.h"
#include "screenbase/VZRouter.h"
#include "store/KSFolders.h"
#include "store/KSUserDefaults.h"
#include "ui/KSAlertController.h"
#include "ui/KSCollectionView.h"
#include "ui/KSDevice.h"
#include "ui/KSEmptyStateView.h"
#include "ui/KSNavigationController.h"
#include "ui/KSTableView.h"
#include "ui/KSWindow.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// When no name is given, the url doubles as the name.
VZListModelPtr title(const QString& url, const QString& name = QString())
{
    auto m = std::make_shared<VZListModel>();
    m->vzcomic_Detail_Url = url;
    m->vzcomic_Name = name.isEmpty() ? url : name;
    return m;
}

// The folder defaults to Download/7/comic/第n话. A given folder places the files elsewhere, e.g.
// "../outside/A/第4话" outside Download.
VZChapterModelPtr chapter(const QString& comic, int n, qint64 state, const QString& folder = QString())
{
    auto m = std::make_shared<VZChapterModel>();
    m->vzchapter_Url = QStringLiteral("http://site/%1/%2").arg(comic).arg(n);
    m->vzchapter_Name = QStringLiteral("第%1话").arg(n);
    m->vz_comicUrl = QStringLiteral("http://site/%1").arg(comic);
    m->vz_comicName = comic;
    m->vzload_State = state;
    m->vz_filedUrl = folder.isEmpty() ? QStringLiteral("Download/7/%1/第%2话").arg(comic).arg(n) : folder;
    m->vz_loc = n;
    m->vzclassId = 7;
    return m;
}

QString documents(const QString& relative)
{
    return KSFolders::documentsPath() + QLatin1Char('/') + relative;
}

// One file named 0001 per chapter folder, so deletions can be checked by its existence.
void writeImage(const VZChapterModel& c)
{
    QDir().mkpath(documents(c.vz_filedUrl));
    QFile file(documents(c.vz_filedUrl) + QStringLiteral("/0001"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("image");
}

QList<QString> names(const QList<VZChapterModelPtr>& chapters)
{
    QList<QString> result;
    for (const auto& c : chapters)
        result << c->vzchapter_Name;
    return result;
}

} // namespace

class tst_download_screens : public QObject {
    Q_OBJECT
    // No route but those a test puts in for itself.
    VZRouter m_router;
    TestHome m_home;
    // Replaced in each init; the old directory is removed when its QTemporaryDir is destroyed.
    std::unique_ptr<QTemporaryDir> m_cloud;

    // nullopt means no ddata.txt was written, which tests keep apart from a backup that holds no
    // chapters.
    std::optional<QList<VZChapterModelPtr>> cloudDownloads()
    {
        QFile file(m_cloud->filePath(QStringLiteral("ddata.txt")));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return VZRecordArchive::unarchive<VZChapterModel>(file.readAll(), QStringLiteral("saveDownData"));
    }

    // Titles A (read up to 第2话) and B in the title table, C only in the download table, its
    // files gone. Download rows are written A, C, B: B's first row is the latest.
    void fillLibrary()
    {
        // A is marked as read up to 第2话, which the title page turns into its look index.
        auto a = title("http://site/A", "标题A");
        a->vzchapterSelectName = QStringLiteral("第2话");
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(*a));
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(*title("http://site/B", "标题B")));
        // Rows are written in this order, so B's is the latest. A3 is unfinished, C has no title
        // row, and A4's folder lies outside Download.
        const QList<VZChapterModelPtr> rows { chapter("A", 1, 2), chapter("A", 2, 2), chapter("A", 3, 1),
            chapter("C", 1, 2), chapter("B", 1, 2), chapter("A", 4, 2, "../outside/A/第4话") };
        for (const auto& c : rows) {
            QVERIFY(VZDataBase::VZ_Class_UpdateDownChapter(*c));
            // C gets no files, standing for a title whose files are gone.
            if (c->vz_comicName != QLatin1String("C"))
                writeImage(*c);
        }
    }

private slots:
    void init()
    {
        QFile::remove(VZDataBase::VZ_Class_DocumentDirPath());
        QDir(documents("Download")).removeRecursively();
        QDir(documents("../outside")).removeRecursively();
        m_cloud = std::make_unique<QTemporaryDir>();
        // Backups go to this test's temporary directory.
        KSUserDefaults::standard().setString(VZiCloudHandle::CloudFolderKey, m_cloud->path());
        KSDevice::setKind(KSDevice::Kind::Phone);
    }

    void titlesWithDownloads_data()
    {
        // urls are download rows oldest first; known are the addresses the title table holds.
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<QStringList>("known");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("none") << QStringList() << QStringList { "a" } << QStringList();
        QTest::newRow("latest first") << QStringList { "a", "b", "c" } << QStringList { "a", "b", "c" }
                                      << QStringList { "c", "b", "a" };
        // "a b a c b" keeps a, b, c at their first places, and latest first gives "c b a".
        QTest::newRow("repeats count once, at their first place") << QStringList { "a", "b", "a", "c",
            "b" } << QStringList { "a", "b", "c" } << QStringList { "c", "b", "a" };
        // "gone" has no title row and is dropped.
        QTest::newRow("no title row")
            << QStringList { "a", "gone", "b" } << QStringList { "a", "b" } << QStringList { "b", "a" };
        // "", "null" and "(null)" are dropped even though the lookup knows them.
        QTest::newRow("unusable addresses")
            << QStringList { "", "null", "(null)", "a" } << QStringList { "", "null", "(null)", "a" }
            << QStringList { "a" };
    }
    void titlesWithDownloads()
    {
        QFETCH(QStringList, urls);
        QFETCH(QStringList, known);
        QFETCH(QStringList, expected);
        // The title table answers an empty record for an address it does not hold.
        const auto lookup = [&](const QString& url) {
            return known.contains(url) ? title(url) : std::make_shared<VZListModel>();
        };
        QStringList got;
        for (const auto& t : VZDownloadRules::titlesWithDownloads(urls, lookup))
            got << t->vzcomic_Detail_Url;
        QCOMPARE(got, expected);
    }

    void lookIndex_data()
    {
        QTest::addColumn<QString>("selectName");
        QTest::addColumn<qint64>("expected");
        // The chapters are 1, 3, 5, 5, so 第3话 is at index 1 and 第5话's first copy at 2. No match,
        // nothing read and a partial name all give 0.
        QTest::newRow("match") << "第3话" << qint64(1);
        QTest::newRow("first of two") << "第5话" << qint64(2);
        QTest::newRow("no match") << "第9话" << qint64(0);
        QTest::newRow("nothing read") << "" << qint64(0);
        QTest::newRow("contained only") << "第3" << qint64(0);
    }
    void lookIndex()
    {
        QFETCH(QString, selectName);
        QFETCH(qint64, expected);
        const QList<VZChapterModelPtr> chapters { chapter("A", 1, 2), chapter("A", 3, 2), chapter("A", 5, 2),
            chapter("A", 5, 2) };
        QCOMPARE(VZDownloadRules::lookIndex(chapters, selectName), expected);
    }

    // The list, a title's chapters, reading offline, deleting one, the title's and all.
    void downloadRoad()
    {
        fillLibrary();
        VZRoutes::ReaderRequest opened;
        // Records the reader request and returns a blank screen instead of a reader.
        VZRouter::Override reader(&VZRoutes::comicReader, [&](const VZRoutes::ReaderRequest& request) {
            opened = request;
            return new KSViewController;
        });

        auto* list = new VZDownloadVC;
        KSWindow window;
        auto* nav = new KSNavigationController(list);
        window.setRootViewController(nav);
        window.makeKeyAndVisible();
        QTest::qWait(20);
        QStringList shown;
        for (const auto& t : list->downArr)
            shown << t->vzcomic_Name;
        // B comes first because its row is latest; C has no title row and is not shown.
        QCOMPARE(shown, QStringList({ "标题B", "标题A" }));
        QVERIFY(!list->emptyView->isVisible());

        // Item 1 of section 0 is title A.
        list->downCollection->tapItem({ 0, 1 });
        auto* page = qobject_cast<VZHaveDownloadedVC*>(nav->topViewController());
        QVERIFY(page);
        QCOMPARE(page->titleLab()->text(), QStringLiteral("标题A"));
        // Only finished chapters are listed: 第3话 is left out, while 第4话 is kept although its files
        // lie outside Download.
        QCOMPARE(names(page->finishedDownArr), QList<QString>({ "第1话", "第2话", "第4话" }));
        // Index 1 is 第2话, the chapter A was read up to, and its row is marked.
        QCOMPARE(page->vzlook_Index, qint64(1));
        QTest::qWait(50);
        page->downTable->layoutIfNeeded();
        auto* marked = qobject_cast<VZHaveDownTableVCell*>(page->downTable->cellForItem({ 0, 1 }));
        QVERIFY(marked);
        QVERIFY(marked->nameLab->styleSheet().contains("DD5343"));

        // Reading offline: the reader gets the finished chapters and the row last read.
        page->readBtnClick();
        QCOMPARE(opened.index, qint64(1));
        QCOMPARE(names(opened.chapters), names(page->finishedDownArr));
        QCOMPARE(opened.listModel->vzcomic_Detail_Url, QStringLiteral("http://site/A"));
        nav->popViewController(false);
        QCOMPARE(nav->topViewController(), page);

        // One chapter: its row and its files go, nothing else; no cloud copy follows.
        auto* row = qobject_cast<VZHaveDownTableVCell*>(page->downTable->cellForItem({ 0, 1 }));
        row->delBtn->click();
        auto* ask = qobject_cast<KSAlertController*>(page->presentedViewController());
        QVERIFY(ask);
        QCOMPARE(ask->actionTitles(), QStringList({ "确定", "取消" }));
        QVERIFY(ask->triggerAction("确定"));
        QCOMPARE(names(page->finishedDownArr), QList<QString>({ "第1话", "第4话" }));
        // With 第2话 gone, no row matches the last read, so the index falls to 0.
        QCOMPARE(page->vzlook_Index, qint64(0));
        QVERIFY(!QFileInfo::exists(documents("Download/7/A/第2话/0001")));
        QVERIFY(QFileInfo::exists(documents("Download/7/A/第1话/0001")));
        QVERIFY(!cloudDownloads());

        // All chapters of the title: rows gone, files inside Download gone, the one outside kept.
        page->deleteAll();
        QVERIFY(page->finishedDownArr.isEmpty());
        QVERIFY(!QFileInfo::exists(documents("Download/7/A/第1话/0001")));
        QVERIFY(QFileInfo::exists(documents("../outside/A/第4话/0001")));
        QVERIFY(QFileInfo::exists(documents("Download/7/B/第1话/0001")));
        const auto backup = cloudDownloads();
        QVERIFY(backup);
        // The backup holds C's and B's first chapters.
        QCOMPARE(names(*backup), QList<QString>({ "第1话", "第1话" })); // C and B remain
        page->readBtnClick(); // nothing to read
        // With nothing finished no reader opens, so the last request is unchanged.
        QCOMPARE(opened.index, qint64(1));

        // Back on the list the title is gone; delete all empties the table and the backup.
        nav->popViewController(false);
        // Only B remains; C has no title row.
        QCOMPARE(list->downArr.size(), 1);
        list->deleteAll();
        QVERIFY(list->downArr.isEmpty());
        QVERIFY(list->emptyView->isVisible());
        QCOMPARE(list->emptyView->titleLabel()->text(), QStringLiteral("快去下载吧！"));
        QVERIFY(VZDataBase::VZ_Class_selectAllDownTableChapterArr().isEmpty());
        QVERIFY(!QFileInfo::exists(documents("Download/7/B/第1话/0001")));
        const auto emptied = cloudDownloads();
        QVERIFY(emptied);
        QVERIFY(emptied->isEmpty());
    }

    void unfinishedText_data()
    {
        QTest::addColumn<bool>("queued");
        QTest::addColumn<qint64>("missing");
        QTest::addColumn<QString>("expected");
        // A queued chapter shows the same text whatever is noted; -1 means nothing noted.
        QTest::newRow("in the queue") << true << qint64(-1) << "下载中";
        QTest::newRow("images missing") << false << qint64(3) << "未完成，缺3张";
        QTest::newRow("nothing noted") << false << qint64(-1) << "未完成";
    }
    void unfinishedText()
    {
        QFETCH(bool, queued);
        QFETCH(qint64, missing);
        QTEST(VZHaveDownloadedVC::unfinishedText(queued, missing), "expected");
    }

    // A title's unfinished chapters follow its finished ones with what they miss; one is started
    // again from its row, another deleted with its files.
    void unfinishedChaptersFollowTheFinished()
    {
        fillLibrary();
        // A fifth chapter of A, left unfinished with no files.
        QVERIFY(VZDataBase::VZ_Class_UpdateDownChapter(*chapter("A", 5, 1)));
        QFile note(documents("Download/7/A/第3话/.missing"));
        QVERIFY(note.open(QIODevice::WriteOnly));
        // The note says two images are missing from 第3话.
        note.write("2");
        note.close();

        auto* page = new VZHaveDownloadedVC;
        page->setVzlist_Model(title("http://site/A", "标题A"));
        KSWindow window;
        window.setRootViewController(new KSNavigationController(page));
        window.makeKeyAndVisible();
        QTRY_VERIFY(page->downTable);
        QCOMPARE(names(page->finishedDownArr), QList<QString>({ "第1话", "第2话", "第4话" }));
        // Unfinished chapters form section 1, in row order.
        QCOMPARE(names(page->unfinishedDownArr), QList<QString>({ "第3话", "第5话" }));
        // Lays out the table before each lookup, since a row's cell changes as its state does.
        const auto row = [&](int item) {
            page->downTable->layoutIfNeeded();
            return qobject_cast<VZHaveDownTableVCell*>(page->downTable->cellForItem({ 1, item }));
        };
        QVERIFY(row(0));
        QCOMPARE(row(0)->stateLab->text(), QStringLiteral("未完成，缺2张"));
        QCOMPARE(row(1)->stateLab->text(), QStringLiteral("未完成"));
        QVERIFY(row(0)->retryBtn->isVisible());
        // A finished row says nothing more.
        auto* finished = qobject_cast<VZHaveDownTableVCell*>(page->downTable->cellForItem({ 0, 0 }));
        QVERIFY(finished && !finished->stateLab->isVisible() && !finished->retryBtn->isVisible());

        // Started again: queued, then back unfinished when the engine finds no source for it.
        row(1)->retryBtn->click();
        QCOMPARE(row(1)->stateLab->text(), QStringLiteral("下载中"));
        QVERIFY(!row(1)->retryBtn->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(row(1)->stateLab->text(), QStringLiteral("未完成"), 15000);

        row(0)->delBtn->click();
        auto* ask = qobject_cast<KSAlertController*>(page->presentedViewController());
        QVERIFY(ask);
        QVERIFY(ask->triggerAction("确定"));
        QCOMPARE(names(page->unfinishedDownArr), QList<QString>({ "第5话" }));
        QVERIFY(!QFileInfo::exists(documents("Download/7/A/第3话/0001")));
        // Once the row is deleted, the lookup returns a record with an empty address.
        QVERIFY(VZDataBase::VZ_Class_selectDownChapter(*chapter("A", 3, 1))->vzchapter_Url.isEmpty());
    }

    // An unreadable table never replaces the backup.
    void backupSkippedWhenUnreadable()
    {
        fillLibrary();
        QVERIFY(VZLibraryBackup::saveDownloads());
        QVERIFY(VZLibraryBackup::saveTitles());
        // Backup bytes taken while the database is still readable.
        const QByteArray before = [&] {
            QFile f(m_cloud->filePath("ddata.txt"));
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        QFile db(VZDataBase::VZ_Class_DocumentDirPath());
        QVERIFY(db.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Overwriting the database with 4096 'x' bytes makes it unreadable. Both saves must fail
        // and leave ddata.txt byte for byte.
        db.write(QByteArray(4096, 'x'));
        db.close();
        QVERIFY(!VZLibraryBackup::saveDownloads());
        QVERIFY(!VZLibraryBackup::saveTitles());
        QFile after(m_cloud->filePath("ddata.txt"));
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), before);
    }
};

QTEST_MAIN(tst_download_screens)
#include "tst_download_screens.moc"
