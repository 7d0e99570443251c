#include "AppDriver.h"
#include "FixtureServer.h"
#include "HeldRoute.h"
#include "TestHome.h"
#include "WalkSource.h"
#include "browse/detail/VZNewDetailViewC.h"
#include "ui/KSWindow.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

// The favourites' 刷新 reached as a user reaches it: a comic favourited from its detail page, the
// 收藏 tab, a tap on 刷新. While the comic's check is still out, the button stays drawn disabled,
// though the novel page (with nothing to check) has finished; it comes back when the check ends.
class tst_walk_favourites_refresh : public QObject {
    Q_OBJECT

private slots:
    void refreshStaysOffUntilEveryCheckEnds()
    {
        TestHome home;
        fixture::Server site;
        QVERIFY(site.isListening());
        const QList<QPair<QString, QString>> chapters { { QStringLiteral("第1话"),
                                                            QStringLiteral("/fav/read/1.json") },
            { QStringLiteral("第2话"), QStringLiteral("/fav/read/2.json") } };
        walk::serveTitle(site, QStringLiteral("/fav"), QStringLiteral("慢更漫画"), chapters);

        AppDriver app;
        QVERIFY(app.launch());
        QTemporaryDir files;
        const VZConfigPtr source = walk::jsonPicturesSource(site, 7031, QStringLiteral("慢更站"), "/fav");
        QVERIFY(walk::handOver(app, *source, files.path()));
        QVERIFY(walk::chooseSource(app, QStringLiteral("慢更站")));
        QVERIFY(app.tapText(QStringLiteral("慢更漫画")));
        QVERIFY(app.waitForScreen<VZNewDetailViewC>());
        QVERIFY(app.tapText(QStringLiteral("收藏")));
        QVERIFY(app.findText(QStringLiteral("取消收藏")));

        app.reset();
        QVERIFY(app.tapTab(QStringLiteral("收藏")));
        // The tab may first ask for a rating.
        if (QWidget* later = app.findText(QStringLiteral("用用再说"), 3000))
            app.tap(later);
        QVERIFY(app.findText(QStringLiteral("慢更漫画")));
        auto* refresh = app.window()->findChild<QPushButton*>(QStringLiteral("refreshBtn"));
        QVERIFY(refresh);
        const QRect where = app.windowRect(refresh);
        // White text when it can be tapped, pale blue when not.
        auto drawnOn = [&] { return shareNear(app.grab(), where, Qt::white, 30) > 0.01; };
        QVERIFY(app.waitStill());
        QVERIFY(drawnOn());

        // The comic's chapter count waits at the site until let go.
        QString rows;
        for (const auto& [name, link] : chapters)
            rows += QStringLiteral("<li><a href=\"%1\">%2</a></li>").arg(link, name);
        fixture::HeldRoute held(
            site, "/fav/book/", walk::htmlPage(QStringLiteral("<ul class=\"chapters\">%1</ul>").arg(rows)));
        QVERIFY(app.tapText(QStringLiteral("刷新")));
        QVERIFY(AppDriver::waitFor([&] { return held.arrived(); }));
        // The novel page had nothing to check and is long done; the button is still off.
        QTest::qWait(1500);
        QVERIFY(!drawnOn());
        QVERIFY(!refresh->isEnabled());

        held.release();
        QVERIFY(AppDriver::waitFor([&] { return drawnOn(); }, 15000));
        QVERIFY(refresh->isEnabled());
    }
};

QTEST_MAIN(tst_walk_favourites_refresh)
#include "tst_walk_favourites_refresh.moc"
