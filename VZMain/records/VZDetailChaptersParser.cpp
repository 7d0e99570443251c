/*
 * Equality by the record's visitFields list; nil and empty texts differ.
 */
#include "records/VZDetailChaptersParser.h"

bool operator==(const VZDetailChaptersParser& a, const VZDetailChaptersParser& b)
{
    return VZFieldsEqual(a, b);
}
