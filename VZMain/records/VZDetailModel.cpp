/*
 * Equality by the record's visitFields list; nil and empty texts differ.
 */
#include "records/VZDetailModel.h"

bool operator==(const VZDetailModel& a, const VZDetailModel& b)
{
    return VZFieldsEqual(a, b);
}
