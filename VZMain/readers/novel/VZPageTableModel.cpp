/*
 * Makes the chapter rows of the scroll mode and keeps the window of loaded chapters. Each row gets
 * a process-wide serial so that copies can be matched, and gets its joined "name\ntext" either at
 * once or later. VZNovelScrollRows tracks the first and last chapter indices around its rows,
 * moving them as pulls, adds and drops happen.
 */
#include "readers/novel/VZPageTableModel.h"

#include <atomic>

VZPageTableModel VZPageTableModel::make(
    const QString& name, const QString& content, int fontNum, int lineSpaceNum, const QColor& color)
{
    VZPageTableModel row = makeDeferred(name, content, fontNum, lineSpaceNum, color);
    row.joinText();
    return row;
}

VZPageTableModel VZPageTableModel::makeDeferred(
    const QString& name, const QString& content, int fontNum, int lineSpaceNum, const QColor& color)
{
    // The counter is atomic so that concurrent calls still get distinct serials; the first row
    // gets 1, which leaves the default 0 for rows not made here.
    static std::atomic<quint64> made { 0 };
    VZPageTableModel row;
    row.serial = ++made;
    row.name = name;
    row.content = content;
    row.bodyAttribute.fontNum = fontNum;
    row.bodyAttribute.lineSpaceNum = lineSpaceNum;
    row.bodyAttribute.color = color;
    // headLength is the length of the name, the part of the joined text before the newline.
    row.bodyAttribute.headLength = int(name.size());
    return row;
}

void VZPageTableModel::joinText()
{
    // A non-null text means the row is already joined, so calling this again does nothing.
    if (!bodyAttribute.text.isNull())
        return;
    QString text;
    text.reserve(name.size() + 1 + content.size());
    text += name;
    text += QLatin1Char('\n');
    text += content;
    bodyAttribute.text = std::move(text);
}

void VZNovelScrollRows::reset(int index)
{
    m_rows.clear();
    m_before = index;
    m_after = index;
}

int VZNovelScrollRows::pullDown()
{
    // At index 0 it answers -1 and leaves m_before unchanged; from 3 it answers 2 and m_before
    // becomes 2.
    if (m_before <= 0)
        return -1;
    return --m_before;
}

int VZNovelScrollRows::pullUp(int chapterCount)
{
    // With chapterCount 10 and m_after 9 it answers -1; from 5 it answers 6.
    if (m_after >= chapterCount - 1)
        return -1;
    return ++m_after;
}

int VZNovelScrollRows::add(const VZPageTableModel& row, bool isBefore)
{
    // A row with a null name or null content is not added, and the call reports 0 rows dropped.
    if (row.name.isNull() || row.content.isNull())
        return 0;
    if (isBefore)
        m_rows.prepend(row);
    else
        m_rows.append(row);
    int dropped = 0;
    // For example, with rows for chapters 4, 5 and 6, adding chapter 7 at the bottom drops the row
    // for 4, moves m_before from 4 to 5 and answers 1.
    while (m_rows.size() > kMaxRows) {
        if (isBefore) {
            m_rows.removeLast();
            --m_after;
        } else {
            m_rows.removeFirst();
            ++m_before;
        }
        ++dropped;
    }
    return dropped;
}

void VZNovelScrollRows::replace(const VZPageTableModel& row, bool isBefore)
{
    if (m_rows.isEmpty()) {
        add(row, isBefore);
        return;
    }
    if (row.name.isNull() || row.content.isNull())
        return;
    // Overwrites the first row for isBefore and the last row otherwise; the chapter indices stay
    // as they are.
    m_rows[isBefore ? 0 : m_rows.size() - 1] = row;
}

void VZNovelScrollRows::keepOnly(const VZPageTableModel& row, int index)
{
    reset(index);
    add(row, false);
}
