/*
 * Holds the request settings for a source's detail page and chapter list, together with two nested
 * rule records: the detail and chapter rules in vzparser and the recommended-title rules in
 * vzParserRecommend. The struct carries no behaviour of its own. Its visitFields list drives the
 * generic JSON reader and writer, field-by-field equality and VZRecordClone. A struct built in
 * code starts with both nested rule records present and empty.
 */
#pragma once

#include "records/VZDetailChaptersParser.h"
#include "records/VZParser.h"

// Request settings of the detail page and chapter list.
struct VZDetailChapterColum {
    bool vzresponHtml_Yes = false;
    bool vzresponGet_Yes = false; // kept for the source editor
    bool vzchapterSort_YES = false; // reverse the chapter list
    bool vzHtmlToJson = false;
    bool urlOriginalIsYes = false; // detail address used as written
    // As an integer field, JSON reading also takes a numeric string such as "1" and turns true or
    // false into 1 or 0.
    qint64 vzchapterParse = 0;
    bool vzWWWReplaceM = false;
    QString vzdetailPreUrl; // chapter address template
    QString vzdetailPreUrl_Recommend;
    QString vzimgPreUrl_Recommend;
    // Written to JSON only when non-empty; reading keeps only text and number entries and replaces
    // the whole map.
    VZStringMap vzreqHeader; // headers of the JSON detail request
    VZStringMap vzparam_Dic; // non-empty: JSON detail by POST
    // Each of these lists is written only when non-empty; when read, numeric elements become
    // decimal text and other non-text elements are dropped.
    QStringList vzdetailChapter_NodeArr;
    QStringList vzdetail_NodeArray;
    QStringList vzchapter_NodeArray;
    QStringList vzinNode_Arr;
    // Created non-null by default; JSON reading replaces it only when its key holds an object, and
    // VZRecordClone gives the copy its own instance.
    VZDetailChaptersParserPtr vzparser = std::make_shared<VZDetailChaptersParser>();
    VZParserPtr vzParserRecommend = std::make_shared<VZParser>();

    // Each field must appear here exactly once, or JSON reading and writing, equality and cloning
    // will skip it.
    template <class V> static void visitFields(V&& v)
    {
        v("vzresponHtml_Yes", &VZDetailChapterColum::vzresponHtml_Yes);
        v("vzresponGet_Yes", &VZDetailChapterColum::vzresponGet_Yes);
        v("vzchapterSort_YES", &VZDetailChapterColum::vzchapterSort_YES);
        v("vzHtmlToJson", &VZDetailChapterColum::vzHtmlToJson);
        v("urlOriginalIsYes", &VZDetailChapterColum::urlOriginalIsYes);
        v("vzchapterParse", &VZDetailChapterColum::vzchapterParse);
        v("vzWWWReplaceM", &VZDetailChapterColum::vzWWWReplaceM);
        v("vzdetailPreUrl", &VZDetailChapterColum::vzdetailPreUrl);
        v("vzdetailPreUrl_Recommend", &VZDetailChapterColum::vzdetailPreUrl_Recommend);
        v("vzimgPreUrl_Recommend", &VZDetailChapterColum::vzimgPreUrl_Recommend);
        v("vzreqHeader", &VZDetailChapterColum::vzreqHeader);
        v("vzparam_Dic", &VZDetailChapterColum::vzparam_Dic);
        v("vzdetailChapter_NodeArr", &VZDetailChapterColum::vzdetailChapter_NodeArr);
        v("vzdetail_NodeArray", &VZDetailChapterColum::vzdetail_NodeArray);
        v("vzchapter_NodeArray", &VZDetailChapterColum::vzchapter_NodeArray);
        v("vzinNode_Arr", &VZDetailChapterColum::vzinNode_Arr);
        v("vzparser", &VZDetailChapterColum::vzparser);
        v("vzParserRecommend", &VZDetailChapterColum::vzParserRecommend);
    }
};

using VZDetailChapterColumPtr = std::shared_ptr<VZDetailChapterColum>;

bool operator==(const VZDetailChapterColum& a, const VZDetailChapterColum& b);
