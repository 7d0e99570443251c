#pragma once

#include "records/VZRecordFields.h"

// One category of a source's category column.
struct VZClassItem {
    QString vzname_Str; // name shown in the categories tab
    QString vzurl_Str; // list address; "@" page number, "$" today as yyyy-MM-dd
    qint64 vzpageNum = 0; // first page number
    QString jingStr; // replaces "###" in POST parameters
    QString qianStr; // replaces "$$$" in POST parameters
    QString tanStr; // replaces "!!!" in POST parameters

    template <class V> static void visitFields(V&& v)
    {
        v("vzname_Str", &VZClassItem::vzname_Str);
        v("vzurl_Str", &VZClassItem::vzurl_Str);
        v("vzpageNum", &VZClassItem::vzpageNum);
        v("jingStr", &VZClassItem::jingStr);
        v("qianStr", &VZClassItem::qianStr);
        v("tanStr", &VZClassItem::tanStr);
    }
};

using VZClassItemPtr = std::shared_ptr<VZClassItem>;

bool operator==(const VZClassItem& a, const VZClassItem& b);
