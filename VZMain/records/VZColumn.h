#pragma once

#include "records/VZClassItem.h"
#include "records/VZParser.h"

// Request settings of the category column and of the search column.
struct VZColumn {
    QList<VZClassItemPtr> vzurl_Arr; // category: the categories in display order
    QString vzsearch_Url; // search: "@" keyword, "#" page number
    qint64 vzpageNum = 0; // search: first result page
    QString vzdetailPreUrl; // detail address template, "@" = value of the detail rule
    QString vzdetailPreUrl1; // category: address of the JSON detail POST
    QString vzimgPreUrl; // cover template, "@" = value of the cover rule
    bool vzresponHtml_Yes = false; // answer is HTML (else JSON)
    bool vzresponGet_Yes = false; // search: sent without parameters
    bool vzresponPost_Yes = false; // search: sent by POST
    bool searchWordUtf8IsYes = false;
    bool searchWordOriginalIsYes = false;
    bool urlOriginalIsYes = false; // address used as written
    VZStringMap vzparam_Dic; // POST parameter template
    QStringList vzresponNodeArray; // JSON: path to the item list
    QStringList vzresponNodeChildArray;
    QStringList vzresponNodeComicUrlQArray;
    VZParserPtr vzparser = std::make_shared<VZParser>();

    template <class V> static void visitFields(V&& v)
    {
        v("vzurl_Arr", &VZColumn::vzurl_Arr);
        v("vzsearch_Url", &VZColumn::vzsearch_Url);
        v("vzpageNum", &VZColumn::vzpageNum);
        v("vzdetailPreUrl", &VZColumn::vzdetailPreUrl);
        v("vzdetailPreUrl1", &VZColumn::vzdetailPreUrl1);
        v("vzimgPreUrl", &VZColumn::vzimgPreUrl);
        v("vzresponHtml_Yes", &VZColumn::vzresponHtml_Yes);
        v("vzresponGet_Yes", &VZColumn::vzresponGet_Yes);
        v("vzresponPost_Yes", &VZColumn::vzresponPost_Yes);
        v("searchWordUtf8IsYes", &VZColumn::searchWordUtf8IsYes);
        v("searchWordOriginalIsYes", &VZColumn::searchWordOriginalIsYes);
        v("urlOriginalIsYes", &VZColumn::urlOriginalIsYes);
        v("vzparam_Dic", &VZColumn::vzparam_Dic);
        v("vzresponNodeArray", &VZColumn::vzresponNodeArray);
        v("vzresponNodeChildArray", &VZColumn::vzresponNodeChildArray);
        v("vzresponNodeComicUrlQArray", &VZColumn::vzresponNodeComicUrlQArray);
        v("vzparser", &VZColumn::vzparser);
    }
};

using VZColumnPtr = std::shared_ptr<VZColumn>;

bool operator==(const VZColumn& a, const VZColumn& b);
