/*
 * Columns compare field by field, nested parser and category list included.
 */
#include "records/VZColumn.h"

bool operator==(const VZColumn& a, const VZColumn& b)
{
    return VZFieldsEqual(a, b);
}
