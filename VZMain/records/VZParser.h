#pragma once

#include "records/VZRecordFields.h"

// Item rules of a list, a search or the recommended titles of a detail page. Over HTML each
// rule is relative to the item node; over JSON each holds a key of the item.
struct VZParser {
    QString vzlist_Str; // item nodes; XPath alternatives may be joined by "$"
    QString vzname_Str;
    QString vzauthor_Str;
    QString vzstate_Str;
    QString vzupdate_Time; // a numeric JSON value is seconds since 1970
    QString vzintro_Str;
    QString vzreplaceImg_Url; // search by POST: cover template, "@" = cover value
    qint64 vzimgType = 0; // 1: cover built from the detail address path
    QString vzimg_Url; // cover rule
    QString vzimg_UrlSep;
    QString vzcomic_Url; // detail address rule
    QString vzcomic_UrlJ; // search JSON: key replacing "#" in the detail address
    QString vzcomic_UrlQ; // search JSON: key replacing "$" in the detail address
    QString vzdataCut_Begin;
    QString vzdataCut_End;
    QString vzcomicWImg; // wide cover rule
    QString vzcomicWImgSeparatedStr;
    bool vzDetailUrl_Cut = false; // search: cut the detail address at the last vzDetailUrlSep
    QString vzDetailUrlSep;

    template <class V> static void visitFields(V&& v)
    {
        v("vzlist_Str", &VZParser::vzlist_Str);
        v("vzname_Str", &VZParser::vzname_Str);
        v("vzauthor_Str", &VZParser::vzauthor_Str);
        v("vzstate_Str", &VZParser::vzstate_Str);
        v("vzupdate_Time", &VZParser::vzupdate_Time);
        v("vzintro_Str", &VZParser::vzintro_Str);
        v("vzreplaceImg_Url", &VZParser::vzreplaceImg_Url);
        v("vzimgType", &VZParser::vzimgType);
        v("vzimg_Url", &VZParser::vzimg_Url);
        v("vzimg_UrlSep", &VZParser::vzimg_UrlSep);
        v("vzcomic_Url", &VZParser::vzcomic_Url);
        v("vzcomic_UrlJ", &VZParser::vzcomic_UrlJ);
        v("vzcomic_UrlQ", &VZParser::vzcomic_UrlQ);
        v("vzdataCut_Begin", &VZParser::vzdataCut_Begin);
        v("vzdataCut_End", &VZParser::vzdataCut_End);
        v("vzcomicWImg", &VZParser::vzcomicWImg);
        v("vzcomicWImgSeparatedStr", &VZParser::vzcomicWImgSeparatedStr);
        v("vzDetailUrl_Cut", &VZParser::vzDetailUrl_Cut);
        v("vzDetailUrlSep", &VZParser::vzDetailUrlSep);
    }
};

using VZParserPtr = std::shared_ptr<VZParser>;

bool operator==(const VZParser& a, const VZParser& b);
