/*
 * Tests AppDelegate's background refresh of favourite titles. For each favourite it asks the
 * router's chapterCount route for a count, stores any count that grew, announces it in a local
 * notification and counts it on the icon badge. Refresh builds an isolated home, a notifications
 * object whose presenter records alert texts, and a router that queues count requests in
 * PendingCounts for the test to answer. It also adds an observer that counts
 * VZNoti_BackGround_FetchRefresh posts. The tests cover settings with nothing to do, grown, shrunk
 * and failed counts, a single completion after the last answer, rows deleted or edited meanwhile,
 * and completion on the main thread.
 */
#include "TestHome.h"
#include "app/KSDispatch.h"
#include "app/KSNotificationCenter.h"
#include "data/VZDataBase.h"
#include "data/VZDefaults.h"
#include "notify/KSLocalNotifications.h"
#include "screenbase/VZRouter.h"
#include "shell/AppDelegate.h"
#include "store/KSUserDefaults.h"

#include <QMutex>
#include <QTest>

namespace {

// Returns once the GUI thread has run what was queued on it before the call (answers are handed
// to it that way).
void runQueued()
{
    // The flag is set by a job queued behind earlier work. QTRY_VERIFY spins the event loop until
    // that job runs.
    bool ran = false;
    KSDispatch::mainAsync([&] { ran = true; });
    QTRY_VERIFY(ran);
}

// The engine's chapter count, answered by the test.
struct PendingCounts {
    // One pending request: the title url and the completion the refresh is waiting on.
    struct Request {
        QString url;
        VZChapterCountCompleteBlock complete;
    };
    // The route adds requests on its calling thread while the test reads them, so the list is
    // guarded.
    QMutex mutex;
    QList<Request> requests;

    int size()
    {
        QMutexLocker lock(&mutex);
        return requests.size();
    }
    // Takes the last request stored for the url under the lock, then calls its completion after
    // the lock is released. A completion that reaches the route again therefore does not wait on
    // the same mutex.
    void answer(const QString& url, qint64 count)
    {
        VZChapterCountCompleteBlock complete;
        {
            QMutexLocker lock(&mutex);
            for (const Request& r : requests)
                if (r.url == url)
                    complete = r.complete;
        }
        // Fails the test if the url was never requested.
        QVERIFY(complete);
        complete(count, nullptr, nullptr);
    }
};

struct Refresh {
    TestHome home;
    KSLocalNotifications notifications;
    PendingCounts counts;
    QStringList shown;
    int posted = 0;
    QObject receiver;
    // Chapter counts wait for the test's answer.
    VZRouter router { [this] {
        VZRoutes routes;
        // chapterCount stores each request instead of answering, so the test decides when each
        // title is answered and with what count.
        routes.chapterCount
            = [this](const QString& url, const VZConfigPtr&, VZChapterCountCompleteBlock complete) {
                  QMutexLocker lock(&counts.mutex);
                  counts.requests << PendingCounts::Request { url, std::move(complete) };
              };
        return routes;
    }() };
    // Created last in the constructor, after the hooks point at notifications, and reset first in
    // the destructor.
    std::unique_ptr<AppDelegate> delegate;

    Refresh()
    {
        KSUserDefaults::resetStandard();
        // Refresh is set to 1 by default; tests that need another setting overwrite it afterwards.
        KSUserDefaults::standard().setInteger(VZDefault_Collect_Refresh, 1);
        notifications.setPresenter([this](const KSLocalNotification& n) { shown << n.alertBody; });
        KSNotificationCenter::defaultCenter().addObserver(
            &receiver, VZNoti_BackGround_FetchRefresh, [this](const KSNotification&) { ++posted; });
        AppDelegate::Hooks hooks = AppDelegate::Hooks::platform();
        hooks.notifications = &notifications;
        delegate = std::make_unique<AppDelegate>(hooks);
    }
    ~Refresh()
    {
        // The delegate is destroyed before the defaults are reset.
        delegate.reset();
        KSUserDefaults::resetStandard();
    }

    static QString url(int i) { return QStringLiteral("https://site.invalid/title/%1").arg(i); }

    // Inserts a favourite (collect 1) with a stored chapter count, which is the baseline answers
    // are compared against.
    void addFavourite(int i, const QString& name, qint64 chapters)
    {
        VZListModel title;
        title.vzcomic_Name = name;
        title.vzcomic_Detail_Url = url(i);
        title.vzchapter_Count = chapters;
        title.collect = 1;
        QVERIFY(VZDataBase::VZ_Class_InsertComicDbModel(title));
    }

    // Reads the row back by url. A deleted title comes back with an empty url, as
    // answersTouchOnlyRowsThatStillExist checks.
    VZListModelPtr row(int i)
    {
        VZListModel key;
        key.vzcomic_Detail_Url = url(i);
        return VZDataBase::VZ_Class_GetComicSQOneModel(key);
    }
};

}

class tst_favourites_refresh : public QObject {
    Q_OBJECT
private slots:
    void nothingToDoCompletesAtOnce_data()
    {
        QTest::addColumn<qint64>("setting");
        QTest::addColumn<int>("favourites");
        QTest::newRow("refresh off") << qint64(0) << 1;
        QTest::newRow("refresh 2") << qint64(2) << 1;
        QTest::newRow("no favourites") << qint64(1) << 0;
    }

    void nothingToDoCompletesAtOnce()
    {
        QFETCH(qint64, setting);
        QFETCH(int, favourites);
        Refresh refresh;
        KSUserDefaults::standard().setInteger(VZDefault_Collect_Refresh, setting);
        for (int i = 0; i < favourites; ++i)
            refresh.addFavourite(i, "A", 1);
        QList<KSBackgroundFetchResult> results;
        refresh.delegate->application_performFetchWithCompletionHandler(
            [&](KSBackgroundFetchResult r) { results << r; });
        // The completion has already run with NewData by the time the call returns.
        QCOMPARE(results, QList<KSBackgroundFetchResult> { KSBackgroundFetchResult::NewData });
        // Waits so that a late request or post would be counted.
        QTest::qWait(50);
        QCOMPARE(refresh.counts.size(), 0);
        QCOMPARE(refresh.posted, 0);
    }

    void grownCountsAreStoredAndAnnounced_data()
    {
        QTest::addColumn<QList<qint64>>("stored");
        QTest::addColumn<QList<qint64>>("answered");
        QTest::addColumn<QList<qint64>>("after");
        QTest::addColumn<QStringList>("announced");
        // T1 holds 10 and is answered 12, so it stores 12 with an update count of 2. T0 and T2 are
        // answered with their stored counts and stay as they are.
        QTest::newRow("second grows by 2")
            << QList<qint64> { 5, 10, 7 } << QList<qint64> { 5, 12, 7 } << QList<qint64> { 5, 12, 7 }
            << QStringList { "T1更新了2章，快来看看吧！" };
        QTest::newRow("from 0 to 40") << QList<qint64> { 0 } << QList<qint64> { 40 } << QList<qint64> { 40 }
                                      << QStringList { "T0更新了40章，快来看看吧！" };
        // 8 is below the stored 10, so 10 is kept and nothing is announced.
        QTest::newRow("site removed chapters")
            << QList<qint64> { 10 } << QList<qint64> { 8 } << QList<qint64> { 10 } << QStringList {};
        // An answer of 0 leaves the stored 3 in place, while T1's growth from 4 to 6 is still
        // announced.
        QTest::newRow("failed request answers 0")
            << QList<qint64> { 3, 4 } << QList<qint64> { 0, 6 } << QList<qint64> { 3, 6 }
            << QStringList { "T1更新了2章，快来看看吧！" };
    }

    void grownCountsAreStoredAndAnnounced()
    {
        QFETCH(QList<qint64>, stored);
        QFETCH(QList<qint64>, answered);
        QFETCH(QList<qint64>, after);
        QFETCH(QStringList, announced);
        Refresh refresh;
        for (int i = 0; i < stored.size(); ++i)
            refresh.addFavourite(i, QStringLiteral("T%1").arg(i), stored[i]);
        int completions = 0;
        refresh.delegate->refreshCollectDataHandler([&](KSBackgroundFetchResult) { ++completions; });
        // Waits until every favourite has a pending request before answering any of them.
        QTRY_COMPARE(refresh.counts.size(), stored.size());
        for (int i = 0; i < stored.size(); ++i)
            refresh.counts.answer(Refresh::url(i), answered[i]);

        QTRY_COMPARE(completions, 1);
        // Exactly one fetch-refresh post for the whole refresh, and the badge equals the number of
        // alerts.
        QCOMPARE(refresh.posted, 1);
        QTRY_COMPARE(refresh.shown, announced);
        QCOMPARE(refresh.notifications.applicationIconBadgeNumber(), qint64(announced.size()));
        for (int i = 0; i < stored.size(); ++i) {
            QCOMPARE(refresh.row(i)->vzchapter_Count, after[i]);
            if (after[i] > stored[i])
                QCOMPARE(refresh.row(i)->vzchapterUpdateCount, after[i] - stored[i]);
        }
    }

    // The refresh ends once, with its last answer, whichever title that is.
    void completesOnceAfterTheLastAnswer()
    {
        Refresh refresh;
        for (int i = 0; i < 3; ++i)
            refresh.addFavourite(i, QStringLiteral("T%1").arg(i), 1);
        int completions = 0;
        refresh.delegate->refreshCollectDataHandler([&](KSBackgroundFetchResult) { ++completions; });
        QTRY_COMPARE(refresh.counts.size(), 3);
        refresh.counts.answer(Refresh::url(2), 3);
        refresh.counts.answer(Refresh::url(0), 2);
        runQueued();
        QCOMPARE(completions, 0);
        QCOMPARE(refresh.posted, 0);
        // T2 grew from 1 to 3 and T0 from 1 to 2. The badge is 2, the number of titles announced,
        // not the 3 chapters gained.
        QCOMPARE(refresh.notifications.applicationIconBadgeNumber(), 2);

        // T1 is answered with its stored 1, so it does not grow, but as the last answer it ends
        // the refresh.
        refresh.counts.answer(Refresh::url(1), 1);
        QTRY_COMPARE(completions, 1);
        QCOMPARE(refresh.posted, 1);
        // A second answer for a title changes nothing.
        refresh.counts.answer(Refresh::url(1), 9);
        runQueued();
        QCOMPARE(completions, 1);
        // The late answer of 9 is ignored and the stored count stays 1.
        QCOMPARE(refresh.row(1)->vzchapter_Count, 1);
    }

    // A title deleted while its request runs is not written back, and a field changed meanwhile
    // (the reading position) is kept.
    void answersTouchOnlyRowsThatStillExist()
    {
        Refresh refresh;
        refresh.addFavourite(0, "Kept", 1);
        refresh.addFavourite(1, "Gone", 1);
        int completions = 0;
        refresh.delegate->refreshCollectDataHandler([&](KSBackgroundFetchResult) { ++completions; });
        QTRY_COMPARE(refresh.counts.size(), 2);

        VZListModelPtr kept = refresh.row(0);
        // The reading position is changed and title 1 is deleted while both requests are still
        // pending.
        kept->vzpageSelectNum = 17;
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(*kept));
        QVERIFY(VZDataBase::VZ_Class_DeleteComicDbOneModel(*refresh.row(1)));

        refresh.counts.answer(Refresh::url(0), 4);
        refresh.counts.answer(Refresh::url(1), 4);
        QTRY_COMPARE(completions, 1);
        // The answer updates the count but keeps the vzpageSelectNum of 17 written meanwhile.
        QCOMPARE(refresh.row(0)->vzchapter_Count, 4);
        QCOMPARE(refresh.row(0)->vzpageSelectNum, 17);
        // The deleted title is not recreated by its answer.
        QVERIFY(refresh.row(1)->vzcomic_Detail_Url.isEmpty());
        // Only Kept is announced, with 4 - 1 = 3 chapters.
        QTRY_COMPARE(refresh.shown, QStringList { "Kept更新了3章，快来看看吧！" });
    }

    // Answers given on the request's own thread are still handled on the main thread.
    void immediateAnswersFromTheQueueThread()
    {
        Refresh refresh;
        refresh.addFavourite(0, "A", 1);
        refresh.addFavourite(1, "B", 1);
        bool onMain = false;
        int completions = 0;
        // For this scope, chapterCount answers 5 at once on whichever thread calls the route.
        VZRouter::Override counts(
            &VZRoutes::chapterCount, [](const QString&, const VZConfigPtr&, VZChapterCountCompleteBlock c) {
                c(5, nullptr, nullptr);
            });
        refresh.delegate->refreshCollectDataHandler([&](KSBackgroundFetchResult) {
            onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
            ++completions;
        });
        QTRY_COMPARE(completions, 1);
        QVERIFY(onMain);
        // Both titles grew from 1 to 5, giving two alerts and a badge of 2.
        QCOMPARE(refresh.notifications.applicationIconBadgeNumber(), 2);
    }
};

QTEST_MAIN(tst_favourites_refresh)
#include "tst_favourites_refresh.moc"
