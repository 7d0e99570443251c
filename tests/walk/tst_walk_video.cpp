#include "../readers/video/TubeSite.h"
#include "AppDriver.h"
#include "PrivateSound.h"
#include "SourceFixtures.h"
#include "TestHome.h"
#include "WalkSource.h"
#include "readers/video/VZPlayVideoHeadView.h"
#include "readers/video/VZPlayVideoVC.h"

#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A copy of a fixture source under another name, listing its titles from its own page.
QJsonObject listedSource(const fixture::Server& site, const QString& fixture, qint64 id, const QString& name,
    const QString& listPath, const QString& detailPrefix)
{
    QJsonObject source = tubesite::sourceJson(site, fixture);
    QJsonObject listing = tubesite::sourceJson(site, QStringLiteral("one"))["vzclass_Column"].toObject();
    QJsonArray pages = listing["vzurl_Arr"].toArray();
    QJsonObject page = pages.first().toObject();
    page["vzurl_Str"] = site.url(listPath);
    pages[0] = page;
    listing["vzurl_Arr"] = pages;
    listing["vzdetailPreUrl"] = detailPrefix;
    source["vzclass_Column"] = listing;
    source["vzconfigId"] = id;
    source["vzconfigName"] = name;
    return source;
}

fixture::Response listPage(const QString& title, const QString& href)
{
    return walk::htmlPage(
        QStringLiteral("<ul class=\"grid\"><li><img src=\"/tube/cover.jpg\"><a class=\"name\" "
                       "href=\"%1\">%2</a></li></ul>")
            .arg(href.toHtmlEscaped(), title));
}

}

// A person's walk to a video page: a video source chosen in the categories tab and one of its
// titles, whose page draws its header and episodes.
class tst_walk_video : public QObject {
    Q_OBJECT
    // First, before anything asks for audio devices: episodes play with sound, as on a desktop.
    PrivateSound m_sound;
    TestHome m_home;
    fixture::Server m_site;
    QTemporaryDir m_files;
    std::unique_ptr<AppDriver> m_app;
    QString m_shownSource;

    bool showSource(const QString& name)
    {
        if (m_shownSource == name)
            return true;
        m_shownSource = name;
        return walk::chooseSource(*m_app, name);
    }

private slots:
    void initTestCase()
    {
        KS_REQUIRE_SOUND(m_sound);
        QVERIFY(m_site.isListening());
        tubesite::addRoutes(m_site);
        // A title whose page the site no longer has, and one whose episode is a file since deleted.
        m_site.addRoute(
            "/gone/list/1.html", listPage(QStringLiteral("失联片"), QStringLiteral("/tube/show/gone.html")));
        m_site.addRoute("/gone/list/2.html", walk::htmlPage(QString()));
        const QString deleted = QUrl::fromLocalFile(m_files.filePath(QStringLiteral("已删.mp4"))).toString();
        m_site.addRoute(
            "/local/list/1.html", listPage(QStringLiteral("已删片"), QStringLiteral("第1集$") + deleted));
        m_site.addRoute("/local/list/2.html", walk::htmlPage(QString()));
        const QString folder = KSFolders::documentsPath() + QLatin1Char('/') + VZUserImportJsonFolder;
        fixture::writeSourceFile(folder, QStringLiteral("断片站.json"),
            listedSource(m_site, QStringLiteral("one"), 7411, QStringLiteral("断片站"),
                QStringLiteral("/gone/list/@.html"), m_site.baseUrl() + QStringLiteral("@")));
        fixture::writeSourceFile(folder, QStringLiteral("本地片站.json"),
            listedSource(m_site, QStringLiteral("split"), 7412, QStringLiteral("本地片站"),
                QStringLiteral("/local/list/@.html"), QStringLiteral("@")));
        tubesite::install(m_site, { QStringLiteral("one") });
        m_app = std::make_unique<AppDriver>();
        QVERIFY(m_app->launch());
    }

    void cleanupTestCase() { m_app.reset(); }

    // A page a failed check left open goes, so that the next row starts from the list.
    void cleanup()
    {
        if (auto* page = qobject_cast<VZPlayVideoVC*>(m_app->topScreen())) {
            m_app->tap(page->backButton());
            AppDriver::waitFor([&] { return !qobject_cast<VZPlayVideoVC*>(m_app->topScreen()); });
        }
    }

    void videoPageDrawsHeaderAndEpisodes()
    {
        QVERIFY(showSource(QStringLiteral("片场一")));
        QVERIFY(m_app->tapText(QStringLiteral("测试片")));
        auto* page = m_app->waitForScreen<VZPlayVideoVC>();
        QVERIFY(page);

        // The episodes, each a drawn name.
        for (const QString& episode : { QStringLiteral("第1集"), QStringLiteral("第2集") }) {
            QWidget* shown = m_app->findText(episode);
            QVERIFY2(shown, qPrintable(episode));
            const QRect where = m_app->windowRect(shown);
            QVERIFY(m_app->waitDrawn([&](const QImage& shot) { return distinctColours(shot, where) > 3; }));
        }
        // The header above them: the introduction's text and the buttons.
        QVERIFY(AppDriver::waitFor([&] { return page->headView() && page->headView()->isVisible(); }));
        QVERIFY(AppDriver::waitFor([&] {
            return page->headView()->introTextView->toPlainText().contains(QStringLiteral("测试片"));
        }));
        const QRect intro = m_app->windowRect(page->headView()->introTextView);
        QVERIFY(m_app->waitDrawn([&](const QImage& shot) { return distinctColours(shot, intro) > 3; }));
        const QRect favourite = m_app->windowRect(page->headView()->collectBtn);
        QVERIFY(m_app->waitDrawn([&](const QImage& shot) { return distinctColours(shot, favourite) > 3; }));
        m_app->grab(QStringLiteral("walk_video_page"));
        m_app->tap(page->backButton());
        QVERIFY(AppDriver::waitFor([&] { return !qobject_cast<VZPlayVideoVC*>(m_app->topScreen()); }));
    }

    // A page that cannot play says why in the player's place, drawn, and a tap on its back button,
    // Escape or Alt+Left leaves it.
    void failedPageSaysWhyAndLetsGo_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("episode"); // tapped first; empty: none
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("way"); // "tap", "escape" or "alt+left"
        const QString gone = QStringLiteral("网站出错了（HTTP 404）\n请稍后重试，或更换其他源");
        const QString deleted = QStringLiteral("视频文件已不存在");
        const QStringList ways
            = { QStringLiteral("tap"), QStringLiteral("escape"), QStringLiteral("alt+left") };
        for (const QString& way : ways) {
            QTest::addRow("page gone, %s", qPrintable(way))
                << QStringLiteral("断片站") << QStringLiteral("失联片") << QString() << gone << way;
        }
        for (const QString& way : ways) {
            QTest::addRow("file deleted, %s", qPrintable(way))
                << QStringLiteral("本地片站") << QStringLiteral("已删片") << QStringLiteral("第1集")
                << deleted << way;
        }
    }

    void failedPageSaysWhyAndLetsGo()
    {
        QFETCH(QString, source);
        QFETCH(QString, title);
        QFETCH(QString, episode);
        QFETCH(QString, message);
        QFETCH(QString, way);
        QVERIFY(showSource(source));
        QVERIFY(m_app->tapText(title));
        auto* page = m_app->waitForScreen<VZPlayVideoVC>();
        QVERIFY(page);
        if (!episode.isEmpty())
            QVERIFY(m_app->tapText(episode));
        QWidget* shown = m_app->findText(message, 20000);
        QVERIFY2(shown, qPrintable(page->failLab()->text()));
        const QRect where = m_app->windowRect(shown);
        QVERIFY(m_app->waitDrawn([&](const QImage& shot) { return distinctColours(shot, where) > 2; }));
        m_app->waitStill();
        if (way == u"tap")
            m_app->tap(page->backButton());
        else if (way == u"escape")
            keyThroughFrame(*m_app, Qt::Key_Escape);
        else
            keyThroughFrame(*m_app, Qt::Key_Left, Qt::AltModifier);
        QVERIFY(AppDriver::waitFor([&] { return !qobject_cast<VZPlayVideoVC*>(m_app->topScreen()); }));
        QVERIFY(m_app->findText(title));
    }
};

QTEST_MAIN(tst_walk_video)
#include "tst_walk_video.moc"
