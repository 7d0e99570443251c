/*
 * Checks how VZNetWork loads its remote configuration: the address comes from user defaults, and
 * the page carries an enciphered JSON object inside a textarea. The decoded searchName, appVer and
 * aId replace the engine's searchArr, UpadteVer and aId, and a newer version raises an alert. Each
 * test gets a fresh home directory, defaults and window from init, which also seeds the engine
 * with earlier values so that resets are visible. fetch waits until the engine has consumed the
 * server's answer before any check runs.
 */
#include "FixtureServer.h"
#include "TestHome.h"
#include "app/KSDispatch.h"
#include "data/VZCommon.h"
#include "data/VZSourceFile.h"
#include "engine/VZHTTPSession.h"
#include "engine/VZNetWork.h"
#include "screenbase/VZPrompts.h"
#include "shell/VZAppServices.h"
#include "store/KSUserDefaults.h"
#include "ui/KSAlertController.h"
#include "ui/KSNavigationController.h"
#include "ui/KSWindow.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

namespace {

QByteArray page(const QByteArray& blob)
{
    // Wraps the blob in the markup the engine reads from, a textarea with id blob_raw inside a div
    // of class blob, with a line feed on each side of the blob.
    return "<html><body><div class=\"blob\"><textarea id=\"blob_raw\">\n" + blob
        + "\n</textarea></div></body></html>";
}

// Enciphers with the engine's own password unless another is given, which the wrong-password row
// uses.
QByteArray enciphered(const QJsonObject& config, const QString& password = VZNetWork::remoteConfigPassword())
{
    return VZSourceFile::encodeObject(config, password);
}

}

class tst_remote_configuration : public QObject {
    Q_OBJECT

    fixture::Server server;
    std::unique_ptr<TestHome> home;
    std::unique_ptr<KSWindow> window;
    // Points at the process-wide default engine, so its fields carry over between tests; init
    // resets the ones the tests read.
    VZNetWork* engine = VZNetWork::VZ_Class_DefaultNetWork();

    void fetch(bool expectAnswer = true)
    {
        // Counting from the current size lets fetch run without clearing the server's request log.
        const int before = server.requests().size();
        engine->VZ_Class_GetLocalConfig();
        // With expectAnswer false no request is awaited, but the echo round trip below still runs,
        // giving any request the engine did send time to reach the log.
        if (expectAnswer)
            QTRY_COMPARE(server.requests().size(), before + 1);
        // A request sent once the server has answered comes back after that answer was taken.
        server.addEchoRoute();
        bool back = false;
        engine->vzsessionManger()->GET(
            QUrl(server.url("/echo")), {}, {}, [&](const QByteArray&) { back = true; },
            [&](const VZNetErrorPtr&) { back = true; });
        QTRY_VERIFY(back);
    }

    // Waits past the time the update check would show its offer.
    void pastUpdateCheck()
    {
        bool past = false;
        // Twice updateCheckDelay, 0.1 with the 0.05 that init sets; QTRY_VERIFY keeps the event
        // loop running, so the update check's own timer can fire meanwhile.
        KSDispatch::mainAfter(2 * engine->updateCheckDelay, nullptr, [&] { past = true; });
        QTRY_VERIFY(past);
    }

    bool configAsked() const
    {
        // True as soon as any recorded request, from this test or from earlier ones unless the log
        // was cleared, has the path /config.
        for (const auto& r : server.requests())
            if (r.path == "/config")
                return true;
        return false;
    }

    KSAlertController* alert() const
    {
        // Null whenever the top view controller is something other than an alert.
        return qobject_cast<KSAlertController*>(VZPrompts::currentTopViewController());
    }

private slots:
    // The application turns the engine's reports into its prompts.
    void initTestCase() { VZAppServices::showEngineReports(engine); }

    void init()
    {
        home = std::make_unique<TestHome>();
        KSUserDefaults::resetStandard();
        // Points the engine at this server's /config route; nothingIsFetchedWithoutAnAddress
        // removes this key again.
        KSUserDefaults::standard().setString(VZNetWork::RemoteConfigUrlKey, server.url("/config"));
        window = std::make_unique<KSWindow>();
        window->makeKeyWindow();
        window->setRootViewController(new KSNavigationController(new KSViewController));
        // Shortens the update check's wait so that pastUpdateCheck stays quick.
        engine->updateCheckDelay = 0.05;
        // Earlier values that each test can watch being replaced, reset or kept.
        engine->searchArr = QStringList { "earlier" };
        engine->UpadteVer = 1;
        engine->aId = "earlier";
        // The application version that the configured appVer is weighed against; with appVer 106
        // an offer is expected, with unreadable or failed answers none.
        QCoreApplication::setApplicationVersion("1.0.5");
    }

    void cleanup()
    {
        window.reset();
        KSUserDefaults::resetStandard();
        home.reset();
    }

    // The version may come as a number or as a text of digits; a newer one is offered.
    void readsTheConfigurationAndOffersTheUpdate()
    {
        // appVer is given as the text "106" here; the test expects UpadteVer to hold the integer
        // 106.
        const QJsonObject config { { "searchName", QJsonArray { "海贼", "火影" } }, { "appVer", "106" },
            { "aId", "4242" } };
        server.addRoute(
            "/config", fixture::Response { 200, "text/html; charset=utf-8", page(enciphered(config)), {} });
        fetch();
        QTRY_COMPARE(engine->searchArr, (QStringList { "海贼", "火影" }));
        QCOMPARE(engine->UpadteVer, 106);
        QCOMPARE(engine->aId, QStringLiteral("4242"));
        QTRY_VERIFY(alert());
        QCOMPARE(alert()->title(), QStringLiteral("发现新版本"));

        fixture::Request request;
        for (const auto& r : server.requests())
            if (r.path == "/config")
                request = r;
        // The config request must carry the engine's fixed headers; the names are checked exactly
        // as the engine spells them.
        QCOMPARE(request.header("Accept-Lanuage"), QByteArray("zh-CN,zh-Hans;q=0.9"));
        QVERIFY(request.header("User-agent").contains("Safari/605.1.15"));
    }

    // Unreadable contents still reset the values; no newer version is found.
    void unreadableConfigurationClearsTheValues_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no text area") << QByteArray("<html><body><p>moved</p></body></html>");
        // A blob enciphered with another password; even its appVer of 999 must not lead to an
        // offer.
        QTest::newRow("wrong password")
            << page(enciphered(QJsonObject { { "appVer", 999 } }, "another_password_xx"));
        QTest::newRow("not JSON") << page(
            VZSourceFile::encipher("{not json", VZNetWork::remoteConfigPassword()));
    }

    void unreadableConfigurationClearsTheValues()
    {
        QFETCH(QByteArray, body);
        server.addRoute("/config", fixture::Response { 200, "text/html; charset=utf-8", body, {} });
        fetch();
        QTRY_VERIFY(engine->searchArr.isEmpty());
        QCOMPARE(engine->UpadteVer, 0);
        QVERIFY(engine->aId.isNull());
        pastUpdateCheck();
        QVERIFY(!alert());
    }

    void failedRequestChangesNothing()
    {
        // A 500 status with a readable body: the body is ignored, so the earlier values stay and
        // no offer appears.
        server.addRoute(
            "/config", fixture::Response { 500, "text/html", page(enciphered({ { "appVer", 999 } })), {} });
        fetch();
        QCOMPARE(engine->searchArr, QStringList { "earlier" });
        QCOMPARE(engine->UpadteVer, 1);
        pastUpdateCheck();
        QVERIFY(!alert());
    }

    void nothingIsFetchedWithoutAnAddress()
    {
        KSUserDefaults::standard().removeObjectForKey(VZNetWork::RemoteConfigUrlKey);
        server.clearRequests();
        // Nothing is awaited from the server; only the echo round trip inside fetch shows that the
        // engine has had its chance to act.
        fetch(false);
        QVERIFY(!configAsked());
        QCOMPARE(engine->UpadteVer, 1);
    }
};

QTEST_MAIN(tst_remote_configuration)
#include "tst_remote_configuration.moc"
