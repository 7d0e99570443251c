#pragma once

#include "KSAdvertising.h"
#include "KSPushService.h"
#include "KSStatistics.h"
#include "KSTracking.h"

#include <memory>

// Where the application reaches its outside services. Each starts as the local implementation;
// tests install fakes with the setters (nullptr puts the local one back). GUI thread only.
class KSServices {
public:
    static KSAdvertising& advertising();
    static KSPushService& push();
    static KSStatistics& statistics();
    static KSTracking& tracking();

    static void setAdvertising(std::unique_ptr<KSAdvertising> service);
    static void setPush(std::unique_ptr<KSPushService> service);
    static void setStatistics(std::unique_ptr<KSStatistics> service);
    static void setTracking(std::unique_ptr<KSTracking> service);

    // Every service back to its local implementation.
    static void reset();
};
