#pragma once

#include "KSAdvertising.h"

// The aggregator as it runs here: set-up succeeds, but no advertisement can ever be had, so
// every load fails once its load time-out has passed and the caller's fallbacks run.
class KSLocalAdvertising : public KSAdvertising {
public:
    static const QString kNoAdvertisementError;

    void setup(const QString& appId, SetupCompletion completion) override;
    std::unique_ptr<KSInterstitialAd> makeInterstitial(const QString& placementId) override;
    std::unique_ptr<KSSplashAd> makeSplash(const QString& placementId) override;
};
