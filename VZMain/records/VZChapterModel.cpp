/*
 * Chapters compare equal when every field listed in visitFields matches.
 */
#include "records/VZChapterModel.h"

bool operator==(const VZChapterModel& a, const VZChapterModel& b)
{
    return VZFieldsEqual(a, b);
}
