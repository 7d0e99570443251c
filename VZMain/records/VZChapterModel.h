#pragma once

#include "records/VZRecordFields.h"

// One chapter of a title. A download row's identity is vzchapter_Url.
struct VZChapterModel {
    QString vzchapter_Url; // identity
    QString vzchapter_Name;
    QString vzchapter_Domain; // from a JSON chapter list, for image addresses built without a request
    QString vzconfigUrl; // address prefix from a JSON chapter list
    QString vzrule; // path rule from a JSON chapter list
    QString vzchapter_Id; // fills "$$$" of a content POST
    qint64 vzstart_Num = 0; // first image number
    qint64 vzend_Num = 0; // last image number
    qint64 vzload_State = 0; // 0 not queued, 1 queued or unfinished, 2 finished
    QString vz_filedUrl; // downloaded images folder, relative to the documents folder
    QString vz_comicName;
    QString vz_comicUrl; // the title's detail address
    qint64 vz_loc = 0; // position in the chapter list, 0-based
    qint64 vzclassId = 0; // source id

    template <class V> static void visitFields(V&& v)
    {
        v("vzchapter_Url", &VZChapterModel::vzchapter_Url);
        v("vzchapter_Name", &VZChapterModel::vzchapter_Name);
        v("vzchapter_Domain", &VZChapterModel::vzchapter_Domain);
        v("vzconfigUrl", &VZChapterModel::vzconfigUrl);
        v("vzrule", &VZChapterModel::vzrule);
        v("vzchapter_Id", &VZChapterModel::vzchapter_Id);
        v("vzstart_Num", &VZChapterModel::vzstart_Num);
        v("vzend_Num", &VZChapterModel::vzend_Num);
        v("vzload_State", &VZChapterModel::vzload_State);
        v("vz_filedUrl", &VZChapterModel::vz_filedUrl);
        v("vz_comicName", &VZChapterModel::vz_comicName);
        v("vz_comicUrl", &VZChapterModel::vz_comicUrl);
        v("vz_loc", &VZChapterModel::vz_loc);
        v("vzclassId", &VZChapterModel::vzclassId);
    }
};

using VZChapterModelPtr = std::shared_ptr<VZChapterModel>;

bool operator==(const VZChapterModel& a, const VZChapterModel& b);
