#pragma once

#include "records/VZRecordFields.h"

// One title. Its identity everywhere is vzcomic_Detail_Url.
struct VZListModel {
    QString vzcomic_Img; // cover address
    QString vzcomic_State; // state text as the source gives it; not kept in the database
    QString vzcomic_Name;
    QString vzcomic_Author;
    QString vzcomic_Update;
    QString vzcomic_Intro;
    QString vzcomic_Detail_Url; // identity; for a local title the path of its ".zip"
    QString vzconfigName; // source name
    qint64 vzclassId = 0; // source id
    qint64 type = 0; // 0 comic, 1 video, 2 novel
    QString isupdate;
    QString vzchapterSelectName; // chapter last read
    qint64 vzpageSelectNum = 0; // page reached in that chapter
    qint64 vzchapter_Count = 0;
    qint64 vzchapterUpdateCount = 0;
    qint64 collect = 0; // 1 favourite, 0 history only
    qint64 vzlook_Time = 0; // seconds since 1970
    qint64 stime = 0; // video position in seconds
    qint64 ctime = 0;
    QString vzsort_name;
    QString vzcomicWImg; // wide cover address
    QString vzChapterPath; // cached chapter list folder, relative to the documents folder
    qint64 vzLookType = 0; // 0 read in the application, 1 on the source's site

    template <class V> static void visitFields(V&& v)
    {
        v("vzcomic_Img", &VZListModel::vzcomic_Img);
        v("vzcomic_State", &VZListModel::vzcomic_State);
        v("vzcomic_Name", &VZListModel::vzcomic_Name);
        v("vzcomic_Author", &VZListModel::vzcomic_Author);
        v("vzcomic_Update", &VZListModel::vzcomic_Update);
        v("vzcomic_Intro", &VZListModel::vzcomic_Intro);
        v("vzcomic_Detail_Url", &VZListModel::vzcomic_Detail_Url);
        v("vzconfigName", &VZListModel::vzconfigName);
        v("vzclassId", &VZListModel::vzclassId);
        v("type", &VZListModel::type);
        v("isupdate", &VZListModel::isupdate);
        v("vzchapterSelectName", &VZListModel::vzchapterSelectName);
        v("vzpageSelectNum", &VZListModel::vzpageSelectNum);
        v("vzchapter_Count", &VZListModel::vzchapter_Count);
        v("vzchapterUpdateCount", &VZListModel::vzchapterUpdateCount);
        v("collect", &VZListModel::collect);
        v("vzlook_Time", &VZListModel::vzlook_Time);
        v("stime", &VZListModel::stime);
        v("ctime", &VZListModel::ctime);
        v("vzsort_name", &VZListModel::vzsort_name);
        v("vzcomicWImg", &VZListModel::vzcomicWImg);
        v("vzChapterPath", &VZListModel::vzChapterPath);
        v("vzLookType", &VZListModel::vzLookType);
    }
};

using VZListModelPtr = std::shared_ptr<VZListModel>;

// Every field equal (nil and empty texts differ). Identity is vzcomic_Detail_Url, not this.
bool operator==(const VZListModel& a, const VZListModel& b);
