#pragma once

#include "records/VZDetailModel.h"
#include "records/VZListModel.h"

#include <QString>

// What a detail page's answer changes in the title record, and what the header shows.
class VZDetailMerge {
public:
    // A site text worth keeping: not empty, not "null" and not "(null)".
    static bool isUsableText(const QString& text);
    // Copies the introduction, author and update text that the answer really holds; anything
    // else leaves the record's value as it was.
    static void mergeDetail(VZListModel& title, const VZDetailModel& detail);
    // The header's state line: "已完结" for a finished title, else its update text, else "未知".
    static QString updateText(const VZListModel& title);
};
