#pragma once

#include "records/VZListModel.h"

// One parsed detail page; never stored in the database.
struct VZDetailModel {
    QString vzcomic_Img;
    QString vzcomic_State;
    QString vzcomic_Name;
    QString vzcomic_Author;
    QString vzcomic_Update;
    QString vzcomic_Intro;
    // Recommended titles of an HTML detail page with a single chapter list; empty otherwise.
    QList<VZListModelPtr> vzcomic_Recommend;

    template <class V> static void visitFields(V&& v)
    {
        v("vzcomic_Img", &VZDetailModel::vzcomic_Img);
        v("vzcomic_State", &VZDetailModel::vzcomic_State);
        v("vzcomic_Name", &VZDetailModel::vzcomic_Name);
        v("vzcomic_Author", &VZDetailModel::vzcomic_Author);
        v("vzcomic_Update", &VZDetailModel::vzcomic_Update);
        v("vzcomic_Intro", &VZDetailModel::vzcomic_Intro);
        v("vzcomic_Recommend", &VZDetailModel::vzcomic_Recommend);
    }
};

using VZDetailModelPtr = std::shared_ptr<VZDetailModel>;

bool operator==(const VZDetailModel& a, const VZDetailModel& b);
