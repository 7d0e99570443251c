#pragma once

#include "KSTracking.h"

// Here there is no advertising identifier: it reads as all zeros and a request for permission
// is answered "denied".
class KSLocalTracking : public KSTracking {
public:
    QString advertisingIdentifier() const override;
    bool canRequestTrackingAuthorization() const override { return true; }
    void requestTrackingAuthorization(std::function<void(KSTrackingStatus)> answer) override;
};
