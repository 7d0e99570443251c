#include "FixtureServer.h"
#include "TestHome.h"
#include "TestScreens.h"
#include "ui/KSDevice.h"
#include "ui/KSNavigationController.h"
#include "ui/KSWindow.h"
#include "unlinked/web/VZWKVCGif.h"
#include "web/KSWebView.h"

#include <QElapsedTimer>
#include <QTest>
#include <QWebEnginePage>

#include <memory>

namespace {

struct Shown {
    std::unique_ptr<KSWindow> window;
    KSNavigationController* nav = nullptr;
    QPointer<VZWKVCGif> page;
};

// The page pushed above a root screen with the address set first, as an opener would.
Shown open(const QString& address, int timeoutMs = 10000)
{
    Shown s;
    s.window = std::make_unique<KSWindow>();
    s.nav = new KSNavigationController(new KSViewController);
    s.window->setRootViewController(s.nav);
    s.window->makeKeyAndVisible();
    auto* page = new VZWKVCGif;
    page->setUrlStr(address);
    page->timeoutMs = timeoutMs;
    s.nav->pushViewController(page, false);
    s.page = page;
    return s;
}

QString bodyText(QWebEnginePage* page)
{
    QString text = QStringLiteral("no answer");
    bool done = false;
    page->runJavaScript(
        QStringLiteral("document.body ? document.body.innerText : ''"), [&](const QVariant& v) {
            text = v.toString();
            done = true;
        });
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        qWarning("no page text within 10 s");
    return text;
}

}

class tst_bare_web_page : public QObject {
    Q_OBJECT
    TestHome m_home;
    fixture::Server m_server;

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.isListening());
        m_server.addEchoRoute("/echo");
        m_server.addRoute("/plain",
            fixture::Response {
                200, "text/html; charset=utf-8", "<html><body><p>plain page</p></body></html>", {}, 0 });
        m_server.addRoute("/slow",
            fixture::Response {
                200, "text/html; charset=utf-8", "<html><body><p>too late</p></body></html>", {}, 2500 });
    }
    void init()
    {
        KSDevice::setKind(KSDevice::Kind::Phone);
        // A page of an earlier case may still fetch its leftovers (an icon) while it goes: the
        // requests counted here start once the server has been quiet for a moment.
        QElapsedTimer settling;
        settling.start();
        qsizetype before = -1;
        while (m_server.requests().size() != before && settling.elapsed() < 5000) {
            before = m_server.requests().size();
            QTest::qWait(300);
        }
        m_server.clearRequests();
    }

    // An address that is a URL as written is kept byte for byte; any other is query-escaped.
    void requestUrl_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("as written") << "http://h.test/a/b?x=1&y=2#top"
                                    << QByteArray("http://h.test/a/b?x=1&y=2#top");
        QTest::newRow("escapes kept, not doubled")
            << "http://h.test/%E6%B5%B7?q=%20" << QByteArray("http://h.test/%E6%B5%B7?q=%20");
        QTest::newRow("blank") << "http://h.test/a b" << QByteArray("http://h.test/a%20b");
        QTest::newRow("chinese") << QStringLiteral("http://h.test/搜?q=海贼")
                                 << QByteArray("http://h.test/%E6%90%9C?q=%E6%B5%B7%E8%B4%BC");
        QTest::newRow("lone percent") << "http://h.test/50%off" << QByteArray("http://h.test/50%25off");
        // Not allowed in a query, so escaped together with the rest once anything needs escaping.
        QTest::newRow("hash with a blank") << "http://h.test/a b#c" << QByteArray("http://h.test/a%20b%23c");
        QTest::newRow("empty") << "" << QByteArray();
    }
    void requestUrl()
    {
        QFETCH(QString, address);
        QFETCH(QByteArray, encoded);
        QCOMPARE(VZWKVCGif::requestUrl(address).toEncoded(), encoded);
    }

    // The site receives the escaped address of a blank and Chinese query.
    void loadsEscapedAddress()
    {
        Shown s = open(m_server.url(QStringLiteral("/echo?q=海 贼")));
        QVERIFY(!s.nav->isInteractivePopGestureEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!m_server.requests().isEmpty(), 15000);
        QCOMPARE(m_server.requests().first().target, QByteArray("/echo?q=%E6%B5%B7%20%E8%B4%BC"));
        // Under the bar, the rest of the screen.
        QCOMPARE(s.page->webView()->geometry(), QRect(0, 88, 390, 844 - 88));
        s.nav->popViewController(false);
        QVERIFY(s.nav->isInteractivePopGestureEnabled());
    }

    void showsPage_data()
    {
        QTest::addColumn<bool>("tablet");
        QTest::newRow("phone") << false;
        QTest::newRow("tablet") << true;
    }
    void showsPage()
    {
        QFETCH(bool, tablet);
        KSDevice::setKind(tablet ? KSDevice::Kind::Tablet : KSDevice::Kind::Phone);
        Shown s = open(m_server.url(QStringLiteral("/plain")));
        QTRY_COMPARE_WITH_TIMEOUT(bodyText(s.page->webView()->page()), QStringLiteral("plain page"), 15000);
        const int bar = tablet ? 64 : 88;
        QCOMPARE(s.page->webView()->geometry().top(), bar);
        QCOMPARE(s.page->webView()->geometry().bottom() + 1, tablet ? 1180 : 844);
        grabScreen(s.window.get(), QStringLiteral("unlinked-web-") + (tablet ? "tablet" : "phone"));
    }

    void noAddressLoadsNothing()
    {
        Shown s = open(QString());
        QTest::qWait(300);
        QVERIFY(s.page->webView()->url().isEmpty());
        QVERIFY(m_server.requests().isEmpty());
    }

    // A page slower than the time-out is given up: nothing arrives and nothing is said.
    void slowPageStaysBlank()
    {
        Shown s = open(m_server.url(QStringLiteral("/slow")), 300);
        QTRY_VERIFY_WITH_TIMEOUT(!m_server.requests().isEmpty(), 15000);
        QTest::qWait(3500);
        QVERIFY(!bodyText(s.page->webView()->page()).contains(QStringLiteral("too late")));
    }
};

QTEST_MAIN(tst_bare_web_page)
#include "tst_bare_web_page.moc"
