#pragma once

#include <QString>

#include <functional>

// The advertising identifier and the user's permission to track. The identifier is handed to
// services that ask for it and never logged.
enum class KSTrackingStatus { NotDetermined, Restricted, Denied, Authorized };

class KSTracking {
public:
    virtual ~KSTracking() = default;
    // The identifier as UUID text; all zeros when there is none or tracking is not allowed.
    virtual QString advertisingIdentifier() const = 0;
    // False where the platform has no permission request (nothing to ask).
    virtual bool canRequestTrackingAuthorization() const = 0;
    // Answers on the GUI thread.
    virtual void requestTrackingAuthorization(std::function<void(KSTrackingStatus)> answer) = 0;
};
