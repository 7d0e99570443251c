/*
 * Equality by the record's visitFields list; nil and empty texts differ.
 */
#include "records/VZParser.h"

bool operator==(const VZParser& a, const VZParser& b)
{
    return VZFieldsEqual(a, b);
}
