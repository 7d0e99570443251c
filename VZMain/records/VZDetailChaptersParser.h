/*
 * Holds the rules for pulling the title details and the chapter list out of a detail response, as
 * the nested vzparser of VZDetailChapterColum. It is plain data: every field is a text rule, a
 * flag or an index, and its visitFields list feeds JSON reading, JSON writing and equality. A text
 * rule left out of the JSON stays nil, and nil compares unequal to an empty text.
 */
#pragma once

#include "records/VZRecordFields.h"

// Detail and chapter-list rules.
struct VZDetailChaptersParser {
    QString vzdetailChapterReplace_Url; // JSON detail/chapter request template, "#" = id
    QString vzdetailChapter_Url; // JSON key whose value fills "#"
    // JSON reading accepts a boolean, the words "true" or "false" in any case, or a number, where
    // any non-zero value means true.
    bool vzparse_Yes = false; // JSON detail fetched at the detail address itself
    QString vzseparate_Str; // cuts the id from the detail address
    QString vzupdate_Time;
    QString vzstate_Str;
    QString vzauthor_Str;
    QString vzintro_Str;
    QString vzcover_Img; // kept for the source editor
    QString vzupdatea;
    QString vzupdateJ;
    // Read as plain text like the other rules; whether it holds anything is all the field itself
    // records.
    QString vzxianlulist_Str; // route lists: chapters come as a list of lists
    QString vzlist_Str; // chapter nodes
    QString vzchapter_Name;
    QString vzchapter_Url;
    QString vzchapter_Name1;
    QString vzchapter_Url1;
    // An integer field, so a JSON numeric string such as "2" is read as 2 and a fraction is
    // truncated (2.9 gives 2).
    qint64 vzchapter_UrlIndex = 0;
    QString vzdataCut_Begin;
    QString vzdataCut_End;

    // Listed in declaration order; a field left out here is never read, written or compared.
    template <class V> static void visitFields(V&& v)
    {
        v("vzdetailChapterReplace_Url", &VZDetailChaptersParser::vzdetailChapterReplace_Url);
        v("vzdetailChapter_Url", &VZDetailChaptersParser::vzdetailChapter_Url);
        v("vzparse_Yes", &VZDetailChaptersParser::vzparse_Yes);
        v("vzseparate_Str", &VZDetailChaptersParser::vzseparate_Str);
        v("vzupdate_Time", &VZDetailChaptersParser::vzupdate_Time);
        v("vzstate_Str", &VZDetailChaptersParser::vzstate_Str);
        v("vzauthor_Str", &VZDetailChaptersParser::vzauthor_Str);
        v("vzintro_Str", &VZDetailChaptersParser::vzintro_Str);
        v("vzcover_Img", &VZDetailChaptersParser::vzcover_Img);
        v("vzupdatea", &VZDetailChaptersParser::vzupdatea);
        v("vzupdateJ", &VZDetailChaptersParser::vzupdateJ);
        v("vzxianlulist_Str", &VZDetailChaptersParser::vzxianlulist_Str);
        v("vzlist_Str", &VZDetailChaptersParser::vzlist_Str);
        v("vzchapter_Name", &VZDetailChaptersParser::vzchapter_Name);
        v("vzchapter_Url", &VZDetailChaptersParser::vzchapter_Url);
        v("vzchapter_Name1", &VZDetailChaptersParser::vzchapter_Name1);
        v("vzchapter_Url1", &VZDetailChaptersParser::vzchapter_Url1);
        v("vzchapter_UrlIndex", &VZDetailChaptersParser::vzchapter_UrlIndex);
        v("vzdataCut_Begin", &VZDetailChaptersParser::vzdataCut_Begin);
        v("vzdataCut_End", &VZDetailChaptersParser::vzdataCut_End);
    }
};

using VZDetailChaptersParserPtr = std::shared_ptr<VZDetailChaptersParser>;

bool operator==(const VZDetailChaptersParser& a, const VZDetailChaptersParser& b);
