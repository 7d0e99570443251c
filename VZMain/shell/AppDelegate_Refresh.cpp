/*
 * A background fetch refreshes favourites only when the defaults switch is exactly 1; otherwise it
 * reports NewData at once. The refresh hands all favourite titles to a VZCollectRefresh made on
 * first use. Each title that grew raises a local notification, and a counter shared by those
 * callbacks sets the badge. When the queue finishes, it posts VZNoti_BackGround_FetchRefresh and
 * calls the completion.
 */
#include "shell/AppDelegate.h"

#include "app/KSNotificationCenter.h"
#include "data/VZDataBase.h"
#include "data/VZDefaults.h"
#include "library/favourites/VZCollectRefresh.h"
#include "notify/KSLocalNotifications.h"
#include "store/KSUserDefaults.h"

#include <QDateTime>

// The background refresh of favourites: the favourites page's check for new chapters, with a
// notification for every title that grew. The refresh ends once, when every title has answered.

void AppDelegate::application_performFetchWithCompletionHandler(
    KSBackgroundFetch::CompletionHandler completionHandler)
{
    // Any other stored value, including 0 when the key was never set, skips the refresh.
    if (KSUserDefaults::standard().integerForKey(VZDefault_Collect_Refresh) == 1) {
        refreshCollectDataHandler(std::move(completionHandler));
        return;
    }
    if (completionHandler)
        completionHandler(KSBackgroundFetchResult::NewData);
}

void AppDelegate::refreshCollectDataHandler(KSBackgroundFetch::CompletionHandler completionHandler)
{
    const QList<VZListModelPtr> titles = VZDataBase::VZ_Class_GetAllCollectArr();
    // With no favourites, the completion runs at once and the notification is never posted.
    if (titles.isEmpty()) {
        if (completionHandler)
            completionHandler(KSBackgroundFetchResult::NewData);
        return;
    }
    // The queue is made once and reused by later fetches.
    if (!refreshQue)
        refreshQue = std::make_unique<VZCollectRefresh>();

    // A fresh counter for each fetch: if three titles grow, the badge goes 1, 2, 3.
    auto updated = std::make_shared<qint64>(0);
    QPointer<AppDelegate> self(this);
    refreshQue->start(
        titles,
        [completion = std::move(completionHandler)] {
            // A null completion is allowed; the notification is still posted.
            KSNotificationCenter::defaultCenter().post(VZNoti_BackGround_FetchRefresh);
            if (completion)
                completion(KSBackgroundFetchResult::NewData);
        },
        [self, updated](const VZListModel& row) {
            // Once the delegate is gone, grown titles are neither announced nor counted.
            if (self)
                self->announceNewChapters(row, ++*updated);
        });
}

void AppDelegate::announceNewChapters(const VZListModel& row, qint64 updated)
{
    KSLocalNotification note;
    // Firing now means the note appears as soon as it is scheduled.
    note.fireDate = QDateTime::currentDateTime();
    // The title's name fills the first marker and its update count the second, e.g. a title with 4
    // new chapters gets 4 in the second place.
    note.alertBody = kUpdateFormat.arg(row.vzcomic_Name).arg(row.vzchapterUpdateCount);
    notifications().scheduleLocalNotification(note);
    setApplicationBadge(updated);
}
