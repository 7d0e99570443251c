#include "TestHome.h"
#include "data/VZCommon.h"
#include "engine/VZNetWork.h"
#include "library/VZDownManger.h"
#include "net/KSReachability.h"
#include "notify/KSLocalNotifications.h"
#include "shell/AppDelegate.h"
#include "shell/VZAppServices.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

class tst_app_services : public QObject {
    Q_OBJECT

    TestHome home;

private slots:
    // The shared accessors hand out the instances the services own, and stop doing so once they
    // are gone.
    void accessorsHandOutTheOwnedInstances()
    {
        VZNetWork* engineBefore = VZNetWork::VZ_Class_DefaultNetWork();
        VZDownManger* queueBefore = VZDownManger::VZ_Class_defalutManger();
        VZNetWork* engine = nullptr;
        {
            VZAppServices services;
            QCOMPARE(VZAppServices::instance(), &services);
            engine = VZNetWork::VZ_Class_DefaultNetWork();
            QVERIFY(engine != engineBefore);
            QVERIFY(VZDownManger::VZ_Class_defalutManger() != queueBefore);
            QCOMPARE(VZNetWork::VZ_Class_DefaultNetWork(), engine);
            QVERIFY(VZCommon::DefaultVZCommon());
            QVERIFY(&KSReachability::sharedManager());
            QVERIFY(&KSLocalNotifications::shared());
        }
        QVERIFY(!VZAppServices::instance());
        // Asked again after the teardown, a fresh engine is made rather than the destroyed one.
        QVERIFY(VZNetWork::VZ_Class_DefaultNetWork());
    }

    // Refusing the disclaimer quits through the event loop: the loop ends with status 0 and the
    // services are stopped on the way out, before anything is destroyed.
    void quittingStopsTheServicesThroughTheEventLoop()
    {
        VZAppServices services;
        const AppDelegate::Hooks hooks = AppDelegate::Hooks::platform();
        QTimer::singleShot(0, [&hooks] { hooks.exitProcess(0); });
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(services.isStopped());
    }
};

QTEST_MAIN(tst_app_services)
#include "tst_app_services.moc"
