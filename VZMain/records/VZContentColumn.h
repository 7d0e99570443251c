/*
 * Holds a source's settings for requesting chapter content: headers, POST parameters, method and
 * format flags, address prefixes and suffixes, the Referer choice, and the nested content parser.
 * Every field is a plain value defaulting to false, zero or empty, except the parser, which is
 * built at construction. visitFields names each field once, and equality and JSON conversion walk
 * that list, so a new field must be added there as well.
 */
#pragma once

#include "records/VZContentParser.h"

// Request settings of chapter content.
struct VZContentColumn {
    VZStringMap vzreqHeader;
    VZStringMap vzparam_Dic;
    bool vzstring_Yes = false;
    bool vzstringOne_Yes = false; // one image per page
    bool vzstringOne_Parselist = false;
    bool vznoRequest_Yes = false;
    bool vzrequest_Yes = false; // by HTTP request, else by hidden web view
    bool vzLoadUrlNoEncoding_Yes = false;
    bool vzresponPost_Yes = false;
    bool vzresponHtml_Yes = false;
    // This flag is read in the opposite sense to VZColumn's field of the same name, so the two
    // must not be treated alike.
    bool urlOriginalIsYes = false; // here YES means percent-encode the chapter address
    QString vzprefix_Url;
    QString vzprefix_Url1;
    QString vzsuffix_Url;
    QString vzNextPrefix_Url;
    // Any value other than 1 or 2, including the default 0, sends no Referer.
    qint64 vzreferIsYes = 0; // 1 vzrefer, 2 the chapter address, else no Referer
    QString vzrefer;
    QStringList vzresponNodeUrlArr;
    // The parser exists from construction, and the site reader's allow-list lookup dereferences it
    // without a null check, so it must never be reset to null.
    VZContentParserPtr vzparser = std::make_shared<VZContentParser>();

    // These names are the field keys, and the visiting order follows this list.
    template <class V> static void visitFields(V&& v)
    {
        v("vzreqHeader", &VZContentColumn::vzreqHeader);
        v("vzparam_Dic", &VZContentColumn::vzparam_Dic);
        v("vzstring_Yes", &VZContentColumn::vzstring_Yes);
        v("vzstringOne_Yes", &VZContentColumn::vzstringOne_Yes);
        v("vzstringOne_Parselist", &VZContentColumn::vzstringOne_Parselist);
        v("vznoRequest_Yes", &VZContentColumn::vznoRequest_Yes);
        v("vzrequest_Yes", &VZContentColumn::vzrequest_Yes);
        v("vzLoadUrlNoEncoding_Yes", &VZContentColumn::vzLoadUrlNoEncoding_Yes);
        v("vzresponPost_Yes", &VZContentColumn::vzresponPost_Yes);
        v("vzresponHtml_Yes", &VZContentColumn::vzresponHtml_Yes);
        v("urlOriginalIsYes", &VZContentColumn::urlOriginalIsYes);
        v("vzprefix_Url", &VZContentColumn::vzprefix_Url);
        v("vzprefix_Url1", &VZContentColumn::vzprefix_Url1);
        v("vzsuffix_Url", &VZContentColumn::vzsuffix_Url);
        v("vzNextPrefix_Url", &VZContentColumn::vzNextPrefix_Url);
        v("vzreferIsYes", &VZContentColumn::vzreferIsYes);
        v("vzrefer", &VZContentColumn::vzrefer);
        v("vzresponNodeUrlArr", &VZContentColumn::vzresponNodeUrlArr);
        v("vzparser", &VZContentColumn::vzparser);
    }
};

using VZContentColumnPtr = std::shared_ptr<VZContentColumn>;

bool operator==(const VZContentColumn& a, const VZContentColumn& b);
