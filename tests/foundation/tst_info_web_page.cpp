#include "FixtureServer.h"
#include "screenbase/VZYinSiWebVC.h"
#include "ui/KSDevice.h"
#include "ui/KSNavigationController.h"
#include "ui/KSStatusOverlay.h"
#include "ui/KSWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>

#include <memory>
#include <unistd.h>

namespace {

struct Shown {
    std::unique_ptr<KSWindow> window;
    KSNavigationController* nav = nullptr;
    QPointer<VZYinSiWebVC> page;
};

// The page pushed above a root screen, as the settings and source screens open it.
Shown open(const QString& address)
{
    Shown s;
    s.window = std::make_unique<KSWindow>();
    s.nav = new KSNavigationController(new KSViewController);
    s.window->setRootViewController(s.nav);
    s.window->makeKeyAndVisible();
    auto* page = new VZYinSiWebVC;
    page->urlStr = address;
    page->setHidesBottomBarWhenPushed(true);
    s.nav->pushViewController(page, true);
    s.page = page;
    return s;
}

QVariant run(QWebEnginePage* page, const QString& script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        return QStringLiteral("no answer");
    return result;
}

// A real click in the middle of the element with that id.
void clickElement(KSWebView* view, const QString& id)
{
    const QVariantList box = run(view->page(),
        QStringLiteral("(function(){var r=document.getElementById('%1').getBoundingClientRect();"
                       "return [r.left + r.width / 2, r.top + r.height / 2];})()")
            .arg(id))
                                 .toList();
    QCOMPARE(box.size(), 2);
    const QPoint at(box.at(0).toInt(), box.at(1).toInt());
    QWidget* target = view->focusProxy() ? view->focusProxy() : view;
    QTest::mouseMove(target, at);
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
}

}

class tst_info_web_page : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        KSDevice::setKind(KSDevice::Kind::Phone);
        QGuiApplication::clipboard()->clear();
        KSStatusOverlay::dismiss();
    }

    void showsThePageAndItsTitle_data()
    {
        QTest::addColumn<bool>("tablet");
        QTest::addColumn<QRect>("webFrame");
        QTest::addColumn<QRect>("progressFrame");
        QTest::newRow("notched phone") << false << QRect(0, 88, 390, 756) << QRect(0, 86, 390, 2);
        QTest::newRow("tablet") << true << QRect(0, 64, 820, 1116) << QRect(0, 62, 820, 2);
    }
    void showsThePageAndItsTitle()
    {
        QFETCH(bool, tablet);
        QFETCH(QRect, webFrame);
        QFETCH(QRect, progressFrame);
        KSDevice::setKind(tablet ? KSDevice::Kind::Tablet : KSDevice::Kind::Phone);
        fixture::Server server;
        Shown s = open(server.url("/info/help.html"));
        QVERIFY(s.page->isObserving());
        QCOMPARE(s.page->webView()->geometry(), webFrame);
        QCOMPARE(s.page->mProgressView()->geometry(), progressFrame);
        QTRY_COMPARE_WITH_TIMEOUT(s.page->titleLab()->text(), QString("使用帮助"), 20000);
        QCOMPARE(server.requests().first().path, QByteArray("/info/help.html"));
        // The page's alert was answered at once, so its script ran on.
        QTRY_COMPARE_WITH_TIMEOUT(
            run(s.page->webView()->page(), "document.getElementById('here').textContent").toString(),
            QString("after alert"), 5000);
        // The loading line fills, then fades and empties.
        QTRY_COMPARE_WITH_TIMEOUT(s.page->progressAlpha(), 0.0, 5000);
        QCOMPARE(s.page->progress(), 0.0);
        QVERIFY(!KSStatusOverlay::isVisible());
    }

    void addressIsUsedAsWritten()
    {
        fixture::Server server;
        server.addEchoRoute("/echo");
        Shown s = open(server.url("/echo?q=%E6%BC%AB%20x&b=1"));
        QTRY_VERIFY_WITH_TIMEOUT(!server.requests().isEmpty(), 20000);
        QCOMPARE(server.requests().first().target, QByteArray("/echo?q=%E6%BC%AB%20x&b=1"));
    }

    void tappedLinkIsCopiedNotFollowed_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("copied"); // path on the fixture server, or a full address
        QTest::newRow("same site") << "same"
                                   << "/info/arrived.html?from=help";
        QTest::newRow("other site") << "far"
                                    << "https://example.invalid/sources?q=%E6%BC%AB";
        QTest::newRow("new window") << "blank"
                                    << "/info/arrived.html?from=blank";
    }
    void tappedLinkIsCopiedNotFollowed()
    {
        QFETCH(QString, id);
        QFETCH(QString, copied);
        fixture::Server server;
        Shown s = open(server.url("/info/help.html"));
        QTRY_COMPARE_WITH_TIMEOUT(s.page->titleLab()->text(), QString("使用帮助"), 20000);
        clickElement(s.page->webView(), id);
        const QString expected = copied.startsWith('/') ? server.url(copied) : copied;
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), expected, 5000);
        QCOMPARE(KSStatusOverlay::currentText(), QString("已复制该链接"));
        QVERIFY(KSStatusOverlay::isVisible());
        QTest::qWait(300);
        QCOMPARE(s.page->webView()->url().path(), QString("/info/help.html"));
        QCOMPARE(s.page->titleLab()->text(), QString("使用帮助"));
        for (const auto& r : server.requests())
            QVERIFY(!r.path.contains("arrived"));
        QTRY_VERIFY_WITH_TIMEOUT(!KSStatusOverlay::isVisible(), 3000);
    }

    void scriptMovesAreFollowed()
    {
        fixture::Server server;
        Shown s = open(server.url("/info/moving.html"));
        QTRY_COMPARE_WITH_TIMEOUT(s.page->titleLab()->text(), QString("Arrived"), 20000);
        QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
        QVERIFY(!KSStatusOverlay::isVisible());
    }

    void leavingStopsObservingAndDismissesOverlay()
    {
        fixture::Server server;
        Shown s = open(server.url("/info/help.html"));
        QTRY_COMPARE_WITH_TIMEOUT(s.page->titleLab()->text(), QString("使用帮助"), 20000);
        clickElement(s.page->webView(), "same");
        QTRY_VERIFY_WITH_TIMEOUT(KSStatusOverlay::isVisible(), 5000);
        s.page->backClick();
        QVERIFY(!KSStatusOverlay::isVisible());
        QCOMPARE(s.nav->viewControllers().size(), 1);
        if (s.page) {
            QVERIFY(!s.page->isObserving());
            QCOMPARE(s.page->progressAlpha(), 0.0);
        }
    }

    void failedLoadShowsNoMessage_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("missing page") << 404;
        QTest::newRow("server error") << 500;
    }
    void failedLoadShowsNoMessage()
    {
        QFETCH(int, status);
        fixture::Server server;
        server.addRoute("/broken", fixture::Response { status, "text/html", "", {}, 0 });
        Shown s = open(server.url("/broken"));
        QSignalSpy finished(s.page->webView(), &QWebEngineView::loadFinished);
        QVERIFY(finished.wait(20000));
        QTest::qWait(200);
        QVERIFY(!KSStatusOverlay::isVisible());
        QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
        QCOMPARE(s.nav->topViewController(), s.page.data());
    }

    void backOnRootDoesNothing()
    {
        KSWindow window;
        auto* page = new VZYinSiWebVC;
        page->urlStr = QStringLiteral("about:blank");
        auto* nav = new KSNavigationController(page);
        window.setRootViewController(nav);
        window.makeKeyAndVisible();
        page->backClick();
        QCOMPARE(nav->viewControllers().size(), 1);
    }
};

int main(int argc, char** argv)
{
    // The web engine refuses to start as root with its sandbox on.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    tst_info_web_page test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_info_web_page.moc"
