/*
 * Drives the running app into a categories tab whose categories fail in different ways: the
 * fixture server answers one with titles, one with 403 and one with an empty page, a bare TCP
 * server drops another's connection unanswered, and a fifth goes to a host reached only through a
 * proxy set for that row. initTestCase installs the source and checks that no failure text shows
 * yet. The data-driven test taps each category and expects its own text and none of the others,
 * plus its warning where one is logged. The last test goes back to the working category.
 */
#include "AppDriver.h"
#include "FixtureServer.h"
#include "SourceCollection.h"
#include "TestHome.h"
#include "WalkSource.h"
#include "records/VZClassItem.h"
#include "records/VZColumn.h"

#include <QNetworkProxy>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

// A person in the categories tab whose category does not load: the site refuses, the connection
// drops, or the page simply lists nothing. Each says so on screen, and a failure reaches the log.
namespace {

// Indexed by the data rows: 0 for 403, 1 for a dropped connection, 2 for an empty list, 3 for an
// unreachable proxy, so the order matters.
const QStringList kTexts = { QStringLiteral("网站拒绝了访问（HTTP 403）"), QStringLiteral("网络连接失败"),
    QStringLiteral("没有找到相关内容"), QStringLiteral("代理服务器连接失败") };

// Every category starts at page 1; the "@" in its URL is where the page number goes, as the logged
// URLs ending in /1.html show.
VZClassItemPtr category(const QString& name, const QString& url)
{
    auto item = std::make_shared<VZClassItem>();
    item->vzname_Str = name;
    item->vzurl_Str = url;
    item->vzpageNum = 1;
    return item;
}

}

class tst_walk_load_failure : public QObject {
    Q_OBJECT
    TestHome m_home;
    fixture::Server m_site;
    // Takes each connection and closes it before answering.
    QTcpServer m_closer;
    QTemporaryDir m_files;
    std::unique_ptr<AppDriver> m_app;

private slots:
    void initTestCase()
    {
        QVERIFY(m_site.isListening());
        // Any free loopback port; it is read back into the "断开" URL and into that row's log
        // pattern.
        QVERIFY(m_closer.listen(QHostAddress::LocalHost));
        connect(&m_closer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_closer.nextPendingConnection()) {
                socket->close();
                socket->deleteLater();
            }
        });
        m_site.addRoute("/fail/books/1.html", [](const fixture::Request&) {
            return walk::htmlPage(
                QStringLiteral("<ul class=\"hot\"><li><a href=\"/fail/book/1/\">能看的书</a></li></ul>"));
        });
        // An ordinary page whose status alone is changed, so only the 403 tells it apart.
        fixture::Response refused = walk::htmlPage(QStringLiteral("forbidden"));
        refused.status = 403;
        m_site.addRoute("/fail/refused/1.html", refused);
        // An empty body: the page loads but lists no title.
        m_site.addRoute("/fail/empty/1.html", walk::htmlPage(QString()));

        m_app = std::make_unique<AppDriver>();
        QVERIFY(m_app->launch());
        auto source = fixture::sampleSource(7301, QStringLiteral("断续站"), m_site.baseUrl());
        source->vzclass_Column->vzurl_Arr = {
            category(QStringLiteral("有书"), m_site.url(QStringLiteral("/fail/books/@.html"))),
            category(QStringLiteral("拒绝"), m_site.url(QStringLiteral("/fail/refused/@.html"))),
            category(QStringLiteral("断开"),
                QStringLiteral("http://127.0.0.1:%1/fail/closed/@.html").arg(m_closer.serverPort())),
            category(QStringLiteral("没有"), m_site.url(QStringLiteral("/fail/empty/@.html"))),
            // A site reached through the proxy: loopback addresses never go through one.
            category(
                QStringLiteral("代理后"), QStringLiteral("http://kestrelle-proxied.invalid/fail/@.html")),
        };
        QVERIFY(walk::handOver(*m_app, *source, m_files.path()));
        QVERIFY(walk::chooseSource(*m_app, QStringLiteral("断续站")));
        QVERIFY(m_app->findText(QStringLiteral("能看的书")));
        // A zero timeout checks the screen as it stands, so a text found later can only come from
        // a tap.
        for (const QString& text : kTexts)
            QVERIFY(!m_app->findText(text, 0));
    }

    void cleanupTestCase() { m_app.reset(); }

    void emptyCategorySaysWhy_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<bool>("proxied"); // through a proxy that takes no connection
        QTest::newRow("refused") << QStringLiteral("拒绝") << kTexts[0]
                                 << QStringLiteral("category page failed: status 403 "
                                                   "http://127\\.0\\.0\\.1:\\d+/fail/refused/1\\.html$")
                                 << false;
        // The closer's port is known here and written into the pattern; the fixture server's port
        // is matched with \d+ instead.
        QTest::newRow("connection closed")
            << QStringLiteral("断开") << kTexts[1]
            << QStringLiteral(
                   "category page failed: transport \\d+ .* http://127\\.0\\.0\\.1:%1/fail/closed/1\\.html$")
                   .arg(m_closer.serverPort())
            << false;
        // No log pattern, because a page that lists nothing is not expected to warn; ignoreMessage
        // is then skipped.
        QTest::newRow("nothing listed") << QStringLiteral("没有") << kTexts[2] << QString() << false;
        QTest::newRow("proxy unreachable")
            << QStringLiteral("代理后") << kTexts[3]
            << QStringLiteral("category page failed: transport \\d+ .* "
                              "http://kestrelle-proxied\\.invalid/fail/1\\.html$")
            << true;
    }

    void emptyCategorySaysWhy()
    {
        QFETCH(QString, category);
        QFETCH(QString, text);
        QFETCH(QString, logged);
        QFETCH(bool, proxied);
        // QTest fails the row if an ignored message never arrives, so this also checks that the
        // failure reaches the log.
        if (!logged.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(logged));
        // The scope guard restores the proxy on every exit, including a failed QVERIFY's early
        // return, so later rows never run through the dead proxy.
        const QNetworkProxy before = QNetworkProxy::applicationProxy();
        const auto restore = qScopeGuard([&] { QNetworkProxy::setApplicationProxy(before); });
        if (proxied) {
            // A port that was just free: nothing listens there.
            QTcpServer gone;
            // Bound and closed at once: the port was free a moment ago and nothing listens on it
            // now, so the proxy refuses every connection.
            QVERIFY(gone.listen(QHostAddress::LocalHost));
            const quint16 port = gone.serverPort();
            gone.close();
            QNetworkProxy::setApplicationProxy(
                QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port));
        }
        QVERIFY(m_app->tapText(category));
        // Waits up to 20000 ms for the empty state to show.
        QWidget* shown = m_app->findText(text, 20000);
        QVERIFY(shown);
        // Only this row's text may show; an empty state left over from an earlier row would fail
        // here.
        for (const QString& other : kTexts) {
            if (other != text)
                QVERIFY2(!m_app->findText(other, 0), qPrintable(other));
        }
        // Drawn, not only set: the text's place holds more than the page's white.
        const QRect where = m_app->windowRect(shown);
        QVERIFY(m_app->waitDrawn([&](const QImage& shot) { return distinctColours(shot, where) > 2; }));
        // The line below says what to do about it.
        if (proxied)
            QVERIFY(m_app->findText(QStringLiteral("请检查代理设置（http_proxy）后重试"), 0));
    }

    // A category with titles again: the grid shows them and no empty state covers it.
    void titlesReplaceTheEmptyState()
    {
        QVERIFY(m_app->tapText(QStringLiteral("有书")));
        QVERIFY(m_app->findText(QStringLiteral("能看的书")));
        // QTRY because the empty state may stay on screen for a while after the titles arrive.
        QTRY_VERIFY(!m_app->findText(kTexts[2], 0));
    }
};

QTEST_MAIN(tst_walk_load_failure)
#include "tst_walk_load_failure.moc"
