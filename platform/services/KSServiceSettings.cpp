/*
 * Reads each service id from the standard settings store, on every call, with no caching.
 */
#include "KSServiceSettings.h"

#include "store/KSUserDefaults.h"

namespace KSServiceSettings {

// Tests presence rather than emptiness, so a key stored with an empty text yields that empty text,
// not the fallback. For example, an absent "KestrellePushChannel" gives "App Store".
static QString stringOr(const char* key, const QString& fallback)
{
    KSUserDefaults& d = KSUserDefaults::standard();
    return d.contains(QLatin1String(key)) ? d.stringForKey(QLatin1String(key)) : fallback;
}

QString adAppId()
{
    return stringOr(kAdAppId, QString());
}
QString adSplashPlacementId()
{
    return stringOr(kAdSplashPlacementId, QString());
}
QString adInterstitialPlacementId()
{
    return stringOr(kAdInterstitialPlacementId, QString());
}
QString pushAppKey()
{
    return stringOr(kPushAppKey, QString());
}
QString pushChannel()
{
    return stringOr(kPushChannel, QStringLiteral("App Store"));
}
bool pushProduction()
{
    // An absent key reads as 0 through `integerForKey`, so production is off by default; any
    // nonzero number turns it on.
    return KSUserDefaults::standard().integerForKey(QLatin1String(kPushProduction)) != 0;
}
QString statisticsAppKey()
{
    return stringOr(kStatisticsAppKey, QString());
}
QString statisticsChannel()
{
    return stringOr(kStatisticsChannel, QStringLiteral("App Store"));
}

}
