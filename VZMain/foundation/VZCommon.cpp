/*
 * A single instance, created on first call and never deleted.
 */
#include "VZCommon.h"

VZCommon* VZCommon::DefaultVZCommon()
{
    static VZCommon* instance = new VZCommon;
    return instance;
}
