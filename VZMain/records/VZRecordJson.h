#pragma once

#include "records/VZRecordFields.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

// The JSON form of records, as source files hold it: keys are field names, nested records are
// objects, arrays of records are arrays of objects.
//
// Reading: keys that name no field are ignored, absent keys leave their fields empty, and a
// value of the wrong type leaves its field empty while the rest is still read. Integer and flag
// fields also take numbers written as JSON strings ("1"); a flag takes any non-zero number.
//
// Writing: every integer and flag is written (flags as booleans), texts only when not nil,
// dictionaries, lists and arrays only when not empty, nested records when present.
namespace VZRecordJson {

void read(QString& field, const QJsonValue& value);
void read(qint64& field, const QJsonValue& value);
void read(bool& field, const QJsonValue& value);
void read(VZStringMap& field, const QJsonValue& value);
void read(QStringList& field, const QJsonValue& value);
template <class R> void read(std::shared_ptr<R>& field, const QJsonValue& value);
template <class R> void read(QList<std::shared_ptr<R>>& field, const QJsonValue& value);

// Undefined means "leave the key out".
QJsonValue write(const QString& field);
QJsonValue write(qint64 field);
QJsonValue write(bool field);
QJsonValue write(const VZStringMap& field);
QJsonValue write(const QStringList& field);
template <class R> QJsonValue write(const std::shared_ptr<R>& field);
template <class R> QJsonValue write(const QList<std::shared_ptr<R>>& field);

template <class R> void readInto(R& record, const QJsonObject& object)
{
    R::visitFields([&](const char* name, auto member) {
        const auto it = object.constFind(QLatin1String(name));
        if (it != object.constEnd())
            read(record.*member, *it);
    });
}

template <class R> std::shared_ptr<R> fromJson(const QJsonObject& object)
{
    auto record = std::make_shared<R>();
    readInto(*record, object);
    return record;
}

template <class R> QJsonObject toJson(const R& record)
{
    QJsonObject object;
    R::visitFields([&](const char* name, auto member) {
        const QJsonValue value = write(record.*member);
        if (!value.isUndefined())
            object.insert(QLatin1String(name), value);
    });
    return object;
}

template <class R> void read(std::shared_ptr<R>& field, const QJsonValue& value)
{
    if (value.isObject())
        field = fromJson<R>(value.toObject());
}

template <class R> void read(QList<std::shared_ptr<R>>& field, const QJsonValue& value)
{
    if (!value.isArray())
        return;
    QList<std::shared_ptr<R>> records;
    for (const QJsonValue& element : value.toArray()) {
        if (element.isObject())
            records.append(fromJson<R>(element.toObject()));
    }
    field = records;
}

template <class R> QJsonValue write(const std::shared_ptr<R>& field)
{
    if (!field)
        return QJsonValue(QJsonValue::Undefined);
    return toJson(*field);
}

template <class R> QJsonValue write(const QList<std::shared_ptr<R>>& field)
{
    QJsonArray array;
    for (const auto& record : field) {
        if (record)
            array.append(toJson(*record));
    }
    if (array.isEmpty())
        return QJsonValue(QJsonValue::Undefined);
    return array;
}

} // namespace VZRecordJson
