#include "AppDriver.h"
#include "FixtureServer.h"
#include "SourceCollection.h"
#include "TestHome.h"
#include "WalkSource.h"
#include "ui/KSDevice.h"
#include "ui/KSTabBarController.h"

#include <QAbstractButton>
#include <QTemporaryDir>
#include <QTest>

// A new person opens the categories tab before the first source handed over by "open with" has
// landed (it comes a moment later from the desktop): the tab is open without a source, the
// reminder up, when the import lands. The reminder goes, and the tab takes the source and shows
// its titles without another tab being chosen first.
class tst_walk_source_landing : public QObject {
    Q_OBJECT
    TestHome m_home;
    fixture::Server m_site;
    QTemporaryDir m_files;
    std::unique_ptr<AppDriver> m_app;

private slots:
    void initTestCase()
    {
        QVERIFY(m_site.isListening());
        m_site.addRoute("/landing/list/1.html",
            walk::htmlPage(
                QStringLiteral("<ul class=\"hot\"><li><a href=\"/landing/book/1/\">落地漫画</a></li></ul>")));
        m_site.addRoute("/landing/list/2.html", walk::htmlPage(QString()));
        KSDevice::setKind(KSDevice::Kind::Phone);
        m_app = std::make_unique<AppDriver>();
        QVERIFY(m_app->launch());
    }

    void cleanupTestCase() { m_app.reset(); }

    void importLandingWhileTheTabIsOpen()
    {
        QVERIFY(m_app->tapTab(QStringLiteral("分类")));
        QVERIFY(m_app->findText(QStringLiteral("去查看")));

        const QString name = QStringLiteral("落地站");
        auto source = fixture::sampleSource(7401, name, m_site.baseUrl());
        source->vzclass_Column->vzurl_Arr.first()->vzurl_Str
            = m_site.url(QStringLiteral("/landing/list/@.html"));
        QVERIFY(walk::handOver(*m_app, *source, m_files.path()));

        // The reminder is no longer true: it goes by itself.
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->tabs()->presentedViewController(), 15000);
        auto* button = qobject_cast<QAbstractButton*>(m_app->findNamed(QStringLiteral("navLeftBtn")));
        QVERIFY(button);
        QTRY_COMPARE_WITH_TIMEOUT(button->text(), name, 15000);
        QVERIFY(m_app->findText(QStringLiteral("落地漫画"), 20000));
        QVERIFY(m_app->waitStill());
        m_app->grab(QStringLiteral("walk_source_landing"));
    }
};

QTEST_MAIN(tst_walk_source_landing)
#include "tst_walk_source_landing.moc"
