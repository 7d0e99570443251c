#pragma once

#include "records/VZRecordFields.h"

// Home-page record of the built-in source set.
struct VZHomeList {
    qint64 vzconfigId = 0; // the source of the two sections
    QString vzfst_Url;
    QString vzfst_Url1;

    template <class V> static void visitFields(V&& v)
    {
        v("vzconfigId", &VZHomeList::vzconfigId);
        v("vzfst_Url", &VZHomeList::vzfst_Url);
        v("vzfst_Url1", &VZHomeList::vzfst_Url1);
    }
};

using VZHomeListPtr = std::shared_ptr<VZHomeList>;

bool operator==(const VZHomeList& a, const VZHomeList& b);
