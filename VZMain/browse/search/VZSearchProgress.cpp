/*
 * Counts one search's answers against the sources of its scope and derives the two header texts
 * from these counts.
 */
#include "browse/search/VZSearchProgress.h"

VZSearchProgress::VZSearchProgress(qint64 searchAllCount, bool oneSource, qint64 silentCount)
    : searchAllCount(searchAllCount)
    , silentCount(qBound(qint64(0), silentCount, searchAllCount))
    , oneSource(oneSource)
{
}

void VZSearchProgress::reset()
{
    searchFinishedCount = 0;
    m_firstFailure.reset();
    m_answeredWell = false;
}

void VZSearchProgress::take(qint64 count, const VZNetErrorPtr& error)
{
    ++searchFinishedCount;
    // Overwritten, not added: the caller passes the list's total length.
    resultCount = count;
    if (!error)
        m_answeredWell = true;
    else if (!m_firstFailure)
        m_firstFailure = error;
}

bool VZSearchProgress::isComplete() const
{
    // With 10 sources and 2 silent, the search is complete after 8 answers.
    return nothingToAsk() || searchFinishedCount + silentCount >= searchAllCount;
}

double VZSearchProgress::percent() const
{
    if (nothingToAsk())
        return 100.0;
    // One source is reset before each page, so this reads 0 until the page answers and 100 after.
    if (oneSource)
        return double(searchFinishedCount) * 100.0;
    // 3 answers among 10 sources with 2 silent give (3 + 2) / 10 × 100 = 50.
    return double(searchFinishedCount + silentCount) / double(searchAllCount) * 100.0;
}

QString VZSearchProgress::countText() const
{
    return QStringLiteral("共%1个结果").arg(resultCount);
}

QString VZSearchProgress::progressText() const
{
    return QStringLiteral("总进度：%1%").arg(percent(), 0, 'f', 2);
}
