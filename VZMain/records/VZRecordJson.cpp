/*
 * Converts single field values between JSON and the record field types; the templates in
 * VZRecordJson.h call these once per field. Each reader changes its field only when the value has
 * a usable type, and the map and list readers replace the whole container. Each writer returns
 * Undefined when the key should be left out. toJson skips those keys.
 */
#include "records/VZRecordJson.h"

#include <cmath>
#include <limits>
#include <optional>

namespace {

// The bounds are ±2^63. For example, 1e19 and infinity give no value, while -3.9 truncates to -3.
std::optional<qint64> integerOf(double d)
{
    // Truncated like an integer conversion would; out of range is not a value.
    if (!std::isfinite(d) || d >= 9.2233720368547758e18 || d < -9.2233720368547758e18)
        return std::nullopt;
    return static_cast<qint64>(d);
}

std::optional<qint64> integerOf(const QJsonValue& value)
{
    if (value.isDouble()) {
        // The minimum qint64 serves as a "not an exact integer" sentinel. A real minimum falls
        // through to the double path, which returns the same number because -2^63 lies inside the
        // bounds.
        const qint64 exact = value.toInteger(std::numeric_limits<qint64>::min());
        if (exact != std::numeric_limits<qint64>::min())
            return exact;
        return integerOf(value.toDouble());
    }
    if (value.isString()) {
        const QString text = value.toString().trimmed();
        bool ok = false;
        // "42" parses directly. "42.9" fails as an integer, parses as a double and truncates to
        // 42, and "1e3" gives 1000.
        const qint64 i = text.toLongLong(&ok);
        if (ok)
            return i;
        const double d = text.toDouble(&ok);
        if (ok)
            return integerOf(d);
    }
    return std::nullopt;
}

// The text form of a value inside a dictionary or key path: texts as they are, numbers in decimal.
std::optional<QString> textOf(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const qint64 exact = value.toInteger(std::numeric_limits<qint64>::min());
        if (exact != std::numeric_limits<qint64>::min())
            return QString::number(exact);
        // Seventeen significant digits make the text convert back to the same double: 0.1 becomes
        // "0.10000000000000001".
        return QString::number(value.toDouble(), 'g', 17);
    }
    return std::nullopt;
}

} // namespace

namespace VZRecordJson {

void read(QString& field, const QJsonValue& value)
{
    if (value.isString())
        field = value.toString();
}

void read(qint64& field, const QJsonValue& value)
{
    if (value.isBool()) {
        // Booleans become 1 or 0, so a flag written as true in a source file can also fill an
        // integer field.
        field = value.toBool() ? 1 : 0;
        return;
    }
    if (const auto i = integerOf(value))
        field = *i;
}

void read(bool& field, const QJsonValue& value)
{
    if (value.isBool()) {
        field = value.toBool();
        return;
    }
    // "TRUE" or " false " are matched after trimming. Other text such as "yes" is not a word match
    // and fails to parse as a number below, so the field stays unchanged.
    if (value.isString()) {
        const QString text = value.toString().trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
            field = true;
            return;
        }
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
            field = false;
            return;
        }
    }
    bool ok = value.isDouble();
    // A non-string, non-number value such as null converts to empty text, which does not parse, so
    // the field is untouched. "0" gives false and "2" gives true.
    const double d = ok ? value.toDouble() : value.toString().trimmed().toDouble(&ok);
    if (ok)
        field = d != 0;
}

void read(VZStringMap& field, const QJsonValue& value)
{
    if (!value.isObject())
        return;
    VZStringMap map;
    const QJsonObject object = value.toObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (const auto text = textOf(it.value()))
            map.insert(it.key(), *text);
    }
    // The map replaces the old one instead of merging. Entries that are neither text nor number
    // are dropped.
    field = map;
}

void read(QStringList& field, const QJsonValue& value)
{
    if (!value.isArray())
        return;
    QStringList list;
    for (const QJsonValue& element : value.toArray()) {
        if (const auto text = textOf(element))
            list.append(*text);
    }
    field = list;
}

QJsonValue write(const QString& field)
{
    // Only nil is left out; an empty but non-nil text is written as "".
    if (field.isNull())
        return QJsonValue(QJsonValue::Undefined);
    return field;
}

QJsonValue write(qint64 field)
{
    return field;
}

QJsonValue write(bool field)
{
    return field;
}

QJsonValue write(const VZStringMap& field)
{
    // An empty map is left out, so reading the JSON back leaves the field at its default, which is
    // empty.
    if (field.isEmpty())
        return QJsonValue(QJsonValue::Undefined);
    QJsonObject object;
    for (auto it = field.constBegin(); it != field.constEnd(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

QJsonValue write(const QStringList& field)
{
    if (field.isEmpty())
        return QJsonValue(QJsonValue::Undefined);
    return QJsonArray::fromStringList(field);
}

} // namespace VZRecordJson
