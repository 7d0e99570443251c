#include "AppDriver.h"
#include "FixtureServer.h"
#include "SourceCollection.h"
#include "TestHome.h"
#include "WalkSource.h"
#include "ui/KSWindow.h"

#include <QTemporaryDir>
#include <QTest>

// The mouse wheel at the end of a list that loads more, through the window as a desktop user
// turns it: the categories tab whose first page fits the screen loads its next page.
class tst_walk_list_wheel : public QObject {
    Q_OBJECT

private slots:
    void wheelAtTheEndLoadsTheNextPage()
    {
        TestHome home;
        fixture::Server site;
        QVERIFY(site.isListening());
        site.addRoute("/wheel/list/1.html",
            walk::htmlPage(QStringLiteral("<ul class=\"hot\"><li><a href=\"/wheel/book/1/\">首页漫画</a></li>"
                                          "<li><a href=\"/wheel/book/2/\">首页小说</a></li></ul>")));
        site.addRoute("/wheel/list/2.html",
            walk::htmlPage(
                QStringLiteral("<ul class=\"hot\"><li><a href=\"/wheel/book/3/\">次页漫画</a></li></ul>")));
        site.addRoute("/wheel/list/3.html", walk::htmlPage(QString()));

        AppDriver app;
        QVERIFY(app.launch());
        QTemporaryDir files;
        const auto source = walk::jsonComicSource(
            7021, QStringLiteral("滚轮站"), site, QStringLiteral("/wheel/list/@.html"));
        QVERIFY(walk::handOver(app, *source, files.path()));
        QVERIFY(walk::chooseSource(app, QStringLiteral("滚轮站")));
        QWidget* first = app.findText(QStringLiteral("首页漫画"));
        QVERIFY(first);
        QVERIFY(!app.findText(QStringLiteral("次页漫画"), 0));

        // One notch towards the user over the grid, as a hand turns it slowly, while the
        // first page's loading header still closes: the notch is not lost to that.
        wheelThroughFrame(app, app.windowRect(first).center(), -1);
        QVERIFY(app.findText(QStringLiteral("次页漫画")));
    }
};

QTEST_MAIN(tst_walk_list_wheel)
#include "tst_walk_list_wheel.moc"
