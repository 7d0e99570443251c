#pragma once

#include "FixtureServer.h"
#include "records/VZConfig.h"

#include <QString>

class QImage;
class QJsonArray;

class AppDriver;
class KSViewController;
class VZReadVC;

// Steps the walks share: a fixture site's HTML page, a source handed over by "open with", and the
// source chosen in the categories tab.
namespace walk {

fixture::Response htmlPage(const QString& body);
// Writes the source into folder and hands the file over; true once the import is reported.
bool handOver(AppDriver& app, const VZConfig& source, const QString& folder);
// The categories tab with this source chosen by its top-left button, the reminder closed if it comes.
bool chooseSource(AppDriver& app, const QString& name);

// A comic source of the fixture site: category pages at listPath ("@" the page number), detail
// addresses under the site, chapters answered as JSON {"images": [...]}.
VZConfigPtr jsonComicSource(
    qint64 id, const QString& name, const fixture::Server& site, const QString& listPath);

// Opens a part of the screen by a tap on opener (none when empty: it shows already), then closes
// it by Escape (closer empty) or a tap on closer; true once shown has gone and the screen is on
// top again, at rest.
bool openAndClose(AppDriver& app, KSViewController* screen, const QString& opener, const QString& shown,
    const QString& closer);

// Turns the comic reader's screen by its settings sheet (横屏 or 竖屏), as a person does, and
// closes the sheet; true once the window has turned and is at rest.
bool turnComicReader(AppDriver& app, VZReadVC* reader, bool landscape);

// Swipes the row that shows this text to the left, as a finger reveals the row's "删除".
bool swipeRow(AppDriver& app, const QString& text);

// From the chosen source's list: the title's detail page, its 目录 once lastChapter shows, and
// the detail page's download button; true once the download chooser has appeared.
bool openDownloadChooser(AppDriver& app, const QString& title, const QString& lastChapter);

}

namespace walk {

// A novel site under /<prefix>/: a category page listing one title, its chapters 第1章 to 第<chapters>章,
// each of the given number of paragraphs ("%1" in paragraph: the chapter, "%2": the paragraph's
// number), answered after delayMs as a distant site is.
void serveNovel(fixture::Server& site, const QString& prefix, const QString& title, int paragraphs,
    const QString& paragraph, int chapters = 3, int delayMs = 0);
// A novel source for that site, handed over by "open with" and chosen in the categories tab.
bool installNovelSource(AppDriver& app, const fixture::Server& site, const QString& prefix, qint64 id,
    const QString& name, const QString& folder);

// A site of one title under prefix: "<prefix>/list/1.html" lists it (the second list page is
// empty) and "<prefix>/book/" lists its chapters, each a name and a link.
void serveTitle(fixture::Server& site, const QString& prefix, const QString& title,
    const QList<QPair<QString, QString>>& chapters);
// A comic source of such a site, whose chapters answer JSON with their pictures under "images".
VZConfigPtr jsonPicturesSource(
    const fixture::Server& site, qint64 id, const QString& name, const QString& prefix);
// A chapter's answer to such a source: its pictures' addresses.
fixture::Response picturesAnswer(const QJsonArray& images);
// A picture answered as PNG, its colours exact.
fixture::Response pngPicture(const QImage& picture);

}
