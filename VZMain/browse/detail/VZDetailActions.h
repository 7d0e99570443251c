#pragma once

#include "foundation/records/VZConfig.h"
#include "foundation/records/VZListModel.h"

#include <QImage>

class KSViewController;
class VZDetailChapterListViewC;

// The buttons both detail pages share (the tabbed page and the one-table page): reading,
// favourite, change of source, download and share. `from` is the page; `tab` holds its chapters.
class VZDetailActions {
public:
    // Opens the chapter last read (or the first), on the source's site for a site-only source.
    static void read(VZDetailChapterListViewC* tab, const VZListModel& title, const VZConfigPtr& config,
        const QImage& cover);
    // Adds or ends the favourite; returns whether the title is a favourite afterwards.
    static bool toggleFavourite(bool isFavourite, VZListModel& title, VZDetailChapterListViewC* tab);
    static void replaceSource(KSViewController* from, const VZListModelPtr& title, const VZConfigPtr& config);
    static void download(KSViewController* from, VZDetailChapterListViewC* tab, const VZListModelPtr& title,
        const VZConfigPtr& config);
    static void share(KSViewController* from, const VZListModel& title, const QImage& cover);
};
