/*
 * Helpers that a test walk chains to drive the application as a person would. The serve functions
 * put HTML or JSON routes on a fixture::Server. The source builders return configs pointing at
 * that site's list, detail and chapter addresses. handOver writes a config to a file and opens it
 * in the app, and chooseSource then picks it in the categories tab. The screen helpers tap, wait
 * and return false at the first step that fails or times out, so a walk can verify the whole chain
 * at once. Routes must be added before the chosen source asks for its list pages.
 */
#include "WalkSource.h"

#include "AppDriver.h"
#include "SourceCollection.h"
#include "browse/detail/VZNewDetailViewC.h"
#include "data/VZSourceFile.h"
#include "library/downloads/VZDownVC.h"
#include "readers/comic/VZReadVC.h"
#include "ui/KSWindow.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>

namespace walk {

// Only the body is set, so status and content type keep the Response defaults. The meta charset
// declares the same UTF-8 that toUtf8 produces, so Chinese text in the body reads correctly.
fixture::Response htmlPage(const QString& body)
{
    fixture::Response r;
    r.body
        = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>%1</body></html>")
              .arg(body)
              .toUtf8();
    return r;
}

bool handOver(AppDriver& app, const VZConfig& source, const QString& folder)
{
    // The file name comes from the source id: id 7 gives walk-7.json in folder, and a second
    // hand-over with the same id overwrites that file.
    const QString file = QDir(folder).filePath(QStringLiteral("walk-%1.json").arg(source.vzconfigId));
    QFile out(file);
    // If folder cannot be written, this returns false before the app is involved.
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(VZSourceFile::encode(source));
    out.close();
    app.openWith(file);
    // Succeeds only once the app shows this overlay text after openWith.
    return app.waitOverlay(QStringLiteral("文件导入成功"));
}

bool chooseSource(AppDriver& app, const QString& name)
{
    if (!app.tapTab(QStringLiteral("分类")))
        return false;
    // A file handed over does not count as an import from source management: the reminder may
    // come, and a person closes it.
    if (QWidget* cancel = app.findText(QStringLiteral("取消"), 2000))
        app.tap(cancel);
    // The && short-circuits, so the source name is tapped only after the top-left navigation
    // button was found and tapped.
    return app.tapNamed(QStringLiteral("navLeftBtn")) && app.tapText(name);
}

VZConfigPtr jsonComicSource(
    qint64 id, const QString& name, const fixture::Server& site, const QString& listPath)
{
    auto source = fixture::sampleSource(id, name, site.baseUrl());
    // The first category address gets listPath, where "@" stands for the page number.
    source->vzclass_Column->vzurl_Arr.first()->vzurl_Str = site.url(listPath);
    source->vzdetailChapter_Colum->vzdetailPreUrl = site.baseUrl() + QStringLiteral("@");
    VZContentColumn& content = *source->vzcontent_Colum;
    // Each chapter is requested, and its picture list is read from the "images" node of the JSON
    // answer, the shape picturesAnswer builds.
    content.vzrequest_Yes = true;
    content.vzresponNodeUrlArr = { QStringLiteral("images") };
    content.vzparser->vzparserType = 15;
    return source;
}

bool openDownloadChooser(AppDriver& app, const QString& title, const QString& lastChapter)
{
    if (!app.tapText(title))
        return false;
    auto* detail = app.waitForScreen<VZNewDetailViewC>();
    // The download button is tapped only after the catalog tab shows lastChapter, so the chapter
    // list has loaded first.
    if (!detail || !detail->vzdownload_Btn || !app.tapText(QStringLiteral("目录"))
        || !app.findText(lastChapter))
        return false;
    app.tap(detail->vzdownload_Btn);
    return app.waitForScreen<VZDownVC>() != nullptr;
}

bool openAndClose(AppDriver& app, KSViewController* screen, const QString& opener, const QString& shown,
    const QString& closer)
{
    // An empty opener skips the tap. waitStill lets the opening animation finish before the close.
    if ((!opener.isEmpty() && !app.tapText(opener)) || !app.findText(shown) || !app.waitStill())
        return false;
    if (closer.isEmpty())
        keyThroughFrame(app, Qt::Key_Escape);
    else if (!app.tapText(closer))
        return false;
    // findText with a 0 timeout checks once per poll. Then the given screen must be on top again
    // and at rest.
    return AppDriver::waitFor([&] { return !app.findText(shown, 0); })
        && AppDriver::waitFor([&] { return app.topScreen() == screen; }) && app.waitStill();
}

bool turnComicReader(AppDriver& app, VZReadVC* reader, bool landscape)
{
    // A tap in the centre shows the reader's bars, and the settings entry is reached through them.
    app.tapAt(app.window()->rect().center());
    if (!AppDriver::waitFor([&] { return reader->barsShown(); }) || !app.tapText(QStringLiteral("设置"))
        || !app.tapText(landscape ? QStringLiteral("横屏") : QStringLiteral("竖屏")))
        return false;
    // Compares the window's shape with the request: an 844×390 window counts as landscape.
    if (!AppDriver::waitFor([&] { return (app.window()->width() > app.window()->height()) == landscape; }))
        return false;
    app.waitStill();
    // A second centre tap closes the settings sheet.
    app.tapAt(app.window()->rect().center());
    return AppDriver::waitFor([&] { return !reader->setViewShown(); }) && app.waitStill();
}

bool swipeRow(AppDriver& app, const QString& text)
{
    QWidget* shown = app.findText(text, 3000);
    if (!shown)
        return false;
    const int y = app.windowRect(shown).center().y();
    const int right = app.window()->width();
    // A 160-pixel leftward drag at the row's vertical centre: in a 390-wide window it runs from x
    // 330 to x 170.
    app.drag(QPoint(right - 60, y), QPoint(right - 220, y));
    return true;
}

}

namespace walk {

void serveNovel(fixture::Server& site, const QString& prefix, const QString& title, int paragraphs,
    const QString& paragraph, int chapters, int delayMs)
{
    // Category page 1 lists the one title. Page 2 is empty, which gives the source's paging an
    // end.
    site.addRoute(
        QStringLiteral("/%1/list/1.html").arg(prefix).toUtf8(), [prefix, title](const fixture::Request&) {
            return htmlPage(QStringLiteral("<ul class=\"hot\"><li><a href=\"/%1/book/1/\">%2</a></li></ul>")
                                .arg(prefix, title));
        });
    site.addRoute(QStringLiteral("/%1/list/2.html").arg(prefix).toUtf8(),
        [](const fixture::Request&) { return htmlPage(QString()); });
    site.addRoute(
        QStringLiteral("/%1/book/1/").arg(prefix).toUtf8(), [prefix, chapters](const fixture::Request&) {
            QString rows;
            for (int i = 1; i <= chapters; ++i)
                rows += QStringLiteral("<li><a href=\"/%1/read/%2.html\">第%2章</a></li>").arg(prefix).arg(i);
            return htmlPage(QStringLiteral("<ul class=\"chapters\">%1</ul>").arg(rows));
        });
    // One route is registered per chapter. Each lambda captures its chapter number n and the other
    // values by value, so they outlive this call.
    for (int n = 1; n <= chapters; ++n)
        site.addRoute(QStringLiteral("/%1/read/%2.html").arg(prefix).arg(n).toUtf8(),
            [n, paragraphs, paragraph, delayMs](const fixture::Request&) {
                QString text;
                for (int i = 0; i < paragraphs; ++i)
                    text += QStringLiteral("<p>%1</p>").arg(paragraph.arg(n).arg(i));
                fixture::Response page = htmlPage(QStringLiteral("<div id=\"content\">%1</div>").arg(text));
                page.delayMs = delayMs;
                return page;
            });
}

bool installNovelSource(AppDriver& app, const fixture::Server& site, const QString& prefix, qint64 id,
    const QString& name, const QString& folder)
{
    auto source = fixture::sampleSource(id, name, site.baseUrl());
    source->vzconfigType = 2;
    source->vzclass_Column->vzurl_Arr.first()->vzurl_Str
        = site.url(QStringLiteral("/%1/list/@.html").arg(prefix));
    source->vzdetailChapter_Colum->vzdetailPreUrl = site.baseUrl() + QStringLiteral("@");
    VZContentColumn& content = *source->vzcontent_Colum;
    content.vzrequest_Yes = true;
    content.vzresponHtml_Yes = true;
    content.vzprefix_Url = site.baseUrl();
    // The XPath matches the div that serveNovel wraps the paragraphs in.
    content.vzparser->vzContent = QStringLiteral("//div[@id='content']");
    // The source is chosen only if its hand-over was reported.
    return handOver(app, *source, folder) && chooseSource(app, name);
}

void serveTitle(fixture::Server& site, const QString& prefix, const QString& title,
    const QList<QPair<QString, QString>>& chapters)
{
    // Unlike serveNovel, these are fixed responses, and prefix is joined without a slash: "/t"
    // gives "/t/list/1.html".
    site.addRoute((prefix + QStringLiteral("/list/1.html")).toUtf8(),
        htmlPage(QStringLiteral("<ul class=\"hot\"><li><a href=\"%1/book/\">%2</a></li></ul>")
                     .arg(prefix, title)));
    site.addRoute((prefix + QStringLiteral("/list/2.html")).toUtf8(), htmlPage(QString()));
    QString rows;
    for (const auto& [name, link] : chapters)
        rows += QStringLiteral("<li><a href=\"%1\">%2</a></li>").arg(link, name);
    site.addRoute((prefix + QStringLiteral("/book/")).toUtf8(),
        htmlPage(QStringLiteral("<ul class=\"chapters\">%1</ul>").arg(rows)));
}

VZConfigPtr jsonPicturesSource(
    const fixture::Server& site, qint64 id, const QString& name, const QString& prefix)
{
    // Points at the same list pages that serveTitle routes.
    return jsonComicSource(id, name, site, prefix + QStringLiteral("/list/@.html"));
}

fixture::Response picturesAnswer(const QJsonArray& images)
{
    fixture::Response r;
    r.contentType = "application/json";
    r.body = QJsonDocument(QJsonObject { { "images", images } }).toJson();
    return r;
}

fixture::Response pngPicture(const QImage& picture)
{
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    // PNG is lossless, so every pixel colour comes back exactly as given.
    picture.save(&png, "PNG");
    fixture::Response r;
    r.contentType = "image/png";
    r.body = png.data();
    return r;
}

}
