#include "browse/search/VZSearchProgress.h"

VZSearchProgress::VZSearchProgress(qint64 searchAllCount, bool oneSource)
    : searchAllCount(searchAllCount)
    , oneSource(oneSource)
{
}

void VZSearchProgress::take(qint64 count)
{
    ++searchFinishedCount;
    resultCount = count;
}

double VZSearchProgress::percent() const
{
    if (oneSource)
        return double(searchFinishedCount) * 100.0;
    // An empty source list still sends one empty answer: no sources means no progress to show.
    if (searchAllCount <= 0)
        return 0.0;
    return double(searchFinishedCount) / double(searchAllCount) * 100.0;
}

QString VZSearchProgress::countText() const
{
    return QStringLiteral("共%1个结果").arg(resultCount);
}

QString VZSearchProgress::progressText() const
{
    return QStringLiteral("总进度：%1%").arg(percent(), 0, 'f', 2);
}
