#pragma once

#include "records/VZConfig.h"
#include "records/VZListModel.h"

#include "records/VZChapterModel.h"

#include <QImage>
#include <QList>

class KSViewController;
class QPushButton;
class QWidget;
class VZDetailChapterListViewC;

// The buttons both detail pages share (the tabbed page and the one-table page): reading,
// favourite, change of source, download and share. `from` is the page; `tab` holds its chapters.
class VZDetailActions {
public:
    // The bottom bar of both pages: favourite, change of source and read, on the library grey.
    struct BottomBar {
        QWidget* view = nullptr;
        QPushButton* collect = nullptr;
        QPushButton* replace = nullptr;
        QPushButton* read = nullptr;
    };
    static BottomBar makeBottomBar(QWidget* page);
    // Lays the bar along the bottom of a page of w × h; returns its height.
    static int layoutBottomBar(const BottomBar& bar, int w, int h);
    // A flat 22-point icon button of a page's bar (back, share, download).
    static QPushButton* barIconButton(QWidget* parent, const QString& image);
    // A title whose detail address is a ".zip" archive on the device (no source, no request).
    static bool isLocalTitle(const VZListModel& title);
    // Sources read on their own site, novels and local archives offer no download.
    static bool offersDownload(const VZConfigPtr& config, const VZListModel& title);
    // A fetch with chapters: the tab takes them, and a favourite's cache is written when it has
    // none yet or the list grew.
    static void takeChapters(bool isFavourite, VZListModel& title, VZDetailChapterListViewC* tab,
        const QList<VZChapterModelPtr>& chapters);
    // A fetch without chapters: the tab takes the cached list of a favourite, if any; otherwise
    // the failure is told (or, for a favourite while no source is installed, the reminder).
    // Returns the cached list.
    static QList<VZChapterModelPtr> takeNoChapters(VZListModel& title, VZDetailChapterListViewC* tab);
    // Opens the chapter last read (or the first), on the source's site for a site-only source;
    // without chapters, says there are none.
    static void read(VZDetailChapterListViewC* tab, const VZListModel& title, const VZConfigPtr& config,
        const QImage& cover);
    // Adds or ends the favourite; returns whether the title is a favourite afterwards.
    static bool toggleFavourite(bool isFavourite, VZListModel& title, VZDetailChapterListViewC* tab);
    static void replaceSource(KSViewController* from, const VZListModelPtr& title, const VZConfigPtr& config);
    static void download(KSViewController* from, VZDetailChapterListViewC* tab, const VZListModelPtr& title,
        const VZConfigPtr& config);
    static void share(KSViewController* from, const VZListModel& title, const QImage& cover);
};
