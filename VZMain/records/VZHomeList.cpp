/*
 * Equality by the record's visitFields list; nil and empty texts differ.
 */
#include "records/VZHomeList.h"

bool operator==(const VZHomeList& a, const VZHomeList& b)
{
    return VZFieldsEqual(a, b);
}
