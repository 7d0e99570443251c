/*
 * Gives sources field-wise equality and converts a source to and from its source-file JSON object
 * through VZRecordJson.
 */
#include "records/VZConfig.h"

#include "records/VZRecordJson.h"

bool operator==(const VZConfig& a, const VZConfig& b)
{
    return VZFieldsEqual(a, b);
}

VZConfigPtr VZConfigFromJson(const QJsonObject& object)
{
    return VZRecordJson::fromJson<VZConfig>(object);
}

QJsonObject VZConfigToJson(const VZConfig& config)
{
    return VZRecordJson::toJson(config);
}
