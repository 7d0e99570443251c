#include "../readers/video/TubeSite.h"
#include "AppDriver.h"
#include "PrivateSound.h"
#include "SourceFixtures.h"
#include "TestHome.h"
#include "TickClip.h"
#include "WalkSource.h"
#include "media/KSVideoPlayerView.h"
#include "readers/video/VZPlayVideoHeadView.h"
#include "readers/video/VZPlayVideoVC.h"

#include <QJsonArray>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QStyleOptionSlider>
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

// Where on the slider a click lands on value, as QSlider reads a click on its track.
QPoint trackPoint(const QSlider& slider, int value)
{
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = slider.orientation();
    option.minimum = slider.minimum();
    option.maximum = slider.maximum();
    option.sliderPosition = slider.sliderPosition();
    option.sliderValue = slider.value();
    const QRect groove
        = slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, &slider);
    const QRect handle
        = slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider);
    const int span = groove.width() - handle.width();
    return { groove.x() + handle.width() / 2
            + QStyle::sliderPositionFromValue(slider.minimum(), slider.maximum(), value, span),
        slider.height() / 2 };
}

// Picture and clock move from `from` at once and keep with the sound.
void checkMovesFrom(const TickLog& log, double from)
{
    QVERIFY(AppDriver::waitFor([&] { return log.firstAt(int(from) + 3) != nullptr; }, 60000));
    const QString disagreement = log.disagreement(from);
    QVERIFY2(disagreement.isEmpty(), qPrintable(disagreement));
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
        // Titles whose one episode is an HLS stream with sound, inside its segments or of its own,
        // in fragmented MP4 (and so with an advertisement cut out, its times jumping at the cut),
        // and the same as MP4.
        const struct {
            const char* list;
            const char* title;
            const char* playlist;
            qint64 id;
            const char* source;
        } streams[] = { { "/ticks/list/", "节拍片", "/video/ticks.m3u8", 7413, "节拍站" },
            { "/tsplit/list/", "分声片", "/video/tsplit.m3u8", 7414, "分声站" },
            { "/tmp4/list/", "原片", "/video/ticks.mp4", 7415, "原片站" },
            { "/tfmp4/list/", "碎片片", "/video/tfmp4.m3u8", 7416, "碎片站" },
            { "/fjump/list/", "插播片", "/video/fjump.m3u8", 7417, "插播站" } };
        for (const auto& stream : streams) {
            const QByteArray list(stream.list);
            m_site.addRoute(list + "1.html",
                listPage(QString::fromUtf8(stream.title),
                    QStringLiteral("第1集$") + m_site.url(QString::fromLatin1(stream.playlist))));
            m_site.addRoute(list + "2.html", walk::htmlPage(QString()));
            const QString name = QString::fromUtf8(stream.source);
            fixture::writeSourceFile(folder, name + QStringLiteral(".json"),
                listedSource(m_site, QStringLiteral("split"), stream.id, name,
                    QString::fromLatin1(list) + QStringLiteral("@.html"), QStringLiteral("@")));
        }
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

    // With sound, an episode sought with a click on the player's track shows the chosen second at
    // once, picture and clock, and keeps with the sound; left and opened again, it goes on from the
    // stored place, and left once more it stores the place it played to. HLS as MP4 does.
    void seeksAndResumesWithSound_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("title");
        QTest::newRow("hls, sound in segments") << QStringLiteral("节拍站") << QStringLiteral("节拍片");
        QTest::newRow("hls, own sound") << QStringLiteral("分声站") << QStringLiteral("分声片");
        QTest::newRow("mp4") << QStringLiteral("原片站") << QStringLiteral("原片");
        QTest::newRow("hls, fragmented mp4") << QStringLiteral("碎片站") << QStringLiteral("碎片片");
        QTest::newRow("hls, fragmented mp4, advertisement cut out")
            << QStringLiteral("插播站") << QStringLiteral("插播片");
    }
    void seeksAndResumesWithSound()
    {
        QFETCH(QString, source);
        QFETCH(QString, title);
        const QString episode = QStringLiteral("第1集");
        QVERIFY(showSource(source));
        QVERIFY(m_app->tapText(title));
        auto* page = m_app->waitForScreen<VZPlayVideoVC>();
        QVERIFY(page);
        QVERIFY(m_app->tapText(episode));
        QVERIFY(AppDriver::waitFor(
            [&] { return page->player() && qAbs(page->player()->duration() - 30.0) < 0.3; }, 60000));
        KSVideoPlayerView* player = page->player();
        QVERIFY(AppDriver::waitFor(
            [&] {
                return player->playState() == KSVideoPlayerView::PlayState::Playing
                    && !player->currentFrame().isNull();
            },
            60000));
        QVERIFY(AppDriver::waitFor([&] { return player->hasAudioOutput(); }, 10000));

        auto* slider = player->findChild<QSlider*>();
        QVERIFY(slider);
        for (const int target : { 13, 21 }) {
            // A first tap on the picture brings the controls back when they have gone.
            if (!player->controlsVisible())
                m_app->tap(player);
            QVERIFY(AppDriver::waitFor([&] { return player->controlsVisible() && slider->isVisible(); }));
            auto log = std::make_unique<TickLog>(*player);
            // The middle of the second: the second chosen is plain at any width of the track.
            m_app->tap(slider, trackPoint(*slider, target * 1000 + 500));
            const double chosen = slider->value() / 1000.0;
            QVERIFY2(qFloor(chosen) == target, qPrintable(QString::number(chosen)));
            checkMovesFrom(*log, chosen);
            if (QTest::currentTestFailed())
                return;
        }

        // Left and opened again: the episode plays on a little before where it was left. Left
        // once more, it stores the place it played to from there, not its length.
        for (int round = 1; round <= 2; ++round) {
            const double left = page->player()->currentTime();
            QVERIFY2(left < page->player()->duration() - 1,
                qPrintable(QStringLiteral("at %1 of %2").arg(left).arg(page->player()->duration())));
            m_app->tap(page->backButton());
            QVERIFY(AppDriver::waitFor([&] { return !qobject_cast<VZPlayVideoVC*>(m_app->topScreen()); }));
            QVERIFY(m_app->tapText(title));
            page = m_app->waitForScreen<VZPlayVideoVC>();
            QVERIFY(page);
            QVERIFY(m_app->tapText(episode));
            QVERIFY(AppDriver::waitFor([&] { return page->player() && page->hasPlayed(); }, 30000));
            auto log = std::make_unique<TickLog>(*page->player());
            const double start = page->playedStart();
            // The page starts three seconds before the whole second it stored.
            QVERIFY2(start >= int(left) - 3 && start <= left - 2,
                qPrintable(
                    QStringLiteral("round %1: left at %2, starts at %3").arg(round).arg(left).arg(start)));
            checkMovesFrom(*log, start);
            if (QTest::currentTestFailed())
                return;
        }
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
