#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <optional>

// A keyed archive: a tree of objects that each carry their class name, kept as JSON text.
// Values are texts, numbers, arrays and objects; an object's class name is under "$class".
// Reading accepts nothing else and only objects of the classes the caller names, so an archive
// from elsewhere cannot smuggle in a type the reader does not expect.
namespace KSKeyedArchive {

inline constexpr QLatin1String ClassKey { "$class" };

// An empty archived object of the named class.
QJsonObject object(const QString& className);
QString className(const QJsonObject& object);

// The archive of the root values (key to value).
QByteArray archivedData(const QJsonObject& root);

// The root values, or nothing (and a reason in error) when the data is not an archive or holds
// a value of another kind or an object of a class outside allowedClasses. A null value stands
// for an absent one and is accepted.
std::optional<QJsonObject> unarchive(
    const QByteArray& data, const QSet<QString>& allowedClasses, QString* error = nullptr);

} // namespace KSKeyedArchive
