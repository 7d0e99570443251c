/*
 * Content parsers compare equal when every field listed in visitFields matches.
 */
#include "records/VZContentParser.h"

bool operator==(const VZContentParser& a, const VZContentParser& b)
{
    return VZFieldsEqual(a, b);
}
