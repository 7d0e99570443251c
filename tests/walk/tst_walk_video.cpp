#include "../readers/video/TubeSite.h"
#include "AppDriver.h"
#include "TestHome.h"
#include "readers/video/VZPlayVideoHeadView.h"
#include "readers/video/VZPlayVideoVC.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

// A person's walk to a video page: a video source chosen in the categories tab and one of its
// titles, whose page draws its header and episodes.
class tst_walk_video : public QObject {
    Q_OBJECT
    TestHome m_home;
    fixture::Server m_site;
    std::unique_ptr<AppDriver> m_app;

private slots:
    void initTestCase()
    {
        QVERIFY(m_site.isListening());
        tubesite::addRoutes(m_site);
        tubesite::install(m_site, { QStringLiteral("one") });
        m_app = std::make_unique<AppDriver>();
        QVERIFY(m_app->launch());
    }

    void cleanupTestCase() { m_app.reset(); }

    void videoPageDrawsHeaderAndEpisodes()
    {
        QVERIFY(m_app->tapTab(QStringLiteral("分类")));
        if (QWidget* cancel = m_app->findText(QStringLiteral("取消"), 2000))
            m_app->tap(cancel);
        QVERIFY(m_app->tapNamed(QStringLiteral("navLeftBtn")));
        QVERIFY(m_app->tapText(QStringLiteral("片场一")));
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
    }
};

QTEST_MAIN(tst_walk_video)
#include "tst_walk_video.moc"
