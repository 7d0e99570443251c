/*
 * Categories compare equal when every field listed in visitFields matches.
 */
#include "records/VZClassItem.h"

bool operator==(const VZClassItem& a, const VZClassItem& b)
{
    return VZFieldsEqual(a, b);
}
