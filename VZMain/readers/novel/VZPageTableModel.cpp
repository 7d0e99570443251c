#include "readers/novel/VZPageTableModel.h"

VZPageTableModel VZPageTableModel::make(
    const QString& name, const QString& content, int fontNum, int lineSpaceNum, const QColor& color)
{
    VZPageTableModel row;
    row.name = name;
    row.content = content;
    row.bodyAttribute.text = QStringLiteral("%1\n%2").arg(name, content);
    row.bodyAttribute.fontNum = fontNum;
    row.bodyAttribute.lineSpaceNum = lineSpaceNum;
    row.bodyAttribute.color = color;
    row.bodyAttribute.headLength = int(name.size());
    return row;
}

void VZNovelScrollRows::reset(int index)
{
    m_rows.clear();
    m_before = index;
    m_after = index;
}

int VZNovelScrollRows::pullDown()
{
    if (m_before <= 0)
        return -1;
    return --m_before;
}

int VZNovelScrollRows::pullUp(int chapterCount)
{
    if (m_after >= chapterCount - 1)
        return -1;
    return ++m_after;
}

int VZNovelScrollRows::add(const VZPageTableModel& row, bool isBefore)
{
    if (row.name.isNull() || row.content.isNull())
        return 0;
    if (isBefore)
        m_rows.prepend(row);
    else
        m_rows.append(row);
    int dropped = 0;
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

void VZNovelScrollRows::keepOnly(const VZPageTableModel& row, int index)
{
    reset(index);
    add(row, false);
}
