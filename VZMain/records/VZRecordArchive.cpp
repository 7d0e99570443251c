/*
 * Turns title, chapter and detail records into keyed-archive objects and back, walking each
 * record's visitFields list. An object's class name ties it to a record type. The same names form
 * the set of classes that KSKeyedArchive::unarchive may accept. Encoding and decoding recurse into
 * arrays of nested records. The explicit instantiations at the end make decode, archivedData and
 * unarchive available for these three record types only.
 */
#include "records/VZRecordArchive.h"

#include "store/KSKeyedArchive.h"

#include <QJsonArray>

namespace {

QString classNameOf(const VZListModel*)
{
    return QStringLiteral("VZListModel");
}
QString classNameOf(const VZChapterModel*)
{
    return QStringLiteral("VZChapterModel");
}
QString classNameOf(const VZDetailModel*)
{
    return QStringLiteral("VZDetailModel");
}

// Built once on first use; it is the allow-list passed to KSKeyedArchive::unarchive.
const QSet<QString>& archivedClasses()
{
    static const QSet<QString> classes { classNameOf(static_cast<VZListModel*>(nullptr)),
        classNameOf(static_cast<VZChapterModel*>(nullptr)),
        classNameOf(static_cast<VZDetailModel*>(nullptr)) };
    return classes;
}

// Prefixes the field name with an underscore: "vzcomic_Name" becomes "_vzcomic_Name".
QString archiveKey(const char* fieldName)
{
    return QLatin1Char('_') + QLatin1String(fieldName);
}

// Uses the exact integer when the number is integral; otherwise it truncates, so 3.7 gives 3. A
// value beyond about ±9.2e18, or NaN, gives 0.
qint64 integerOf(const QJsonValue& number)
{
    const double d = number.toDouble();
    const qint64 truncated = (d > -9.2e18 && d < 9.2e18) ? static_cast<qint64>(d) : 0;
    return number.toInteger(truncated);
}

// Texts, integers and arrays of records are the only field types with an archive form; any other
// type stops compilation at the static_assert.
template <class R> QJsonObject encodeRecord(const R& record)
{
    QJsonObject object = KSKeyedArchive::object(classNameOf(&record));
    R::visitFields([&](const char* name, auto member) {
        const auto& field = record.*member;
        using T = std::remove_cvref_t<decltype(field)>;
        if constexpr (std::is_same_v<T, QString>) {
            // A nil text is left out, so decoding keeps it nil and equality, which tells nil from
            // empty, still holds after a round trip.
            if (!field.isNull())
                object.insert(archiveKey(name), field);
        } else if constexpr (std::is_same_v<T, qint64>) {
            object.insert(archiveKey(name), field);
        } else if constexpr (VZIsRecordList<T>::value) {
            QJsonArray array;
            // Null elements are dropped. An empty list is still written as an empty array.
            for (const auto& element : field) {
                if (element)
                    array.append(encodeRecord(*element));
            }
            object.insert(archiveKey(name), array);
        } else {
            static_assert(!sizeof(T), "field type without an archive form");
        }
    });
    return object;
}

template <class R> std::shared_ptr<R> decodeRecord(const QJsonObject& object)
{
    // An object whose class name differs from R's gives null, which the callers treat as "skip
    // this element".
    if (KSKeyedArchive::className(object) != classNameOf(static_cast<R*>(nullptr)))
        return nullptr;
    auto record = std::make_shared<R>();
    R::visitFields([&](const char* name, auto member) {
        const QJsonValue value = object.value(archiveKey(name));
        auto& field = (*record).*member;
        using T = std::remove_cvref_t<decltype(field)>;
        // A value of the wrong JSON type leaves the field at its default rather than failing the
        // whole record.
        if constexpr (std::is_same_v<T, QString>) {
            if (value.isString())
                field = value.toString();
        } else if constexpr (std::is_same_v<T, qint64>) {
            if (value.isDouble())
                field = integerOf(value);
        } else if constexpr (VZIsRecordList<T>::value) {
            using Element = typename VZIsRecordList<T>::Record;
            // A missing key gives an empty array, so the list stays empty; elements of another
            // class are skipped.
            const QJsonArray array = value.toArray();
            for (const QJsonValue& element : array) {
                if (auto decoded = decodeRecord<Element>(element.toObject()))
                    field.append(decoded);
            }
        } else {
            static_assert(!sizeof(T), "field type without an archive form");
        }
    });
    return record;
}

} // namespace

namespace VZRecordArchive {

QJsonObject encode(const VZListModel& record)
{
    return encodeRecord(record);
}

QJsonObject encode(const VZChapterModel& record)
{
    return encodeRecord(record);
}

QJsonObject encode(const VZDetailModel& record)
{
    return encodeRecord(record);
}

template <class R> std::shared_ptr<R> decode(const QJsonObject& object)
{
    return decodeRecord<R>(object);
}

// Null records are skipped; the array sits under key in the root object handed to KSKeyedArchive.
template <class R> QByteArray archivedData(const QString& key, const QList<std::shared_ptr<R>>& records)
{
    QJsonArray array;
    for (const auto& record : records) {
        if (record)
            array.append(encodeRecord(*record));
    }
    return KSKeyedArchive::archivedData(QJsonObject { { key, array } });
}

template <class R>
std::optional<QList<std::shared_ptr<R>>> unarchive(const QByteArray& data, const QString& key, QString* error)
{
    // Failure comes only from KSKeyedArchive rejecting the data; it fills error and this returns
    // nullopt.
    const auto root = KSKeyedArchive::unarchive(data, archivedClasses(), error);
    if (!root)
        return std::nullopt;
    QList<std::shared_ptr<R>> records;
    // A root without key, or with a non-array value under it, gives an empty list rather than a
    // failure.
    const QJsonArray array = root->value(key).toArray();
    for (const QJsonValue& element : array) {
        if (auto record = decodeRecord<R>(element.toObject()))
            records.append(record);
    }
    return records;
}

// Explicit instantiations for the three archived record types; other types have no definitions to
// link against.
#define VZ_ARCHIVED_RECORD(R)                                                                                \
    template std::shared_ptr<R> decode<R>(const QJsonObject&);                                               \
    template QByteArray archivedData<R>(const QString&, const QList<std::shared_ptr<R>>&);                   \
    template std::optional<QList<std::shared_ptr<R>>> unarchive<R>(                                          \
        const QByteArray&, const QString&, QString*);

VZ_ARCHIVED_RECORD(VZListModel)
VZ_ARCHIVED_RECORD(VZChapterModel)
VZ_ARCHIVED_RECORD(VZDetailModel)

} // namespace VZRecordArchive
