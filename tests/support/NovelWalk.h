#pragma once

#include "readers/novel/VZNovelGeometry.h"
#include "readers/novel/VZNovelScrollView.h"
#include "readers/novel/VZPageContainer.h"
#include "readers/novel/VZPageReadModel.h"
#include "readers/novel/VZPageTurnRules.h"
#include "readers/novel/VZPage_VC.h"
#include "records/VZListModel.h"
#include "ui/KSTableView.h"

#include <algorithm>

// What the novel reader shows, read from its views as a person reads the screen.
namespace walk {

// The place at the top of the view, as a character of the chapter's text: the page's start in the
// paged modes; in the scroll mode the last character of the first line more than half in sight.
// Null chapter name while nothing is laid out.
struct InView {
    QString chapter;
    int offset = -1;
};

inline bool novelLaidOut(VZPage_VC* reader)
{
    if (!reader || reader->isLoading() || reader->tmpTitleStr().isEmpty())
        return false;
    if (VZNovelScrollView* view = reader->tableView())
        return !view->rows().rows().isEmpty() && view->isLaidOut();
    return reader->pageCtrl() && reader->pageCtrl()->currentPage();
}

inline InView novelInView(VZPage_VC* reader)
{
    InView at;
    if (!novelLaidOut(reader))
        return at;
    if (VZNovelScrollView* view = reader->tableView()) {
        KSTableView* table = view->tableView();
        const qreal y = table->contentOffset().y();
        const auto& rows = view->rows().rows();
        for (int i = 0; i < rows.size(); ++i) {
            const QRectF r = table->rectForRow(KSIndexPath::forRow(i, 0));
            if (y >= r.bottom() && i + 1 < rows.size())
                continue;
            const VZPageTableModel& row = rows.at(i);
            const int head = row.bodyAttribute.headLength + 1;
            qreal top = r.top();
            int found = 0;
            VZTextFlow::walkLines(row.bodyAttribute, row.measuredWidth, [&](const VZTextFlow::Line& l) {
                if (top + l.height / 2 > y) {
                    found = l.start + qMax(0, l.line->textLength() - 1) - head;
                    return false;
                }
                top += l.advance;
                return true;
            });
            at.chapter = row.name;
            at.offset = qMax(0, found);
            return at;
        }
        return at;
    }
    const QList<int>& pages = reader->pageModel()->pageArray();
    at.chapter = reader->tmpTitleStr();
    at.offset = pages.at(qBound(0, reader->pageIndex(), int(pages.size()) - 1));
    return at;
}

// The pages the paged modes cut a chapter's text into at the reader's present size.
inline QList<int> novelPagesOf(VZPage_VC* reader, const QString& text)
{
    VZPageReadModel model;
    model.tmpContentStr = text;
    model.fontNum = reader->fontNum();
    model.lineSpaceNum = reader->lineSpaceNum();
    return VZPageReadModel::paginate(
        model.styledText(), VZNovelGeometry::textFrame(QSizeF(reader->size())).size());
}

inline int pageHolding(const QList<int>& pages, int offset)
{
    return qMax(0, int(std::upper_bound(pages.cbegin(), pages.cend(), offset) - pages.cbegin()) - 1);
}

// The place stored for a title, as a character of its chapter's text: the one stored beside the
// page, or the start of that page in pages.
inline InView storedPlace(const VZListModel& row, const QList<int>& pages)
{
    const VZPageTurnRules::StoredPlace place = VZPageTurnRules::readPlace(row.vzpageSelectNum);
    return { row.vzchapterSelectName,
        place.offset >= 0 ? place.offset : pages.value(qMin(place.page, int(pages.size()) - 1)) };
}

// How many lines of the scroll mode's row of a chapter lie between two characters of its text;
// -1 when that row is not laid out.
inline int novelLinesBetween(VZPage_VC* reader, const QString& chapter, int a, int b)
{
    VZNovelScrollView* view = reader->tableView();
    if (!view)
        return -1;
    for (const VZPageTableModel& row : view->rows().rows()) {
        if (row.name != chapter || row.measuredWidth <= 0)
            continue;
        const int head = row.bodyAttribute.headLength + 1;
        const int from = qMin(a, b) + head;
        const int to = qMax(a, b) + head;
        int between = 0;
        VZTextFlow::walkLines(row.bodyAttribute, row.measuredWidth, [&](const VZTextFlow::Line& l) {
            if (l.start > to)
                return false;
            between += l.start > from;
            return true;
        });
        return between;
    }
    return -1;
}

}
