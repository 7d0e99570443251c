/*
 * Equality by the record's visitFields list; nil and empty texts differ.
 */
#include "records/VZListModel.h"

bool operator==(const VZListModel& a, const VZListModel& b)
{
    return VZFieldsEqual(a, b);
}
