/*
 * Content columns compare field by field, the nested content parser included.
 */
#include "records/VZContentColumn.h"

bool operator==(const VZContentColumn& a, const VZContentColumn& b)
{
    return VZFieldsEqual(a, b);
}
