#include "VZDownManger.h"

#include "app/KSDispatch.h"
#include "notify/KSLocalNotifications.h"

#include <QDebug>

VZDownManger::Services VZDownManger::Services::platform()
{
    Services services;
    services.downChapter = [](VZDownManger* queue, const VZChapterModelPtr& chapter, bool downAfterRead) {
        // The engine's chapter download is not available in this build: answer as a failure so
        // the chapter stays unfinished and the queue goes on.
        qInfo().noquote() << "download unavailable:" << chapter->vzchapter_Url << downAfterRead;
        QPointer<VZDownManger> guard(queue);
        KSDispatch::mainAsync([guard, chapter] {
            if (guard)
                guard->finishedDownChapterModel(chapter);
        });
    };
    services.ask = [](const QString& title, const QString&, const QString&, std::function<void(bool)>) {
        qInfo().noquote() << title;
    };
    services.announce = [](const QString& body) {
        KSLocalNotification notification;
        notification.alertBody = body;
        notification.soundName = QString::fromLatin1(KSLocalNotification::kDefaultSoundName);
        KSLocalNotifications& notifications = KSLocalNotifications::shared();
        notifications.scheduleLocalNotification(notification);
        notifications.setApplicationIconBadgeNumber(notifications.applicationIconBadgeNumber() + 1);
    };
    return services;
}
