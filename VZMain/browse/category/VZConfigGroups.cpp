/*
 * Splits sources into video (type 1), novel (type 2) and comic (any other type) lists, skipping
 * null entries and keeping the input order.
 */
#include "browse/category/VZConfigGroups.h"

VZConfigGroups VZConfigGroups::group(const QList<VZConfigPtr>& sources)
{
    VZConfigGroups groups;
    for (const VZConfigPtr& config : sources) {
        if (!config)
            continue;
        if (config->vzconfigType == 1)
            groups.videoConfigArr.append(config);
        else if (config->vzconfigType == 2)
            groups.bookConfigArr.append(config);
        else
            groups.configArr.append(config);
    }
    return groups;
}
