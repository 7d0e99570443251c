/*
 * Tests the favourites tab at three levels. The first is the chapter-count rule in
 * VZCollectRefresh::takeChapterCount, checked row by row against the database. The second is a
 * refresh run's ending when answers are held back or slow. The third is the two grids with their
 * sorting, update marks, empty states, overlay and refresh button. HeldCounts replaces the
 * router's chapter-count route for its lifetime and parks each completion under its URL, so a test
 * can answer requests in any order it picks. init removes the database file and resets the sort
 * order, alert flag and device kind, so every test starts from an empty table.
 */
#include "TestHome.h"
#include "TestScreens.h"
#include "app/KSNotificationCenter.h"
#include "browse/category/VZImgListCollectionCell.h"
#include "browse/detail/VZNewDetailViewC.h"
#include "data/VZDataBase.h"
#include "data/VZDefaults.h"
#include "library/VZCollectMainVC.h"
#include "library/favourites/VZCollectBookVC.h"
#include "library/favourites/VZCollectClindVC.h"
#include "library/favourites/VZCollectRefresh.h"
#include "shell/VZAppRouter.h"
#include "store/KSUserDefaults.h"
#include "ui/KSAlertController.h"
#include "ui/KSCollectionView.h"
#include "ui/KSDevice.h"
#include "ui/KSNavigationController.h"
#include "ui/KSPagedContainer.h"
#include "ui/KSStatusOverlay.h"
#include "ui/KSWindow.h"

#include <QFile>
#include <QHash>
#include <QLabel>
#include <QMutex>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

VZListModelPtr favourite(
    const QString& name, qint64 type, qint64 lookTime, const QString& update, qint64 chapters = 0)
{
    auto m = std::make_shared<VZListModel>();
    m->vzcomic_Detail_Url = QStringLiteral("http://site/") + name;
    m->vzcomic_Name = name;
    m->type = type;
    m->collect = 1;
    m->vzlook_Time = lookTime;
    m->vzcomic_Update = update;
    m->vzchapter_Count = chapters;
    m->vzclassId = 424242; // no installed source
    return m;
}

// Reduces titles to their names so that whole lists, including their order, can be compared in one
// step.
QStringList names(const QList<VZListModelPtr>& titles)
{
    QStringList result;
    for (const auto& t : titles)
        result << t->vzcomic_Name;
    return result;
}

VZListModelPtr row(const QString& name)
{
    VZListModel key;
    key.vzcomic_Detail_Url = QStringLiteral("http://site/") + name;
    return VZDataBase::VZ_Class_GetComicSQOneModel(key);
}

// Chapter-count requests held until the test answers them.
struct HeldCounts {
    QMutex mutex;
    QHash<QString, VZChapterCountCompleteBlock> pending;
    // The router's chapter count holds its requests while this lives.
    VZRouter::Override<VZRoutes::ChapterCount> route { &VZRoutes::chapterCount,
        [this](const QString& url, const VZConfigPtr&, VZChapterCountCompleteBlock complete) {
            QMutexLocker lock(&mutex);
            // A second request for the same URL replaces the earlier completion, because
            // QHash::insert overwrites.
            pending.insert(url, std::move(complete));
        } };
    int size()
    {
        QMutexLocker lock(&mutex);
        return int(pending.size());
    }
    void answer(const QString& name, qint64 count)
    {
        // The completion is taken out under the lock but called after the lock is released.
        VZChapterCountCompleteBlock complete;
        {
            QMutexLocker lock(&mutex);
            complete = pending.take(QStringLiteral("http://site/") + name);
        }
        // A missing completion fails the test; QVERIFY only returns from answer, so the caller
        // goes on.
        QVERIFY(complete);
        complete(count, nullptr, nullptr);
    }
};

} // namespace

class tst_favourites_tab : public QObject {
    Q_OBJECT
    // The application's routes: a tap opens the screen the running application opens.
    VZRouter m_router { VZAppRoutes() };
    TestHome m_home;

private slots:
    void init()
    {
        // Deleting the database file gives each test an empty table, with no rows from earlier
        // tests.
        QFile::remove(VZDataBase::VZ_Class_DocumentDirPath());
        KSUserDefaults::standard().setInteger(VZDefault_Sort_Collect_Refresh, 0);
        KSUserDefaults::standard().setBool(VZ_Commonts_Alert, true);
        KSDevice::setKind(KSDevice::Kind::Phone);
    }

    // A grown count marks the difference (not a sum); the same or a lower count, a failed
    // request (0) and a removed title change nothing.
    void chapterCountRule_data()
    {
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<qint64>("storedNew");
        QTest::addColumn<qint64>("answer");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<qint64>("newCount");
        // Worked case: 10 stored, answer 13, gives a count of 13 and a mark of 3. In the next row,
        // 13 stored with mark 3 and answer 14 gives a mark of 1, not 4, because the mark is
        // replaced.
        QTest::newRow("grown") << qint64(10) << qint64(0) << qint64(13) << true << qint64(13) << qint64(3);
        QTest::newRow("grown again, replaced")
            << qint64(13) << qint64(3) << qint64(14) << true << qint64(14) << qint64(1);
        QTest::newRow("same") << qint64(10) << qint64(2) << qint64(10) << false << qint64(10) << qint64(2);
        QTest::newRow("fewer") << qint64(10) << qint64(0) << qint64(8) << false << qint64(10) << qint64(0);
        // An answer of 0 is how a failed request arrives, and it must leave both the count and the
        // mark as stored.
        QTest::newRow("failed") << qint64(10) << qint64(0) << qint64(0) << false << qint64(10) << qint64(0);
    }
    void chapterCountRule()
    {
        QFETCH(qint64, stored);
        QFETCH(qint64, storedNew);
        QFETCH(qint64, answer);
        QFETCH(bool, changed);
        QFETCH(qint64, count);
        QFETCH(qint64, newCount);
        auto t = favourite("t", 0, 1, "a", stored);
        t->vzchapterUpdateCount = storedNew;
        t->vzchapterSelectName = QStringLiteral("第2话");
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(*t));
        // The return value reports whether the row changed. The reading position is checked below
        // to show the update writes only the count and the mark.
        QCOMPARE(VZCollectRefresh::takeChapterCount(t->vzcomic_Detail_Url, answer), changed);
        const auto after = row("t");
        QCOMPARE(after->vzchapter_Count, count);
        QCOMPARE(after->vzchapterUpdateCount, newCount);
        QCOMPARE(after->vzchapterSelectName, QStringLiteral("第2话"));
    }
    void removedTitleStaysRemoved()
    {
        // An unknown URL returns false and must not create a row for the title.
        QVERIFY(!VZCollectRefresh::takeChapterCount(QStringLiteral("http://site/gone"), 5));
        QVERIFY(VZDataBase::VZ_Class_GetComicSQAllArr().isEmpty());
    }

    // The check ends exactly once, after the last answer, whatever the order of arrival; a
    // reading position saved meanwhile is kept.
    void refreshEndsOnLastAnswer_data()
    {
        QTest::addColumn<QStringList>("order");
        QTest::newRow("in order") << QStringList { "a", "b", "c" };
        QTest::newRow("last title first") << QStringList { "c", "a", "b" };
        QTest::newRow("reversed") << QStringList { "c", "b", "a" };
    }
    void refreshEndsOnLastAnswer()
    {
        QFETCH(QStringList, order);
        QList<VZListModelPtr> titles;
        for (const char* name : { "a", "b", "c" }) {
            titles << favourite(name, 0, 1, "u", 10);
            QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(*titles.last()));
        }
        VZCollectRefresh refresh;
        HeldCounts held;
        int ended = 0;
        refresh.start(titles, [&] { ++ended; });
        // All three requests are held before any is answered, so the answer order is fully in the
        // test's hands.
        QTRY_COMPARE(held.size(), 3);

        // A reading position saved after the run started must survive the refresh's own writes to
        // the same row.
        auto read = row("b");
        read->vzchapterSelectName = QStringLiteral("第7话");
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(*read));
        for (qsizetype i = 0; i < order.size(); ++i) {
            // Each answer is 11 against the 10 stored, so every title ends with a mark of 1.
            held.answer(order.at(i), 11);
            QTest::qWait(10);
            QCOMPARE(ended, i == order.size() - 1 ? 1 : 0);
        }
        // The extra wait gives a late second call to the end callback time to show.
        QTest::qWait(20);
        QCOMPARE(ended, 1);
        for (const char* name : { "a", "b", "c" })
            QCOMPARE(row(name)->vzchapterUpdateCount, qint64(1));
        QCOMPARE(row("b")->vzchapterSelectName, QStringLiteral("第7话"));
    }

    // A second check cancels what the first had not started; the first still ends once.
    void restartedRefreshEndsOnce()
    {
        QList<VZListModelPtr> titles;
        for (int n = 0; n < 8; ++n)
            titles << favourite(QStringLiteral("t%1").arg(n), 0, 1, "u", 1);
        VZCollectRefresh refresh;
        std::atomic<int> started { 0 };
        // Each request sleeps 30 ms and then answers 0, so the runs take real time and the stored
        // rows never change.
        VZRouter::Override counts(&VZRoutes::chapterCount,
            [&](const QString&, const VZConfigPtr&, VZChapterCountCompleteBlock complete) {
                ++started;
                QThread::msleep(30);
                complete(0, nullptr, nullptr);
            });
        int first = 0;
        int second = 0;
        refresh.start(titles, [&] { ++first; });
        // Restarting at once leaves most of the first run's eight titles unstarted; its end
        // callback must still fire, exactly once.
        refresh.start(titles.mid(0, 2), [&] { ++second; });
        QTRY_COMPARE(second, 1);
        QTRY_COMPARE(first, 1);
        // Waiting past both endings catches a duplicate end callback arriving late.
        QTest::qWait(100);
        QCOMPARE(first, 1);
        QCOMPARE(second, 1);
    }

    // Both grids, their orders, the update mark, the empty state and the refresh button.
    void tab()
    {
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(*favourite("bravo", 0, 30, "2024-01-02")));
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(*favourite("alpha", 1, 10, "2024-03-01")));
        auto marked = favourite("charlie", 0, 20, "2024-02-01", 13);
        marked->vzchapterUpdateCount = 3;
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(*marked));
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(*favourite("novel", 2, 5, "2024-01-01")));
        // A title that is not a favourite must appear in neither grid.
        auto history = favourite("seen", 0, 99, "2024-09-09");
        history->collect = 0;
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(*history));

        auto* main = new VZCollectMainVC;
        KSWindow window;
        auto* nav = new KSNavigationController(main);
        window.setRootViewController(nav);
        window.makeKeyAndVisible();
        QTest::qWait(50);
        VZCollectClindVC* comics = main->clindVC;
        VZCollectBookVC* novels = main->bookVC;
        comics->VZ_Class_getData();
        novels->VZ_Class_getData();
        // Order 0 lists the comics by vzcomic_Update, latest first, and alpha is type 1, yet it
        // still sits in the comics grid.
        QCOMPARE(names(comics->collectArr), QStringList({ "alpha", "charlie", "bravo" }));
        QCOMPARE(names(novels->collectArr), QStringList({ "novel" }));
        QCOMPARE(comics->sectionLeftLab->text(), QStringLiteral("共3本"));
        QCOMPARE(comics->sectionRightLab->text(), QStringLiteral("按更新时间排序"));
        QVERIFY(!comics->noneView->isVisible());
        comics->collectionView->layoutIfNeeded();
        // Item 1 is charlie, the only title stored with a mark, so it shows 3; item 0 has none and
        // hides the label.
        auto* cell = qobject_cast<VZImgListCollectionCell*>(comics->collectionView->cellForItem({ 0, 1 }));
        QVERIFY(cell);
        QCOMPARE(cell->updateLab->text(), QStringLiteral(" 已更新3章 "));
        QVERIFY(cell->updateLab->isVisible());
        auto* plain = qobject_cast<VZImgListCollectionCell*>(comics->collectionView->cellForItem({ 0, 0 }));
        QVERIFY(plain && !plain->updateLab->isVisible());
        grabScreen(main, "favourites_comics");

        // Each order re-sorts both pages and names itself in both headers.
        const QList<QStringList> expected { { "alpha", "charlie", "bravo" }, { "bravo", "charlie", "alpha" },
            { "bravo", "alpha", "charlie" }, { "alpha", "bravo", "charlie" } };
        // Orders are visited 3, 1, 2, 0, so each choice differs from the last and the loop ends on
        // the default. Order 1 sorts by look time, latest first (30, 20, 10). Order 2 gives bravo,
        // alpha, charlie, the order the rows were written. Order 3 sorts by name.
        for (qint64 order : { 3, 1, 2, 0 }) {
            comics->sortCollectData();
            auto* ask = qobject_cast<KSAlertController*>(comics->presentedViewController());
            QVERIFY(ask);
            QCOMPARE(ask->actionTitles(),
                QStringList(
                    { "按更新时间排序", "按观看时间排序", "按加入时间排序", "按漫画名称排序", "取消" }));
            // Choosing by orderNames().at(order) relies on the sheet listing its actions in the
            // same index order as orderNames.
            QVERIFY(ask->triggerAction(VZCollectPageVC::orderNames().at(order)));
            QTest::qWait(10);
            // The choice is persisted in user defaults as well as applied to both pages.
            QCOMPARE(KSUserDefaults::standard().integerForKey(VZDefault_Sort_Collect_Refresh), order);
            QCOMPARE(names(comics->collectArr), expected.at(order));
            QCOMPARE(comics->sectionRightLab->text(), VZCollectPageVC::orderNames().at(order));
            QCOMPARE(novels->sectionRightLab->text(), VZCollectPageVC::orderNames().at(order));
        }

        // Switches the pager to the novels page; the bold label marks the active side.
        main->rightClick();
        QTRY_COMPARE(main->scrollView->currentIndex(), 1);
        QTRY_VERIFY(main->rightLab->font().bold());
        QVERIFY(!main->leftLab->font().bold());
        grabScreen(main, "favourites_novels");

        // A tap opens the detail page (the source is not installed).
        comics->openTitle(0);
        QVERIFY(qobject_cast<VZNewDetailViewC*>(nav->topViewController()));
        nav->popViewController(false);

        // The background fetch makes both pages read again.
        QVERIFY(VZDataBase::VZ_Class_DeleteComicDbOneModel(*favourite("novel", 2, 5, "")));
        KSNotificationCenter::defaultCenter().post(QStringLiteral("VZNoti_BackGround_FetchRefresh"));
        QTRY_VERIFY(novels->collectArr.isEmpty());
        QVERIFY(novels->noneView->isVisible());
        QCOMPARE(novels->sectionLeftLab->text(), QStringLiteral("共0本"));
    }

    // Favourites among the novels only: the comics page ends its check at once, but the shared
    // overlay stays, and 刷新 stays disabled, until the novels page has its answer too.
    void checkOverlayAndButtonWaitForBothPages()
    {
        // Stored with 4 chapters; the answer of 6 below should leave a mark of 6 - 4 = 2.
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(*favourite("novel", 2, 5, "2024-01-01", 4)));
        auto* main = new VZCollectMainVC;
        KSWindow window;
        window.setRootViewController(new KSNavigationController(main));
        window.makeKeyAndVisible();
        QTRY_VERIFY(main->bookVC->collectionView);
        main->clindVC->VZ_Class_getData();
        main->bookVC->VZ_Class_getData();
        HeldCounts held;
        // The comics page has no favourites and ends at once, leaving only the novels page's check
        // running.
        main->refreshBtnClick();
        QTRY_COMPARE(held.size(), 1);
        QTRY_COMPARE(VZCollectPageVC::checksRunning(), 1); // the comics page has ended
        QCOMPARE(KSStatusOverlay::currentText(), QStringLiteral("正在检查更新..."));
        QCOMPARE(KSStatusOverlay::kind(), KSStatusOverlay::Kind::Status);
        // The overlay must not be scheduled to close while one page still waits for its answer.
        QVERIFY(!KSStatusOverlay::dismissScheduled());
        QVERIFY(!main->refreshBtn->isEnabled());

        held.answer("novel", 6);
        QTRY_COMPARE(VZCollectPageVC::checksRunning(), 0);
        QVERIFY(KSStatusOverlay::dismissScheduled());
        QTRY_COMPARE(KSStatusOverlay::kind(), KSStatusOverlay::Kind::None);
        QCOMPARE(row("novel")->vzchapterUpdateCount, qint64(2));
        QVERIFY(main->refreshBtn->isEnabled());
    }

    // With no favourites at all, the click only shows the hint: no check is announced and the
    // empty state stays.
    void refreshWithoutFavourites()
    {
        auto* main = new VZCollectMainVC;
        KSWindow window;
        window.setRootViewController(new KSNavigationController(main));
        window.makeKeyAndVisible();
        QTest::qWait(20);
        int checks = 0;
        KSNotificationCenter::defaultCenter().addObserver(
            main, NotiRefreshClick, [&](const KSNotification&) { ++checks; });
        main->refreshBtn->click();
        QCOMPARE(KSStatusOverlay::currentText(), QStringLiteral("列表中没有内容，先去收藏吧！"));
        QCOMPARE(checks, 0);
        QVERIFY(main->clindVC->noneView->isVisible());
        KSStatusOverlay::dismiss();
    }
};

QTEST_MAIN(tst_favourites_tab)
#include "tst_favourites_tab.moc"
