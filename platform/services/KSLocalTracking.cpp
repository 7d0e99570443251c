/*
 * Reports the null identifier and answers every permission request with "denied".
 */
#include "KSLocalTracking.h"

#include "app/KSDispatch.h"

#include <QUuid>

QString KSLocalTracking::advertisingIdentifier() const
{
    return QUuid().toString(QUuid::WithoutBraces).toUpper();
}

void KSLocalTracking::requestTrackingAuthorization(std::function<void(KSTrackingStatus)> answer)
{
    // An empty callable is dropped; otherwise the answer is posted to the main thread, so it
    // always comes after this call returns.
    if (answer)
        KSDispatch::mainAsync([answer = std::move(answer)] { answer(KSTrackingStatus::Denied); });
}
