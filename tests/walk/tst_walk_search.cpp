/*
 * Drives the running application through the categories tab's search page against three sources.
 * One source's search answers HTTP 403, one points at a local port with nothing listening, and one
 * gets a results list with no items. initTestCase serves the routes, hands the sources over and
 * opens the search entry. Each data row then picks a scope by its name, searches, waits for the
 * progress label to reach 100%, and checks two things: exactly one of the three empty-state texts
 * is found and drawn, and the expected failure warnings were logged.
 */
#include "AppDriver.h"
#include "FixtureServer.h"
#include "SourceCollection.h"
#include "TestHome.h"
#include "WalkSource.h"
#include "browse/search/VZChooseSearchVC.h"
#include "browse/search/VZSearchVC.h"
#include "records/VZColumn.h"
#include "screenbase/VZSearchPageVC.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

// A person searching from the categories tab where the sites refuse, cannot be reached, or simply
// find nothing: the search page says which, and a failure reaches the log.
namespace {

// The three empty-state texts a search can end with; each row expects one of them, and the other
// two must be absent from the screen.
const QString kRefused = QStringLiteral("网站拒绝了访问（HTTP 403）");
const QString kNoNetwork = QStringLiteral("网络连接失败");
const QString kNothing = QStringLiteral("没有找到相关结果");

// A comic (kind 0) or novel (kind 2) source whose search asks searchUrl.
VZConfigPtr searchingSource(
    qint64 id, const QString& name, qint64 kind, const QString& base, const QString& searchUrl)
{
    // Only the search column of the sample source is rewritten: page 1, an HTML answer fetched by
    // GET, one result per li of the results list, with the name taken from the link text and the
    // URL from its href.
    auto source = fixture::sampleSource(id, name, base);
    source->vzconfigType = kind;
    VZColumn& search = *source->vzsearch_Column;
    search.vzsearch_Url = searchUrl;
    search.vzpageNum = 1;
    search.vzresponHtml_Yes = true;
    search.vzresponGet_Yes = true;
    search.vzdetailPreUrl = base + QStringLiteral("@");
    search.vzparser->vzlist_Str = QStringLiteral("//ul[@class='results']/li");
    search.vzparser->vzname_Str = QStringLiteral(".//a");
    search.vzparser->vzcomic_Url = QStringLiteral(".//a/@href");
    return source;
}

}

class tst_walk_search : public QObject {
    Q_OBJECT
    TestHome m_home;
    fixture::Server m_site;
    // Stays 0 until initTestCase binds and releases a probe listener; the closed-port source and
    // its expected log pattern are built from it.
    quint16 m_closedPort = 0;
    QTemporaryDir m_files;
    std::unique_ptr<AppDriver> m_app;

private slots:
    void initTestCase()
    {
        QVERIFY(m_site.isListening());
        // A port that was free a moment ago and has nobody listening now: the connection is refused.
        {
            // The probe lives only inside this block, so its listener is closed when the block
            // ends and the port it was given has no listener afterwards.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            m_closedPort = probe.serverPort();
        }
        fixture::Response refused = walk::htmlPage(QStringLiteral("forbidden"));
        refused.status = 403;
        m_site.addRoute("/refuse/search", refused);
        // The list XPath matches no li here, so this site answers successfully with nothing rather
        // than failing.
        m_site.addRoute("/empty/search", walk::htmlPage(QStringLiteral("<ul class=\"results\"></ul>")));

        m_app = std::make_unique<AppDriver>();
        QVERIFY(m_app->launch());
        const QString base = m_site.baseUrl();
        const QList<VZConfigPtr> sources = {
            searchingSource(
                7401, QStringLiteral("拒绝站"), 0, base, m_site.url(QStringLiteral("/refuse/search?kw=@"))),
            searchingSource(7402, QStringLiteral("断开站"), 0, base,
                QStringLiteral("http://127.0.0.1:%1/search?kw=@").arg(m_closedPort)),
            searchingSource(
                7403, QStringLiteral("空站"), 2, base, m_site.url(QStringLiteral("/empty/search?kw=@"))),
        };
        for (const VZConfigPtr& source : sources)
            QVERIFY(walk::handOver(*m_app, *source, m_files.path()));

        QVERIFY(m_app->tapTab(QStringLiteral("分类")));
        // The cancel text is waited for up to 2000 ms and tapped only if it shows; if it never
        // shows, the test goes on.
        if (QWidget* cancel = m_app->findText(QStringLiteral("取消"), 2000))
            m_app->tap(cancel);
        QVERIFY(m_app->tapNamed(QStringLiteral("navRightBtn")));
        QVERIFY(m_app->waitForScreen<VZSearchPageVC>());
    }

    void cleanupTestCase() { m_app.reset(); }

    // Each search starts from the search entry, even after a failed one.
    void init()
    {
        if (qobject_cast<VZSearchVC*>(m_app->topScreen()))
            m_app->tapBack();
    }

    void emptySearchSaysWhy_data()
    {
        QTest::addColumn<QString>("scope"); // a source's name or a scope's
        QTest::addColumn<QStringList>("texts"); // the empty state says one of these
        QTest::addColumn<QStringList>("logged");
        // These are regular expressions, so dots and the question mark are escaped. The refused
        // pattern matches any port with \d+, while the closed pattern has the exact port put in by
        // arg; port 54321, for example, gives 127\.0\.0\.1:54321.
        const QString refusedLog
            = QStringLiteral("search failed: status 403 http://127\\.0\\.0\\.1:\\d+/refuse/search\\?kw=.*$");
        const QString closedLog
            = QStringLiteral("search failed: transport \\d+ .* http://127\\.0\\.0\\.1:%1/search\\?kw=.*$")
                  .arg(m_closedPort);
        QTest::newRow("the site refuses")
            << QStringLiteral("拒绝站") << QStringList { kRefused } << QStringList { refusedLog };
        QTest::newRow("the port is closed")
            << QStringLiteral("断开站") << QStringList { kNoNetwork } << QStringList { closedLog };
        QTest::newRow("the site lists nothing")
            << QStringLiteral("空站") << QStringList { kNothing } << QStringList {};
        // This scope searches both failing comic sources and the empty novel source: both failures
        // are logged, yet the page shows the nothing-found text.
        QTest::newRow("one fails, one lists nothing")
            << QStringLiteral("搜全部") << QStringList { kNothing } << QStringList { refusedLog, closedLog };
        // Both comic sources fail: whichever failure came first is told.
        QTest::newRow("every source fails")
            << QStringLiteral("搜漫源") << QStringList { kRefused, kNoNetwork }
            << QStringList { refusedLog, closedLog };
    }

    void emptySearchSaysWhy()
    {
        QFETCH(QString, scope);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, logged);
        // Qt Test fails the function if an ignored message never arrives, so every listed pattern
        // must be logged; a row with an empty list expects no failure warning.
        for (const QString& line : logged)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(line));

        auto* entry = m_app->waitForScreen<VZSearchPageVC>();
        QVERIFY(entry);
        m_app->tap(entry->cancelButton());
        QVERIFY(m_app->waitForScreen<VZChooseSearchVC>());
        QVERIFY(m_app->tapText(scope));
        // Choosing a scope returns to the same entry page object, compared by pointer, and its
        // cancel button then carries the scope's name.
        QVERIFY(m_app->waitForScreen<VZSearchPageVC>() == entry);
        QTRY_COMPARE(entry->cancelTitle(), scope);
        m_app->tap(entry->searchBar());
        // Clearing first keeps text typed in an earlier row from ending up in front of "hai".
        entry->searchBar()->clear();
        QTest::keyClicks(entry->searchBar(), QStringLiteral("hai"));
        QTest::keyClick(entry->searchBar(), Qt::Key_Return);

        auto* results = m_app->waitForScreen<VZSearchVC>();
        QVERIFY(results);
        // The results screen is only judged once its progress label reads 100.00%, with up to 20 s
        // allowed.
        QTRY_COMPARE_WITH_TIMEOUT(results->progressNumLab->text(), QStringLiteral("总进度：100.00%"), 20000);
        QWidget* shown = nullptr;
        QString said;
        QVERIFY(AppDriver::waitFor(
            [&] {
                for (const QString& text : texts) {
                    // A timeout of 0 makes findText a single look inside each poll; the first text
                    // in row order that is found is kept in said.
                    if ((shown = m_app->findText(text, 0))) {
                        said = text;
                        return true;
                    }
                }
                return false;
            },
            20000));
        for (const QString& other : { kRefused, kNoNetwork, kNothing }) {
            if (other != said)
                QVERIFY2(!m_app->findText(other, 0), qPrintable(other));
        }
        // Drawn, not only set: the text's place holds more than the page's white.
        const QRect where = m_app->windowRect(shown);
        QVERIFY(m_app->waitDrawn([&](const QImage& shot) { return distinctColours(shot, where) > 2; }));
        // Only the refused row saves a screenshot, and only once waitStill reports the window has
        // settled.
        if (scope == QStringLiteral("拒绝站") && m_app->waitStill())
            m_app->grab(QStringLiteral("walk_search_refused"));
        QVERIFY(m_app->tapBack());
    }
};

QTEST_MAIN(tst_walk_search)
#include "tst_walk_search.moc"
