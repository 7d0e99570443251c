/*
 * Builds the real services a download queue calls out through. Chapter downloads go to the default
 * network engine, and questions become two-button alerts on the top screen. Notices become local
 * notifications, and messages go to the status overlay. Each service is a lambda with no captures,
 * except the alert actions, which hold the caller's answer callback.
 */
#include "library/VZDownManger.h"

#include "library/VZLibraryLog.h"
#include "notify/KSLocalNotifications.h"
#include "ui/KSAlertController.h"
#include "ui/KSStatusOverlay.h"
#include "ui/KSWindow.h"

#include <QDebug>

VZDownManger::Services VZDownManger::Services::platform()
{
    Services services;
    services.downChapter = [](VZDownManger* queue, const VZChapterModelPtr& chapter, bool downAfterRead) {
        VZNetWork* engine = VZNetWork::VZ_Class_DefaultNetWork();
        // The queue is made the engine's finish delegate before the download starts, so the engine
        // reports this chapter's end back to the same queue.
        engine->setDownFinishedDelegate(queue);
        engine->VZ_Class_DownComicChapterModel(chapter, downAfterRead);
    };
    services.ask
        = [](const QString& title, const QString& yes, const QString& no, std::function<void(bool)> answer) {
              KSWindow* window = KSWindow::keyWindow();
              KSViewController* top = window ? window->topViewController() : nullptr;
              // With no window or no top screen the question is only logged, and answer is never
              // called.
              if (!top) {
                  qCInfo(lcVZLibrary).noquote() << "no screen to ask on:" << title;
                  return;
              }
              auto* alert = KSAlertController::alertControllerWithTitle(
                  title, QStringLiteral(""), KSAlertController::Style::Alert);
              // The yes action is styled as destructive and the no action as cancel; each passes
              // its fixed answer to the caller's callback.
              alert->addAction(yes, KSAlertController::ActionStyle::Destructive, [answer] { answer(true); });
              alert->addAction(no, KSAlertController::ActionStyle::Cancel, [answer] { answer(false); });
              top->presentViewController(alert, true);
          };
    services.announce = [](const QString& body) {
        KSLocalNotification notification;
        notification.alertBody = body;
        notification.soundName = QString::fromLatin1(KSLocalNotification::kDefaultSoundName);
        KSLocalNotifications& notifications = KSLocalNotifications::shared();
        notifications.scheduleLocalNotification(notification);
        // The badge is raised by one from its current number for each notice, never reset here.
        notifications.setApplicationIconBadgeNumber(notifications.applicationIconBadgeNumber() + 1);
    };
    services.tell = [](const QString& text) { KSStatusOverlay::showError(text); };
    // Returns the overlay's current text only while the overlay is visible and showing an error;
    // otherwise it returns an empty text.
    services.toldNow = [] {
        return KSStatusOverlay::isVisible() && KSStatusOverlay::kind() == KSStatusOverlay::Kind::Error
            ? KSStatusOverlay::currentText()
            : QString();
    };
    return services;
}
