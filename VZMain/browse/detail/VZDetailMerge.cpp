/*
 * Merges a detail-page answer into a title record only where the answer holds real text, so
 * placeholders such as "null" never overwrite stored values, and derives the header's state line
 * from the record.
 */
#include "browse/detail/VZDetailMerge.h"

bool VZDetailMerge::isUsableText(const QString& text)
{
    return !text.isEmpty() && text != QLatin1String("null") && text != QLatin1String("(null)");
}

void VZDetailMerge::mergeDetail(VZListModel& title, const VZDetailModel& detail)
{
    if (isUsableText(detail.vzcomic_Intro))
        title.vzcomic_Intro = detail.vzcomic_Intro;
    if (isUsableText(detail.vzcomic_Author))
        title.vzcomic_Author = detail.vzcomic_Author;
    if (isUsableText(detail.vzcomic_Update))
        title.vzcomic_Update = detail.vzcomic_Update;
}

QString VZDetailMerge::updateText(const VZListModel& title)
{
    // A state of "1" marks a finished title and wins over any update text.
    if (title.vzcomic_State == QLatin1String("1"))
        return QStringLiteral("已完结");
    if (isUsableText(title.vzcomic_Update))
        return title.vzcomic_Update;
    return QStringLiteral("未知");
}
