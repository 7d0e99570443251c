#pragma once

// Records shared across the application (each a plain struct with one field list, visitFields):
//   VZListModel.h     VZListModel, VZListModelPtr        one title
//   VZChapterModel.h  VZChapterModel, VZChapterModelPtr  one chapter
//   VZDetailModel.h   VZDetailModel, VZDetailModelPtr    one parsed detail page
//   VZConfig.h        VZConfig, VZConfigPtr              one source, with VZColumn, VZClassItem,
//                     VZParser, VZDetailChapterColum, VZDetailChaptersParser, VZContentColumn,
//                     VZContentParser (each with its ...Ptr); VZHomeList.h: VZHomeList
// Nested records are never null after construction or reading; an empty list stands for nil.
//
//   VZRecordJson.h    VZRecordJson::fromJson<R>(QJsonObject), toJson(record), readInto(record, object)
//   VZConfigFromJson(object) / VZConfigToJson(config) below are the source-file JSON of one source
//   VZRecordFields.h  VZFieldsEqual(a, b), VZRecordClone(record) (deep copy)
//   VZRecordArchive.h VZRecordArchive::archivedData(key, records) / unarchive<R>(data, key, error)
//   VZSourceFile.h    VZSourceFile::read(path, &error) -> VZConfigPtr (null on failure),
//                     readData(bytes, &error), write(config, path, &error), writeNamed(config, folder),
//                     encodeObject(json) / decodeObject(text, &error) for any enciphered JSON object
//                     (the built-in set), setting key VZSourceFilePasswordKey

#include "records/VZColumn.h"
#include "records/VZContentColumn.h"
#include "records/VZDetailChapterColum.h"

#include <QJsonObject>

// One source: how to request a web site's pages and how to read its answers.
struct VZConfig {
    qint64 vzconfigId = 0; // unique among installed sources; titles' vzclassId; downloads folder
    QString vzconfigName;
    qint64 vzconfigType = 0; // 0 comic, 1 video, 2 novel
    qint64 vzsearchType
        = 0; // scope of the search chooser's entries (id -1): 0 all, 1 comic, 2 video, 3 novel
    qint64 vzvideoDetailType = 0; // video page variant: 1, 2 or 3
    bool vzlookWay = false; // chapters are read on the source's own site
    qint64 vzconfigUserCreate = 0; // 11: made in the source editor
    bool vzdetailIsJson = false;
    VZStringMap vzreqHeader; // request headers
    VZColumnPtr vzclass_Column = std::make_shared<VZColumn>();
    VZColumnPtr vzsearch_Column = std::make_shared<VZColumn>();
    VZDetailChapterColumPtr vzdetailChapter_Colum = std::make_shared<VZDetailChapterColum>();
    VZContentColumnPtr vzcontent_Colum = std::make_shared<VZContentColumn>();

    // The file this source was read from (empty when it came from elsewhere). Not a field: never
    // written, compared or archived.
    QString sourceFilePath;
    // Other files holding the very same source, which the store lists once (as read from
    // sourceFilePath); deleting the source removes them too. Not a field either.
    QStringList twinFilePaths;

    template <class V> static void visitFields(V&& v)
    {
        v("vzconfigId", &VZConfig::vzconfigId);
        v("vzconfigName", &VZConfig::vzconfigName);
        v("vzconfigType", &VZConfig::vzconfigType);
        v("vzsearchType", &VZConfig::vzsearchType);
        v("vzvideoDetailType", &VZConfig::vzvideoDetailType);
        v("vzlookWay", &VZConfig::vzlookWay);
        v("vzconfigUserCreate", &VZConfig::vzconfigUserCreate);
        v("vzdetailIsJson", &VZConfig::vzdetailIsJson);
        v("vzreqHeader", &VZConfig::vzreqHeader);
        v("vzclass_Column", &VZConfig::vzclass_Column);
        v("vzsearch_Column", &VZConfig::vzsearch_Column);
        v("vzdetailChapter_Colum", &VZConfig::vzdetailChapter_Colum);
        v("vzcontent_Colum", &VZConfig::vzcontent_Colum);
    }
};

using VZConfigPtr = std::shared_ptr<VZConfig>;

bool operator==(const VZConfig& a, const VZConfig& b);

// The JSON object of a source file and back.
VZConfigPtr VZConfigFromJson(const QJsonObject& object);
QJsonObject VZConfigToJson(const VZConfig& config);
