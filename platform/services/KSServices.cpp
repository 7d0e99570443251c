/*
 * Holds one lazily made instance of each outside service in a file-level slot. A getter makes the
 * local implementation on first use or after the slot was emptied. The setters replace the slot's
 * object, and `reset` empties all four. Every entry point asserts the GUI thread, because the
 * slots have no lock.
 */
#include "KSServices.h"

#include "KSLocalAdvertising.h"
#include "KSLocalPushService.h"
#include "KSLocalStatistics.h"
#include "KSLocalTracking.h"
#include "app/KSGuiThread.h"

namespace {

// Service is the interface handed out; Local is the class built when the slot is empty.
template <typename Service, typename Local> struct Slot {
    std::unique_ptr<Service> current;

    Service& get()
    {
        // An empty slot is refilled on demand, so a setter given nullptr, or `reset`, yields a
        // fresh local object with its state starting over.
        if (!current)
            current = std::make_unique<Local>();
        return *current;
    }
};

Slot<KSAdvertising, KSLocalAdvertising> s_advertising;
Slot<KSPushService, KSLocalPushService> s_push;
Slot<KSStatistics, KSLocalStatistics> s_statistics;
Slot<KSTracking, KSLocalTracking> s_tracking;

}

KSAdvertising& KSServices::advertising()
{
    KS_ASSERT_GUI_THREAD("KSServices");
    return s_advertising.get();
}
KSPushService& KSServices::push()
{
    KS_ASSERT_GUI_THREAD("KSServices");
    return s_push.get();
}
KSStatistics& KSServices::statistics()
{
    KS_ASSERT_GUI_THREAD("KSServices");
    return s_statistics.get();
}
KSTracking& KSServices::tracking()
{
    KS_ASSERT_GUI_THREAD("KSServices");
    return s_tracking.get();
}

void KSServices::setAdvertising(std::unique_ptr<KSAdvertising> service)
{
    KS_ASSERT_GUI_THREAD("KSServices");
    // The previous object is destroyed here, so any reference obtained from an earlier getter must
    // not be used afterwards.
    s_advertising.current = std::move(service);
}
void KSServices::setPush(std::unique_ptr<KSPushService> service)
{
    KS_ASSERT_GUI_THREAD("KSServices");
    s_push.current = std::move(service);
}
void KSServices::setStatistics(std::unique_ptr<KSStatistics> service)
{
    KS_ASSERT_GUI_THREAD("KSServices");
    s_statistics.current = std::move(service);
}
void KSServices::setTracking(std::unique_ptr<KSTracking> service)
{
    KS_ASSERT_GUI_THREAD("KSServices");
    s_tracking.current = std::move(service);
}

// Destroys all four objects; each getter then builds a new local one at its next call.
void KSServices::reset()
{
    KS_ASSERT_GUI_THREAD("KSServices");
    s_advertising.current.reset();
    s_push.current.reset();
    s_statistics.current.reset();
    s_tracking.current.reset();
}
