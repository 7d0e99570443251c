/*
 * Checks the prompts raised by VZPrompts by showing them in a real window and acting on them the
 * way a user would. Screen builds a key window whose root is a navigation stack of named plain
 * screens. It also builds a router whose callbacks only record the addresses they are asked to
 * open or import. Each test sets the user defaults, calls one VZPrompts entry point, finds the
 * alert at the top of the view hierarchy and triggers one of its actions by title. It then
 * compares the screen stack, the recorded addresses or the stored flags. Screen resets the
 * standard user defaults when built and when destroyed, so no data row sees another row's
 * settings.
 */
#include "SourceCollection.h"
#include "TestHome.h"
#include "data/VZCommon.h"
#include "data/VZDefaults.h"
#include "data/VZSourceFile.h"
#include "engine/VZNetWork.h"
#include "screenbase/VZPrompts.h"
#include "screenbase/VZRouter.h"
#include "store/KSFolders.h"
#include "store/KSUserDefaults.h"
#include "ui/KSAlertController.h"
#include "ui/KSNavigationController.h"
#include "ui/KSWindow.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QTest>
#include <QThreadPool>

namespace {

// A window whose root is a navigation stack of `depth` plain screens.
struct Screen {
    TestHome home;
    KSWindow window;
    KSNavigationController* nav;
    QList<QUrl> opened;
    QList<QPair<QString, bool>> imports;
    // Members are built in declaration order, so opened and imports already exist when the router
    // takes the callbacks that append to them.
    VZRouter router { routes() };

    explicit Screen(int depth = 1)
    {
        // Reset before the stack is built, so a setting left by the previous row cannot change
        // which prompt appears.
        KSUserDefaults::resetStandard();
        window.makeKeyWindow();
        nav = new KSNavigationController(named("screen 1"));
        // Each screen is named "screen N" so that stack() can report the stack as a list of names;
        // pushes are unanimated, so the stack is complete as soon as the constructor returns.
        for (int i = 2; i <= depth; ++i)
            nav->pushViewController(named(QStringLiteral("screen %1").arg(i)), false);
        window.setRootViewController(nav);
    }
    ~Screen() { KSUserDefaults::resetStandard(); }

    VZRoutes routes()
    {
        VZRoutes r;
        // Records instead of opening, so a test can compare exactly which addresses an action
        // asked for.
        r.openAddress = [this](const QUrl& url) { opened << url; };
        // Only the address and the show flag are kept; the completion callback is dropped, so an
        // import never reports back.
        r.importByAddress
            = [this](const QString& url, bool isShow, std::function<void(bool, const QString&)>) {
                  imports << qMakePair(url, isShow);
              };
        // Source management is a plain screen named "VZYuanVC", which is the name the reminder
        // test expects at the top of the stack.
        r.sourceManagement = [] { return named("VZYuanVC"); };
        return r;
    }

    static KSViewController* named(const QString& name)
    {
        auto* vc = new KSViewController;
        vc->setObjectName(name);
        return vc;
    }

    KSAlertController* alert() const
    {
        // Null whenever the top view controller is not an alert, so bool(alert()) tells whether a
        // prompt is currently showing.
        return qobject_cast<KSAlertController*>(VZPrompts::currentTopViewController());
    }

    QStringList stack() const
    {
        QStringList names;
        for (KSViewController* vc : nav->viewControllers())
            names << vc->objectName();
        return names;
    }
};

}

class tst_shared_prompts : public QObject {
    Q_OBJECT
private slots:
    // Traced by row: with depth 1 the root stays and source management is pushed; with depth 2
    // "screen 2" is dropped and source management follows "screen 1"; with depth 3 only "screen 3"
    // gives way.
    void noSourceReminderLeadsToSourceManagement_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("from the root") << 1 << QStringList { "screen 1", "VZYuanVC" };
        QTest::newRow("stack of two") << 2 << QStringList { "screen 1", "VZYuanVC" };
        QTest::newRow("stack of three") << 3 << QStringList { "screen 1", "screen 2", "VZYuanVC" };
    }

    // Back from source management skips the screen that raised the reminder once there is one
    // below it that is not the root.
    void noSourceReminderLeadsToSourceManagement()
    {
        QFETCH(int, depth);
        QFETCH(QStringList, after);
        Screen screen(depth);
        VZPrompts::configRemind();
        KSAlertController* alert = nullptr;
        // The reminder shows only after the event loop has run, so the test polls; the double
        // parentheses keep the assignment as the condition.
        QTRY_VERIFY((alert = screen.alert()));
        QCOMPARE(alert->title(), QStringLiteral("提示"));
        QCOMPARE(alert->message(),
            QStringLiteral("\n您还没有制作或导入源无法正常使用，\n\n请到『源管理』查看如何制作或导入！"));
        QCOMPARE(alert->actionTitles(), (QStringList { "去查看", "取消" }));
        // triggerAction returns false when no action carries that title, so a renamed button fails
        // here rather than in the stack check.
        QVERIFY(alert->triggerAction("去查看"));
        QCOMPARE(screen.stack(), after);
    }

    // The flag still says "none" from the last read while a source has been installed since (an
    // import marks the sources for reading again): the read decides, not the stale flag.
    void noReminderOnceSourcesAreInstalled()
    {
        Screen screen;
        KSUserDefaults& defaults = KSUserDefaults::standard();
        // The import flag says none and the list flag marks the cached sources as stale, so the
        // reminder has to decide by reading the folders.
        defaults.setInteger(VZDefault_ImportFileSuccess, 0);
        defaults.setInteger(VZDefault_GetVzConfigArr, 0);
        const QString folder = KSFolders::documentsPath() + QLatin1Char('/') + VZUserImportJsonFolder;
        QVERIFY(QDir().mkpath(folder));
        // writeNamed returns an empty path when it cannot write, which would leave nothing to
        // find.
        QVERIFY(!VZSourceFile::writeNamed(*fixture::sampleSource(7001, QStringLiteral("新源")), folder)
                     .isEmpty());
        VZPrompts::configRemind();
        // The read has ended and posted what it decided; the event loop delivers it.
        QTRY_VERIFY(VZCommon::sourcesAreRead());
        // Waiting for the global pool and then processing events lets anything queued back to this
        // thread arrive before the alert is looked for.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QVERIFY(!screen.alert());
        // The read that found source 7001 raised the import flag to 1.
        QCOMPARE(defaults.integerForKey(VZDefault_ImportFileSuccess), 1);
    }

    void reimportAfterThreeDays_data()
    {
        QTest::addColumn<qint64>("age");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("imports");
        // 259200 is three days of 86400 seconds, so 259199 is one second short. The null address
        // leaves the setting unset, and an address of only whitespace counts as none.
        QTest::newRow("one second short") << qint64(259199) << "https://host.invalid/set" << false;
        QTest::newRow("three days") << qint64(259200) << "https://host.invalid/set" << true;
        QTest::newRow("no address") << qint64(999999) << QString() << false;
        QTest::newRow("blank address") << qint64(999999) << " \n\t" << false;
    }

    void reimportAfterThreeDays()
    {
        QFETCH(qint64, age);
        QFETCH(QString, address);
        QFETCH(bool, imports);
        Screen screen;
        // A null address leaves the key absent, which differs from the blank row that stores
        // whitespace.
        if (!address.isNull())
            KSUserDefaults::standard().setString(VZDefault_DownImportUrl, address);
        // The check reads the clock itself: repeat when a second boundary fell in between.
        qint64 before = 0;
        do {
            screen.imports.clear();
            before = QDateTime::currentSecsSinceEpoch();
            // Storing the time as now minus age makes the check see exactly age seconds, unless
            // the clock passes a second boundary; then 259199 would be seen as 259200 and the loop
            // retries.
            KSUserDefaults::standard().setInteger(VZDefault_SaveImportSuccTime, before - age);
            VZPrompts::checkImportTimeIsUpdate();
        } while (before != QDateTime::currentSecsSinceEpoch());
        QCOMPARE(screen.imports.size(), imports ? 1 : 0);
        if (imports)
            QCOMPARE(screen.imports.first(), qMakePair(address, false));
    }

    void newVersionOffer_data()
    {
        QTest::addColumn<QString>("running");
        QTest::addColumn<qint64>("remote");
        QTest::addColumn<bool>("offered");
        // The running version "2.0.1" is matched against the remote value 201; only the larger 202
        // is offered, and 0 stands for no configuration received yet.
        QTest::newRow("same version") << "2.0.1" << qint64(201) << false;
        QTest::newRow("newer version") << "2.0.1" << qint64(202) << true;
        QTest::newRow("before the configuration arrived") << "2.0.1" << qint64(0) << false;
    }

    void newVersionOffer()
    {
        QFETCH(QString, running);
        QFETCH(qint64, remote);
        QFETCH(bool, offered);
        Screen screen;
        QCoreApplication::setApplicationVersion(running);
        // UpadteVer lives on the shared network object, so it is set to 0 again at the end of the
        // test for the tests that follow.
        VZNetWork::VZ_Class_DefaultNetWork()->UpadteVer = remote;
        VZPrompts::updateApp();
        QCOMPARE(bool(screen.alert()), offered);
        if (offered) {
            QCOMPARE(screen.alert()->title(), QStringLiteral("发现新版本"));
            QCOMPARE(screen.alert()->actionTitles(), (QStringList { "取消", "去更新" }));
        }
        VZNetWork::VZ_Class_DefaultNetWork()->UpadteVer = 0;
    }

    void updateOpensTheStorePage_data()
    {
        QTest::addColumn<QString>("pageAddress");
        QTest::addColumn<QString>("remoteId");
        QTest::addColumn<QString>("opened");
        // %1 in the page address takes the store identifier: the remote one when it is usable, and
        // the stored "111" when the remote one is "null", "(null)" or null.
        const QString store = "https://store.example/app/%1";
        QTest::newRow("remote identifier") << store << "777"
                                           << "https://store.example/app/777";
        QTest::newRow("\"null\" falls back") << store << "null"
                                             << "https://store.example/app/111";
        QTest::newRow("\"(null)\" falls back") << store << "(null)"
                                               << "https://store.example/app/111";
        QTest::newRow("none falls back") << store << QString() << "https://store.example/app/111";
        // No store is built in: without an address nothing opens.
        QTest::newRow("no address set") << QString() << "777" << QString();
    }

    void updateOpensTheStorePage()
    {
        QFETCH(QString, pageAddress);
        QFETCH(QString, remoteId);
        QFETCH(QString, opened);
        Screen screen;
        KSUserDefaults::standard().setString(QStringLiteral("KestrelleStoreId"), "111");
        KSUserDefaults::standard().setString(QStringLiteral("KestrelleStorePageUrl"), pageAddress);
        QCoreApplication::setApplicationVersion("1.0.0");
        VZNetWork* engine = VZNetWork::VZ_Class_DefaultNetWork();
        // 101 is above the running "1.0.0", so the update prompt appears in every row.
        engine->UpadteVer = 101;
        engine->aId = remoteId;
        VZPrompts::updateApp();
        QVERIFY(screen.alert());
        QVERIFY(screen.alert()->triggerAction("去更新"));
        // An empty expected address means the action opened nothing at all.
        QCOMPARE(screen.opened, opened.isEmpty() ? QList<QUrl>() : QList<QUrl> { QUrl(opened) });
        engine->UpadteVer = 0;
        engine->aId.clear();
    }

    // Marked as shown before it appears, so leaving it with "用用再说" still counts.
    void ratingRequestIsMarkedBeforeItShows()
    {
        Screen screen;
        KSUserDefaults::standard().setString(QStringLiteral("KestrelleStoreId"), "111");
        KSUserDefaults::standard().setString(
            QStringLiteral("KestrelleStoreReviewUrl"), "https://store.example/app/%1?review");
        VZPrompts::VZ_Class_SetComments();
        // The flag is already stored when the call returns, before any alert exists.
        QVERIFY(KSUserDefaults::standard().boolForKey(VZ_Commonts_Alert));
        QVERIFY(!screen.alert());
        // The request appears later, from the event loop, so the test polls for it.
        QTRY_VERIFY(screen.alert());
        QCOMPARE(screen.alert()->actionTitles(), (QStringList { "我要吐槽", "用用再说" }));
        QVERIFY(screen.alert()->triggerAction("用用再说"));
        QVERIFY(screen.opened.isEmpty());

        // A second call still shows the request even though the flag is set.
        VZPrompts::VZ_Class_SetComments();
        QTRY_VERIFY(screen.alert());
        QVERIFY(screen.alert()->triggerAction("我要吐槽"));
        // The review address has its %1 replaced by the stored store identifier.
        QCOMPARE(screen.opened, QList<QUrl> { QUrl("https://store.example/app/111?review") });

        // Without a review address the action opens nothing.
        screen.opened.clear();
        KSUserDefaults::standard().removeObjectForKey(QStringLiteral("KestrelleStoreReviewUrl"));
        VZPrompts::VZ_Class_SetComments();
        QTRY_VERIFY(screen.alert());
        QVERIFY(screen.alert()->triggerAction("我要吐槽"));
        QVERIFY(screen.opened.isEmpty());
    }
};

// The full application main is needed because these tests create windows and alerts.
QTEST_MAIN(tst_shared_prompts)
#include "tst_shared_prompts.moc"
