/*
 * Holds a source's rules for reading chapter content: type selectors, list and image address
 * rules, image-number rules, cut markers, next-chapter rules and the web views' allow-list. Each
 * field is a plain value defaulting to zero, false or empty, with no nested records. visitFields
 * lists every field once by name for the equality and serialization helpers, and a member missing
 * from that list is neither compared nor serialized, as the non-field members of VZConfig show.
 */
#pragma once

#include "records/VZRecordFields.h"

// Chapter content rules.
struct VZContentParser {
    // Zero, the default, is the value used whenever a source sets no recipe.
    qint64 vzparserType = 0; // image-list recipe; novel JSON: 1 = Base64 text
    qint64 vzimgParserType = 0;
    qint64 vzNextChapterParserType = 0;
    VZStringMap imgUrlReplaceDic; // replacements applied to every image address
    QString vzlist_Str;
    QString vzlist_Str1;
    QString vzNextchapterUrl;
    QString vzNextchapterUrlMark;
    QString vzContent; // novel text rule
    QString vzimg_Url;
    QString vzimg_Url1;
    QString vzimgCutStr;
    qint64 vzimgCutIndex = 0;
    // These are kept as rule text, unlike VZChapterModel's numeric image range.
    QString vzstart_Num;
    QString vzend_Num;
    QString vzcount;
    QString vzchapter_Domain;
    QString vzconfigUrl;
    QString vzrule;
    QString vzchapter_Id;
    QString vzseparate_Str;
    // The site reader passes this list to its navigation check on every navigation, so editing it
    // changes which pages that view may open.
    QStringList vzfifter_Arr; // web views allow only addresses containing one of these
    QString vzdataCut_Begin;
    QString vzdataCut_End;
    // This flag defaults to false, so escapes in the list are left as they are unless a source
    // sets it.
    bool vzIsUnicode = false; // image list holds "\u" escapes

    // A field left out of this list is skipped by every helper that visits fields.
    template <class V> static void visitFields(V&& v)
    {
        v("vzparserType", &VZContentParser::vzparserType);
        v("vzimgParserType", &VZContentParser::vzimgParserType);
        v("vzNextChapterParserType", &VZContentParser::vzNextChapterParserType);
        v("imgUrlReplaceDic", &VZContentParser::imgUrlReplaceDic);
        v("vzlist_Str", &VZContentParser::vzlist_Str);
        v("vzlist_Str1", &VZContentParser::vzlist_Str1);
        v("vzNextchapterUrl", &VZContentParser::vzNextchapterUrl);
        v("vzNextchapterUrlMark", &VZContentParser::vzNextchapterUrlMark);
        v("vzContent", &VZContentParser::vzContent);
        v("vzimg_Url", &VZContentParser::vzimg_Url);
        v("vzimg_Url1", &VZContentParser::vzimg_Url1);
        v("vzimgCutStr", &VZContentParser::vzimgCutStr);
        v("vzimgCutIndex", &VZContentParser::vzimgCutIndex);
        v("vzstart_Num", &VZContentParser::vzstart_Num);
        v("vzend_Num", &VZContentParser::vzend_Num);
        v("vzcount", &VZContentParser::vzcount);
        v("vzchapter_Domain", &VZContentParser::vzchapter_Domain);
        v("vzconfigUrl", &VZContentParser::vzconfigUrl);
        v("vzrule", &VZContentParser::vzrule);
        v("vzchapter_Id", &VZContentParser::vzchapter_Id);
        v("vzseparate_Str", &VZContentParser::vzseparate_Str);
        v("vzfifter_Arr", &VZContentParser::vzfifter_Arr);
        v("vzdataCut_Begin", &VZContentParser::vzdataCut_Begin);
        v("vzdataCut_End", &VZContentParser::vzdataCut_End);
        v("vzIsUnicode", &VZContentParser::vzIsUnicode);
    }
};

using VZContentParserPtr = std::shared_ptr<VZContentParser>;

bool operator==(const VZContentParser& a, const VZContentParser& b);
