/*
 * Writes a root object as compact JSON wrapped in a header, and reads it back only after checking
 * the whole tree. `unarchive` rejects text that does not parse to an object, or whose archiver
 * name or `$top` object is missing. It then walks every root value through `checkValue` and
 * `checkObject`, which recurse into arrays and objects. Any object whose class is not in the
 * allowed set stops the walk. The version is written but not consulted when reading.
 */
#include "KSKeyedArchive.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

const QLatin1String FormatKey("$archiver");
const QLatin1String FormatName("KSKeyedArchive");
const QLatin1String VersionKey("$version");
const QLatin1String TopKey("$top");

// Stores the reason only when the caller passed somewhere to put it; always returns false, so
// checks can write "return fail(...)".
bool fail(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

bool checkValue(const QJsonValue& value, const QSet<QString>& allowed, QString* error);

// The class check runs before the members are visited, so an object of a disallowed class fails
// without its contents being looked at. For example, {"$class":"X","n":[1,null]} passes with
// allowed {"X"} and fails with an empty set.
bool checkObject(const QJsonObject& object, const QSet<QString>& allowed, QString* error)
{
    const QJsonValue name = object.value(KSKeyedArchive::ClassKey);
    if (!name.isString())
        return fail(error, QStringLiteral("archived object without a class name"));
    if (!allowed.contains(name.toString()))
        return fail(error, QStringLiteral("archived object of unexpected class %1").arg(name.toString()));
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // `$class` is skipped because it was checked above; every other member is checked
        // recursively. The first failure's reason is kept, because nested calls return false
        // without writing again.
        if (it.key() != KSKeyedArchive::ClassKey && !checkValue(it.value(), allowed, error))
            return false;
    }
    return true;
}

bool checkValue(const QJsonValue& value, const QSet<QString>& allowed, QString* error)
{
    switch (value.type()) {
    case QJsonValue::String:
    case QJsonValue::Double:
    case QJsonValue::Null:
        return true;
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        for (const QJsonValue& element : array) {
            if (!checkValue(element, allowed, error))
                return false;
        }
        return true;
    }
    case QJsonValue::Object:
        return checkObject(value.toObject(), allowed, error);
    // Booleans and undefined values land here, so an archive holding true or false is rejected.
    default:
        return fail(error, QStringLiteral("archived value of unexpected kind"));
    }
}

} // namespace

namespace KSKeyedArchive {

QJsonObject object(const QString& className)
{
    return QJsonObject { { ClassKey, className } };
}

QString className(const QJsonObject& object)
{
    return object.value(ClassKey).toString();
}

QByteArray archivedData(const QJsonObject& root)
{
    // The archive reads {"$archiver":"KSKeyedArchive","$version":1,"$top":root}.
    const QJsonObject archive { { FormatKey, FormatName }, { VersionKey, 1 }, { TopKey, root } };
    return QJsonDocument(archive).toJson(QJsonDocument::Compact);
}

std::optional<QJsonObject> unarchive(
    const QByteArray& data, const QSet<QString>& allowedClasses, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        fail(error, QStringLiteral("not a keyed archive"));
        return std::nullopt;
    }
    const QJsonObject archive = document.object();
    if (archive.value(FormatKey).toString() != FormatName || !archive.value(TopKey).isObject()) {
        fail(error, QStringLiteral("not a keyed archive"));
        return std::nullopt;
    }
    const QJsonObject root = archive.value(TopKey).toObject();
    // The root itself needs no class name; only objects nested in it do.
    for (auto it = root.constBegin(); it != root.constEnd(); ++it) {
        if (!checkValue(it.value(), allowedClasses, error))
            return std::nullopt;
    }
    return root;
}

} // namespace KSKeyedArchive
