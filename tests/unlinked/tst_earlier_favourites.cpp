/*
 * Tests the favourites page against the database: each test writes collected titles with
 * VZ_Class_UpdateComicDbModel, shows the page in a new window and checks what it read. The router
 * carries the application's routes, so openTitle and uploadvc push the screens the running
 * application pushes. refreshCheck overrides chapterCount to hold each completion and answer it by
 * hand. Notifications are counted through observers registered on the page, to check which ones
 * the page posts and which it ignores. init deletes the database and resets the stored sort order
 * and the alert flag so every test starts from the same defaults.
 */
#include "../browse/BrowseSites.h"
#include "TestHome.h"
#include "TestScreens.h"
#include "app/KSNotificationCenter.h"
#include "browse/category/VZImgListCollectionCell.h"
#include "browse/detail/VZNewDetailViewC.h"
#include "data/VZDataBase.h"
#include "data/VZDefaults.h"
#include "library/favourites/VZCollectRefresh.h"
#include "shell/VZAppRouter.h"
#include "store/KSUserDefaults.h"
#include "ui/KSAlertController.h"
#include "ui/KSCollectionView.h"
#include "ui/KSDevice.h"
#include "ui/KSNavigationController.h"
#include "ui/KSStatusOverlay.h"
#include "ui/KSWindow.h"
#include "unlinked/favourites/VZFavouriteVC.h"
#include "upload/VZUploadVC.h"

#include <QFile>
#include <QLabel>
#include <QMutex>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// Builds a collected title (collect = 1) for writing to the database. The update date follows
// lookTime, e.g. lookTime 3 gives "2024-01-04". The detail URL ends in the name, which
// refreshCheck uses to tell the answers apart.
VZListModelPtr favourite(const QString& name, qint64 type, qint64 lookTime, qint64 chapters = 10)
{
    auto m = std::make_shared<VZListModel>();
    m->vzcomic_Detail_Url = QStringLiteral("http://site/") + name;
    m->vzcomic_Name = name;
    m->type = type;
    m->collect = 1;
    m->vzlook_Time = lookTime;
    m->vzcomic_Update = QStringLiteral("2024-01-0%1").arg(lookTime % 9 + 1);
    m->vzchapter_Count = chapters;
    m->vzclassId = 424242; // no installed source
    return m;
}

QStringList names(const QList<VZListModelPtr>& titles)
{
    QStringList result;
    for (const auto& t : titles)
        result << t->vzcomic_Name;
    return result;
}

struct Shown {
    std::unique_ptr<KSWindow> window;
    KSNavigationController* nav = nullptr;
    VZFavouriteVC* page = nullptr;
};

// The page is the navigation root, so openTitle and uploadvc push over it; the short wait lets the
// first layout and database read happen before checks.
Shown show()
{
    Shown s;
    s.page = new VZFavouriteVC;
    s.window = std::make_unique<KSWindow>();
    s.nav = new KSNavigationController(s.page);
    s.window->setRootViewController(s.nav);
    s.window->makeKeyAndVisible();
    QTest::qWait(30);
    return s;
}

} // namespace

class tst_earlier_favourites : public QObject {
    Q_OBJECT
    // The application's routes: a tap opens the screen the running application opens.
    VZRouter m_router { VZAppRoutes() };
    TestHome m_home;

private slots:
    void init()
    {
        QFile::remove(VZDataBase::VZ_Class_DocumentDirPath());
        // Sort order 0 is the starting order, so a test that chooses an order can see the stored
        // value change to 3.
        KSUserDefaults::standard().setInteger(VZDefault_Sort_Collect_Refresh, 0);
        KSUserDefaults::standard().setBool(VZ_Commonts_Alert, true);
        KSDevice::setKind(KSDevice::Kind::Phone);
        KSStatusOverlay::dismiss();
    }

    // No favourite: the empty view under the bar and the section header, and a refresh that
    // only says so, in this page's words.
    void empty_data()
    {
        QTest::addColumn<bool>("tablet");
        QTest::addColumn<int>("noneTop");
        // The empty view's top differs by device, 123 on phone and 99 on tablet.
        QTest::newRow("phone") << false << 123;
        QTest::newRow("tablet") << true << 99;
    }
    void empty()
    {
        QFETCH(bool, tablet);
        QFETCH(int, noneTop);
        KSDevice::setKind(tablet ? KSDevice::Kind::Tablet : KSDevice::Kind::Phone);
        Shown s = show();
        QVERIFY(s.page->noneView->isVisible());
        QCOMPARE(s.page->noneView->geometry().top(), noneTop);
        QCOMPARE(s.page->sectionLeftLab->text(), QStringLiteral("共0本"));
        // With no favourites the refresh only shows the overlay text and leaves its button
        // enabled, since no check runs.
        s.page->navRightBtn->click();
        QCOMPARE(KSStatusOverlay::currentText(), QStringLiteral("列表中没有漫画，先去收藏吧！"));
        QVERIFY(s.page->refreshBtn->isEnabled());
        grabScreen(
            s.window.get(), QStringLiteral("unlinked-favourites-empty-") + (tablet ? "tablet" : "phone"));
        KSStatusOverlay::dismiss();
    }

    // Orders are chosen on the page itself, stored for the tab as well, and the tab's
    // notifications leave it alone; the background fetch still makes it read again.
    void ordersAndNotifications()
    {
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(*favourite("bravo", 0, 3)));
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(*favourite("alpha", 1, 1)));
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(*favourite("novel", 2, 2)));
        Shown s = show();
        // The type-2 title is not listed; with order 0, bravo, whose look time 3 is larger, comes
        // before alpha with 1.
        QCOMPARE(names(s.page->collectArr), QStringList({ "bravo", "alpha" }));
        int sortPosts = 0;
        // Counts the page's own posts of the sort notification; choosing an order on the page must
        // post none.
        KSNotificationCenter::defaultCenter().addObserver(
            s.page, QStringLiteral("NotiSortChangeType"), [&](const KSNotification&) { ++sortPosts; });

        s.page->sortCollectData();
        auto* ask = qobject_cast<KSAlertController*>(s.page->presentedViewController());
        QVERIFY(ask);
        // Choosing name order stores 3, reorders alphabetically and shows the order's title in the
        // section header.
        QVERIFY(ask->triggerAction(QStringLiteral("按漫画名称排序")));
        QTest::qWait(10);
        QCOMPARE(KSUserDefaults::standard().integerForKey(VZDefault_Sort_Collect_Refresh), qint64(3));
        QCOMPARE(names(s.page->collectArr), QStringList({ "alpha", "bravo" }));
        QCOMPARE(s.page->sectionRightLab->text(), QStringLiteral("按漫画名称排序"));
        QCOMPARE(sortPosts, 0);

        // charlie is stored but the tab's sort and refresh notifications must not reread: the
        // count stays 2 and no overlay appears.
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(*favourite("charlie", 0, 5)));
        KSNotificationCenter::defaultCenter().post(QStringLiteral("NotiSortChangeType"));
        KSNotificationCenter::defaultCenter().post(QStringLiteral("NotiRefreshClick"));
        QTest::qWait(20);
        QCOMPARE(s.page->collectArr.size(), 2);
        QVERIFY(!KSStatusOverlay::isVisible());
        // Only the background fetch notification makes the page read the database again, bringing
        // in charlie.
        KSNotificationCenter::defaultCenter().post(QStringLiteral("VZNoti_BackGround_FetchRefresh"));
        QTRY_COMPARE(s.page->collectArr.size(), 3);

        // A title opens its detail page (its source is not installed).
        s.page->openTitle(0);
        // Class id 424242 has no installed source, so the title opens a VZNewDetailViewC.
        QVERIFY(qobject_cast<VZNewDetailViewC*>(s.nav->topViewController()));
        s.nav->popViewController(false);
        s.page->uploadvc();
        QVERIFY(qobject_cast<VZUploadVC*>(s.nav->topViewController()));
        s.nav->popViewController(false);
    }

    // The check disables and enables the page's own button, and marks the new chapters.
    void refreshCheck()
    {
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(*favourite("alpha", 0, 1, 10)));
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(*favourite("bravo", 0, 2, 10)));
        Shown s = show();
        QMutex mutex;
        // Each request's URL and completion are kept under the lock, so the test decides when and
        // with what count each answer arrives.
        QList<QPair<QString, VZChapterCountCompleteBlock>> pending;
        VZRouter::Override counts(&VZRoutes::chapterCount,
            [&](const QString& url, const VZConfigPtr&, VZChapterCountCompleteBlock complete) {
                QMutexLocker lock(&mutex);
                pending.append({ url, std::move(complete) });
            });
        int tabPosts = 0;
        for (const QString& name :
            { QStringLiteral("NotiRefreshBtnEnableNo"), QStringLiteral("NotiRefreshBtnEnableYes") })
            KSNotificationCenter::defaultCenter().addObserver(
                s.page, name, [&](const KSNotification&) { ++tabPosts; });

        s.page->navRightBtn->click();
        QCOMPARE(KSStatusOverlay::currentText(), QStringLiteral("正在检查更新..."));
        // While the check runs the button is disabled, and stays so until every held answer is
        // given.
        QVERIFY(!s.page->refreshBtn->isEnabled());
        QTRY_COMPARE(pending.size(), 2);
        for (auto& [url, complete] : pending)
            complete(url.endsWith(QLatin1String("alpha")) ? 13 : 10, nullptr, nullptr);
        QTRY_VERIFY(s.page->refreshBtn->isEnabled());
        // The page's own button is toggled without posting the tab's enable notifications.
        QCOMPARE(tabPosts, 0);
        s.page->collectView()->layoutIfNeeded();
        // alpha's position is looked up because its place in the list is not assumed.
        const int alpha = int(names(s.page->collectArr).indexOf(QStringLiteral("alpha")));
        auto* cell = qobject_cast<VZImgListCollectionCell*>(s.page->collectView()->cellForItem({ 0, alpha }));
        QVERIFY(cell);
        QCOMPARE(cell->updateLab->text(), QStringLiteral(" 已更新3章 "));
        KSStatusOverlay::dismiss();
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
        int id = 0;
        for (const QString& name : QStringList { "海贼王", "火影忍者", "进击的巨人", "一拳超人" }) {
            // Covers drawn into the test home, read as local files.
            const QString cover = m_home.path() + QStringLiteral("/cover%1.jpg").arg(++id);
            QFile file(cover);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Each cover is written into the test home and given as a file URL, so the screenshots
            // need no network.
            file.write(browsesite::coverBytes(id, "jpeg"));
            file.close();
            auto title = favourite(name, 0, name.size());
            title->vzcomic_Img = QUrl::fromLocalFile(cover).toString();
            // Only the second title gets an update count, so one cover shows the new-chapters
            // badge.
            if (id == 2)
                title->vzchapterUpdateCount = 2;
            QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(*title));
        }
        Shown s = show();
        // Time for covers to load and layout to settle before the screenshot.
        QTest::qWait(800);
        grabScreen(s.window.get(), QStringLiteral("unlinked-favourites-") + (tablet ? "tablet" : "phone"));
    }
};

QTEST_MAIN(tst_earlier_favourites)
#include "tst_earlier_favourites.moc"
