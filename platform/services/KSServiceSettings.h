#pragma once

#include <QString>

// Ids and keys of the outside services. Each is a setting so that a build can carry its own;
// an absent setting reads as its default.
namespace KSServiceSettings {

inline constexpr const char* kAdAppId = "KestrelleAdAppId";
inline constexpr const char* kAdSplashPlacementId = "KestrelleAdSplashPlacementId";
inline constexpr const char* kAdInterstitialPlacementId = "KestrelleAdInterstitialPlacementId";
inline constexpr const char* kPushAppKey = "KestrellePushAppKey";
inline constexpr const char* kPushChannel = "KestrellePushChannel";
inline constexpr const char* kPushProduction = "KestrellePushProduction";
inline constexpr const char* kStatisticsAppKey = "KestrelleStatisticsAppKey";
inline constexpr const char* kStatisticsChannel = "KestrelleStatisticsChannel";

QString adAppId();
QString adSplashPlacementId();
QString adInterstitialPlacementId();
QString pushAppKey();
QString pushChannel(); // "App Store" unless set
bool pushProduction(); // off unless set
QString statisticsAppKey();
QString statisticsChannel(); // "App Store" unless set

}
