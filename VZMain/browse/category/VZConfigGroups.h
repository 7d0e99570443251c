#pragma once

#include "records/VZConfig.h"

#include <QList>

// Sources grouped by kind for the two chooser pages: comic (any kind but 1 and 2), video (1),
// novel (2), each in source-list order.
struct VZConfigGroups {
    QList<VZConfigPtr> configArr;
    QList<VZConfigPtr> videoConfigArr;
    QList<VZConfigPtr> bookConfigArr;

    static VZConfigGroups group(const QList<VZConfigPtr>& sources);
};
