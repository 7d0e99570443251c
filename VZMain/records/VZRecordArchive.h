#pragma once

#include "records/VZChapterModel.h"
#include "records/VZDetailModel.h"
#include "records/VZListModel.h"

#include <QByteArray>
#include <QJsonObject>
#include <optional>

// Keyed archives of title, chapter and detail records (the cloud backup's "ldata.txt" under
// "saveData" and "ddata.txt" under "saveDownData"). Each record is stored under its class name
// with every field under "_" + field name; a nil text is left out. Decoding starts from an
// empty record and sets only what is present; only these three classes, texts, numbers and
// arrays are accepted from an archive.
namespace VZRecordArchive {

QJsonObject encode(const VZListModel& record);
QJsonObject encode(const VZChapterModel& record);
QJsonObject encode(const VZDetailModel& record);

// The record of an archived object of its class, or null for an object of another class.
template <class R> std::shared_ptr<R> decode(const QJsonObject& object);

// An archive holding the array of records under key.
template <class R> QByteArray archivedData(const QString& key, const QList<std::shared_ptr<R>>& records);

// The records archived under key (elements of another class are skipped; a missing key gives
// an empty list), or nothing with a reason in error when the data is not an acceptable archive.
template <class R>
std::optional<QList<std::shared_ptr<R>>> unarchive(
    const QByteArray& data, const QString& key, QString* error = nullptr);

} // namespace VZRecordArchive
