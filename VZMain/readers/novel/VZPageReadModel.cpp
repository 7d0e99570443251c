/*
 * Builds the chapter's styled text from the model's fields, cuts it into pages by walking the
 * laid-out lines against the frame height, and hands back each page's slice of that text.
 * setPageBound and setPages both rebuild the styled text before storing the page offsets, so
 * getContentAtt cuts from the text those offsets were made for. The per-page plain flags travel
 * with the offsets and are dropped whenever their count differs from the page count.
 */
#include "readers/novel/VZPageReadModel.h"

#include "data/VZCommon.h"

VZAttributedText VZPageReadModel::styledText() const
{
    VZAttributedText text;
    text.text = tmpContentStr.isNull() ? QStringLiteral("") : tmpContentStr;
    text.fontNum = clampFont(fontNum);
    // A negative line spacing is taken as 0.
    text.lineSpaceNum = qMax(0, lineSpaceNum);
    text.color = contentColor;
    text.family = fontFamily;
    return text;
}

QList<int> VZPageReadModel::paginate(const VZAttributedText& text, const QSizeF& size)
{
    return paginate(text, size, nullptr);
}

QList<int> VZPageReadModel::paginate(
    const VZAttributedText& text, const QSizeF& size, QList<quint8>* pageEnds)
{
    QList<int> pages { 0 };
    QList<quint8> ends;
    const int length = int(text.text.size());
    qreal y = 0;
    bool first = true;
    VZTextFlow::walkLines(text, size.width(), [&](const VZTextFlow::Line& l) {
        // The first line of a page always stays on it, so every page advances.
        if (y > 0 && y + l.height > size.height()) {
            // The callback answers false here rather than opening a page that would start at or
            // past the end of the text.
            if (l.start >= length)
                return false;
            pages.append(l.start);
            y = 0;
            first = true;
        }
        // ends gains exactly one entry per page, written by the page's first line, which fixes its
        // kPlainFirst bit.
        if (first) {
            ends.append(l.plain ? kPlainFirst : 0);
            first = false;
        }
        // Each later line rewrites only the kPlainLast bit, so when the page fills it holds the
        // flag of the page's last line; for example, a plain first line and a non-plain last line
        // give 1 | 0 = 1.
        ends.last() = quint8((ends.last() & kPlainFirst) | (l.plain ? kPlainLast : 0));
        y += l.advance;
        return true;
    });
    if (pageEnds)
        *pageEnds = ends.size() == pages.size() ? ends : QList<quint8>();
    return pages;
}

void VZPageReadModel::setContentPage()
{
    setPageBound(VZCommon::appFrame().size());
}

void VZPageReadModel::setPageBound(const QSizeF& size)
{
    m_attributedString = styledText();
    m_pageSize = size;
    m_pageArray = paginate(m_attributedString, size, &m_pageEnds);
}

void VZPageReadModel::setPages(const QList<int>& pageArray, const QSizeF& size, const QList<quint8>& pageEnds)
{
    m_pageSize = size;
    m_attributedString = styledText();
    // An empty list is replaced by {0}, so there is still one page starting at offset 0.
    m_pageArray = pageArray.isEmpty() ? QList<int> { 0 } : pageArray;
    m_pageEnds = pageEnds.size() == m_pageArray.size() ? pageEnds : QList<quint8>();
}

std::optional<VZAttributedText> VZPageReadModel::getContentAtt(int k) const
{
    if (k < 0 || k >= pageCount())
        return std::nullopt;
    const int start = m_pageArray.at(k);
    // The last page runs to the end of the whole text.
    const int end = k + 1 < pageCount() ? m_pageArray.at(k + 1) : int(m_attributedString.text.size());
    // Pages with known flags pass them to mid; without flags the two-argument mid is used.
    if (k < m_pageEnds.size()) {
        const quint8 ends = m_pageEnds.at(k);
        return m_attributedString.mid(start, end, ends & kPlainFirst, ends & kPlainLast);
    }
    return m_attributedString.mid(start, end);
}
