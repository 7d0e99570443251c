/*
 * Tests the history page. Titles are listed latest read first. Clearing keeps the favourites and
 * writes the titles left to ldata.txt in the cloud folder. The page also has an empty state, keeps
 * downloaded titles on the download list, reports a failed deletion, and opens details on a tap.
 * Before each test, init deletes the database and points the cloud-folder default at a fresh
 * temporary directory. show() builds a window with a navigation controller around a new
 * VZHistoryVC and waits briefly so the page can load its list.
 */
#include "TestHome.h"
#include "TestScreens.h"
#include "browse/detail/VZNewDetailViewC.h"
#include "data/VZDataBase.h"
#include "library/VZiCloudHandle.h"
#include "library/downloads/VZDownloadRules.h"
#include "library/history/VZHistoryVC.h"
#include "records/VZRecordArchive.h"
#include "shell/VZAppRouter.h"
#include "store/KSFolders.h"
#include "store/KSUserDefaults.h"
#include "ui/KSAlertController.h"
#include "ui/KSCollectionView.h"
#include "ui/KSDevice.h"
#include "ui/KSEmptyStateView.h"
#include "ui/KSNavigationController.h"
#include "ui/KSStatusOverlay.h"
#include "ui/KSWindow.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The favourite flag maps to collect 1 or 0, which decides whether clearing keeps the title.
VZListModelPtr title(const QString& name, qint64 lookTime, bool favourite)
{
    auto m = std::make_shared<VZListModel>();
    m->vzcomic_Detail_Url = QStringLiteral("http://site/") + name;
    m->vzcomic_Name = name;
    m->vzlook_Time = lookTime;
    m->collect = favourite ? 1 : 0;
    m->vzclassId = 424242; // no such source
    return m;
}

QStringList names(const QList<VZListModelPtr>& titles)
{
    QStringList result;
    for (const auto& t : titles)
        result << t->vzcomic_Name;
    return result;
}

} // namespace

class tst_history_screen : public QObject {
    Q_OBJECT
    // The application's routes: a tap opens the screen the running application opens.
    VZRouter m_router { VZAppRoutes() };
    TestHome m_home;
    // Replaced in every init, so each test's cloud folder starts empty; failedDeletion relies on
    // that when it checks for no ldata.txt.
    std::unique_ptr<QTemporaryDir> m_cloud;

    // The window is owned here, while nav and page are plain pointers to what that window shows.
    struct Shown {
        std::unique_ptr<KSWindow> window;
        KSNavigationController* nav = nullptr;
        VZHistoryVC* page = nullptr;
    };
    Shown show()
    {
        Shown s;
        s.page = new VZHistoryVC;
        s.window = std::make_unique<KSWindow>();
        s.nav = new KSNavigationController(s.page);
        s.window->setRootViewController(s.nav);
        s.window->makeKeyAndVisible();
        QTest::qWait(20);
        return s;
    }

private slots:
    void init()
    {
        QFile::remove(VZDataBase::VZ_Class_DocumentDirPath());
        m_cloud = std::make_unique<QTemporaryDir>();
        KSUserDefaults::standard().setString(VZiCloudHandle::CloudFolderKey, m_cloud->path());
        KSDevice::setKind(KSDevice::Kind::Phone);
    }

    void clearing_data()
    {
        // Entry n - 1 belongs to title tn, which is read at time n.
        QTest::addColumn<QList<bool>>("favourite"); // of the titles read at times 1, 2, 3, 4
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("mixed") << QList<bool> { true, false, true, false }
                               << QStringList { "t4", "t3", "t2", "t1" } << QStringList { "t3", "t1" };
        QTest::newRow("only favourites")
            << QList<bool> { true, true, true, true } << QStringList { "t4", "t3", "t2", "t1" }
            << QStringList { "t4", "t3", "t2", "t1" };
        QTest::newRow("no favourite") << QList<bool> { false, false, false, false }
                                      << QStringList { "t4", "t3", "t2", "t1" } << QStringList();
    }
    // Latest first; clearing keeps the favourites, and the cloud copy holds what is left.
    void clearing()
    {
        QFETCH(QList<bool>, favourite);
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        // Written out of reading order: the list follows the reading time, not the table.
        for (int n : { 2, 4, 1, 3 })
            QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(
                *title(QStringLiteral("t%1").arg(n), n, favourite.at(n - 1))));
        Shown s = show();
        QCOMPARE(names(s.page->historyArr), before);
        QCOMPARE(s.page->collectionView->numberOfItems(0), before.size());
        QVERIFY(!s.page->emptyView->isVisible());
        if (QTest::currentDataTag() == QLatin1String("mixed"))
            grabScreen(s.page, "history");

        s.page->trashBtn->click();
        auto* ask = qobject_cast<KSAlertController*>(s.page->presentedViewController());
        QVERIFY(ask);
        QCOMPARE(ask->title(), QStringLiteral("删除观看记录（不包括已收藏漫画）"));
        // Confirming updates the list before returning, so it is checked at once with no wait.
        QVERIFY(ask->triggerAction(QStringLiteral("确定")));
        QCOMPARE(names(s.page->historyArr), after);
        QCOMPARE(s.page->emptyView->isVisible(), after.isEmpty());

        QFile file(m_cloud->filePath("ldata.txt"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The cloud file stores the remaining titles under the key "saveData", in the same order
        // as the page.
        const auto saved
            = VZRecordArchive::unarchive<VZListModel>(file.readAll(), QStringLiteral("saveData"));
        QVERIFY(saved);
        QCOMPARE(names(*saved), after);
    }

    void emptyTable()
    {
        Shown s = show();
        QVERIFY(s.page->historyArr.isEmpty());
        QVERIFY(s.page->emptyView->isVisible());
        QCOMPARE(s.page->emptyView->titleLabel()->text(), QStringLiteral("快去观看吧！"));
    }

    // Clearing the history keeps a title on the download list while its downloaded files exist;
    // its download rows stay either way.
    void clearingKeepsDownloadedTitle_data()
    {
        QTest::addColumn<bool>("files");
        QTest::addColumn<QStringList>("listedAfter");
        QTest::newRow("files on disk") << true << QStringList { "t1" };
        QTest::newRow("files gone") << false << QStringList();
    }
    void clearingKeepsDownloadedTitle()
    {
        QFETCH(bool, files);
        QFETCH(QStringList, listedAfter);
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(*title("t1", 1, false)));
        VZChapterModel row;
        row.vzchapter_Url = QStringLiteral("http://site/t1/1");
        row.vzchapter_Name = QStringLiteral("第1话");
        row.vz_comicUrl = QStringLiteral("http://site/t1");
        row.vz_comicName = QStringLiteral("t1");
        row.vzclassId = 424242;
        row.vz_filedUrl = QStringLiteral("Download/424242/t1/第1话");
        // A download row marked with state 2, whose files live under vz_filedUrl relative to the
        // documents folder.
        row.vzload_State = 2;
        QVERIFY(VZDataBase::VZ_Class_UpdateDownChapter(row));
        const QString folder = KSFolders::documentsPath() + QLatin1Char('/') + row.vz_filedUrl;
        // Clears any earlier download folder, so files exist only when this row's case creates
        // them.
        QDir(KSFolders::documentsPath() + QStringLiteral("/Download")).removeRecursively();
        if (files) {
            QVERIFY(QDir().mkpath(folder));
            QFile image(folder + QStringLiteral("/0001"));
            QVERIFY(image.open(QIODevice::WriteOnly));
            image.write("image");
        }
        // Rebuilds the download list from the download table's title URLs, using titleRow for
        // each.
        const auto listed = [] {
            return VZDownloadRules::titlesWithDownloads(
                VZDataBase::VZ_Class_selectDownComicUrl(), &VZDownloadRules::titleRow);
        };
        QCOMPARE(names(listed()), QStringList { "t1" });
        Shown s = show();
        QVERIFY(s.page->deleteHistory());
        // The history row is gone in both cases; only the download list differs.
        QVERIFY(VZDataBase::VZ_Class_SelectComicDbModel(*title("t1", 1, false)).isNull());
        const auto after = listed();
        QCOMPARE(names(after), listedAfter);
        // A title kept on the list is rebuilt from its download row, yet keeps the detail URL and
        // class id.
        for (const auto& t : after) {
            QCOMPARE(t->vzcomic_Detail_Url, QStringLiteral("http://site/t1"));
            QCOMPARE(t->vzclassId, qint64(424242));
        }
        // The download chapter row itself survives clearing either way.
        QCOMPARE(VZDataBase::VZ_Class_selectAllDownTableChapterArr().size(), 1);
    }

    // A failed deletion says so and leaves the backup alone.
    void failedDeletion()
    {
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(*title("t1", 1, false)));
        Shown s = show();
        QFile db(VZDataBase::VZ_Class_DocumentDirPath());
        // Overwriting the database file with 4096 'x' bytes makes the deletion fail.
        QVERIFY(db.open(QIODevice::WriteOnly | QIODevice::Truncate));
        db.write(QByteArray(4096, 'x'));
        db.close();
        QVERIFY(!s.page->deleteHistory());
        QCOMPARE(KSStatusOverlay::currentText(), QStringLiteral("删除失败，请稍后尝试!"));
        QCOMPARE(names(s.page->historyArr), QStringList({ "t1" }));
        // No ldata.txt may appear, because nothing is backed up when deletion fails.
        QVERIFY(!QFile::exists(m_cloud->filePath("ldata.txt")));
        KSStatusOverlay::dismiss();
    }

    // A title whose source is gone still opens its detail page.
    void tapOpensDetail()
    {
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(*title("t1", 1, true)));
        Shown s = show();
        s.page->collectionView->tapItem({ 0, 0 });
        auto* detail = qobject_cast<VZNewDetailViewC*>(s.nav->topViewController());
        QVERIFY(detail);
        QCOMPARE(detail->vzlist_Model()->vzcomic_Name, QStringLiteral("t1"));
        // Class 424242 has no source, so the detail page opens without a source config.
        QVERIFY(!detail->vzSconfig());
    }
};

QTEST_MAIN(tst_history_screen)
#include "tst_history_screen.moc"
