/*
 * Equality by the record's visitFields list; nil and empty texts differ.
 */
#include "records/VZDetailChapterColum.h"

bool operator==(const VZDetailChapterColum& a, const VZDetailChapterColum& b)
{
    return VZFieldsEqual(a, b);
}
