#pragma once

#include "AppDriver.h"
#include "FixtureServer.h"
#include "SourceCollection.h"
#include "TestHome.h"
#include "WalkSource.h"
#include "browse/category/VZChooseListVC.h"
#include "browse/detail/VZNewDetailViewC.h"
#include "ui/KSDevice.h"

#include <QTemporaryDir>
#include <QTest>

// The browse road as a person takes it on one device: the categories tab with a source's titles,
// the source chooser, a title's detail page and its chapter list, each reached by taps and kept as
// a picture ("walk_browse_<screen>_<device>") once its content is drawn.
namespace browsewalk {

inline void walk(KSDevice::Kind kind, const QString& device)
{
    TestHome home;
    fixture::Server site;
    QVERIFY(site.isListening());
    // Covers as sites usually give them: whole addresses.
    site.addRoute("/browse/list/1.html",
        walk::htmlPage(QStringLiteral("<ul class=\"hot\"><li><a href=\"/browse/book/1/\">林间漫画</a>"
                                      "<img src=\"%1\"/></li><li><a href=\"/browse/book/2/\">河畔漫画</a>"
                                      "<img src=\"%2\"/></li></ul>")
                           .arg(site.url(QStringLiteral("/reader/img/p1.jpg")),
                               site.url(QStringLiteral("/reader/img/p2.png")))));
    site.addRoute("/browse/list/2.html", walk::htmlPage(QString()));
    site.addRoute("/browse/book/1/",
        walk::htmlPage(QStringLiteral("<ul class=\"chapters\"><li><a href=\"/browse/read/1\">第1话</a></li>"
                                      "<li><a href=\"/browse/read/2\">第2话</a></li>"
                                      "<li><a href=\"/browse/read/3\">第3话</a></li></ul>")));

    KSDevice::setKind(kind);
    AppDriver app;
    QVERIFY(app.launch());
    QTemporaryDir files;
    auto source = fixture::sampleSource(7301, QStringLiteral("林间站"), site.baseUrl());
    source->vzclass_Column->vzurl_Arr.first()->vzurl_Str = site.url(QStringLiteral("/browse/list/@.html"));
    source->vzclass_Column->vzparser->vzimg_Url = QStringLiteral(".//img/@src");
    source->vzclass_Column->vzimgPreUrl = QStringLiteral("@");
    source->vzdetailChapter_Colum->vzdetailPreUrl = site.baseUrl() + QStringLiteral("@");
    QVERIFY(walk::handOver(app, *source, files.path()));
    QVERIFY(walk::chooseSource(app, QStringLiteral("林间站")));

    // The grid: both titles with their covers.
    QWidget* title = app.findText(QStringLiteral("林间漫画"));
    QVERIFY(title);
    QVERIFY(app.findText(QStringLiteral("河畔漫画")));
    // The first cover is drawn above its name (the cell is white without it).
    const QRect name = app.windowRect(title);
    const QRect cover(name.left() + 10, name.top() - 80, 40, 40);
    QVERIFY(app.waitDrawn([&](const QImage& shot) { return qGray(shot.pixel(cover.center())) < 200; }));
    QVERIFY(app.waitStill());
    app.grab(QStringLiteral("walk_browse_categories_") + device);

    // The chooser, from the source's name at the top left.
    QVERIFY(app.tapNamed(QStringLiteral("navLeftBtn")));
    QVERIFY(app.waitForScreen<VZChooseListVC>());
    QVERIFY(app.findText(QStringLiteral("林间站")));
    QVERIFY(app.waitStill());
    app.grab(QStringLiteral("walk_browse_chooser_") + device);
    QVERIFY(app.tapText(QStringLiteral("林间站")));

    // The detail page and its chapter list.
    QVERIFY(app.tapText(QStringLiteral("林间漫画")));
    QVERIFY(app.waitForScreen<VZNewDetailViewC>());
    QVERIFY(app.waitStill());
    app.grab(QStringLiteral("walk_browse_detail_") + device);
    QVERIFY(app.tapText(QStringLiteral("目录")));
    QVERIFY(app.findText(QStringLiteral("第3话")));
    QVERIFY(app.waitStill());
    app.grab(QStringLiteral("walk_browse_chapters_") + device);
}

}
