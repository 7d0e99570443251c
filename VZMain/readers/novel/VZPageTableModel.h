#pragma once

#include "readers/novel/VZAttributedText.h"

#include <QList>
#include <QSizeF>
#include <QString>

#include <optional>

// One row of the scroll mode: a whole chapter, its name first.
struct VZPageTableModel {
    QString name;
    QString content;
    VZAttributedText bodyAttribute; // "name\ntext", the name one step larger with extra spacing
    std::optional<qreal> cellHeight; // measured once per width
    qreal measuredWidth = 0;
    QList<VZTextFlow::Block> blocks; // runs of lines with their tops at that width
    quint64 serial = 0; // the same for copies of one made row: a layout finished elsewhere finds it
    int chapter = -1; // its index in the chapter list
    // Where the paged modes cut the text (offsets in content) for a page frame of pagedFor, made
    // with the layout: a place in the row is saved as the page that holds it.
    QList<int> pages;
    QSizeF pagedFor;

    static VZPageTableModel make(
        const QString& name, const QString& content, int fontNum, int lineSpaceNum, const QColor& color);
    // The same without the joined text, which costs a copy of the whole chapter: joinText() makes
    // it where the row is laid out, off the GUI thread.
    static VZPageTableModel makeDeferred(
        const QString& name, const QString& content, int fontNum, int lineSpaceNum, const QColor& color);
    void joinText();
};

// The chapters of the scroll mode, in order, between a first and a last chapter index. Pulls
// widen the range one chapter at a time; the rows keep only the chapters around the one being
// read (kMaxRows), dropping from the far end, so memory stays bounded however long one reads and
// however long the chapters are. Pure; GUI thread in use.
class VZNovelScrollRows {
public:
    static constexpr int kMaxRows = 3;

    // Starts afresh at chapter index (no rows yet).
    void reset(int index);
    // Pull down: the chapter to load before the first row, or −1 at the first chapter.
    int pullDown();
    // Pull up: the chapter to load after the last row, or −1 at the last chapter.
    int pullUp(int chapterCount);
    // A delivered chapter: on top (isBefore) or at the bottom. Answers how many rows were dropped
    // from the other end to keep the bound (the caller keeps the view steady).
    int add(const VZPageTableModel& row, bool isBefore);
    // A chapter delivered again: it takes the place of the row its first delivery added, on top
    // (isBefore) or at the bottom.
    void replace(const VZPageTableModel& row, bool isBefore);
    // Keeps only the most recent row (a relayout after a setting): indices both become index.
    void keepOnly(const VZPageTableModel& row, int index);

    const QList<VZPageTableModel>& rows() const { return m_rows; }
    QList<VZPageTableModel>& rows() { return m_rows; }
    int lookBookBeforeIndex() const { return m_before; }
    int lookBookAfterIndex() const { return m_after; }

private:
    QList<VZPageTableModel> m_rows;
    int m_before = 0;
    int m_after = 0;
};
