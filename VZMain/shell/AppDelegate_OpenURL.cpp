/*
 * A URL from another application goes to VZOpenFileImport::openURL together with a single
 * ScreenImportUI, which the import calls back for its replace question and its messages.
 * askReplace asks through a two-action alert over the top view controller; success and error texts
 * show in the status overlay for the given seconds, and refusals go to VZPrompts. The result tells
 * the platform whether the URL was taken.
 */
#include "screenbase/VZPrompts.h"
#include "shell/AppDelegate.h"

#include "data/VZCommon.h"
#include "shell/VZOpenFileImport.h"
#include "ui/KSAlertController.h"
#include "ui/KSStatusOverlay.h"

// Files handed over by other applications, with the question and the messages on screen.

namespace {

class ScreenImportUI : public VZOpenFileImportUI {
public:
    // The answer may be given long after this returns, once the user taps an action; each action
    // holds its own copy of the callback.
    void askReplace(const QString& title, std::function<void(bool replace)> answer) override
    {
        KSViewController* top = VZPrompts::currentTopViewController();
        // With nothing on screen to present over, the import gets "no" at once and no alert is
        // shown.
        if (!top) {
            answer(false);
            return;
        }
        auto* alert
            = KSAlertController::alertControllerWithTitle(title, QString(), KSAlertController::Style::Alert);
        // The destructive action answers true and the cancel action answers false.
        alert->addAction(
            QStringLiteral("是"), KSAlertController::ActionStyle::Destructive, [answer] { answer(true); });
        alert->addAction(
            QStringLiteral("否"), KSAlertController::ActionStyle::Cancel, [answer] { answer(false); });
        top->presentViewController(alert, true);
    }
    void showSuccess(const QString& text, double seconds) override
    {
        // The overlay is dismissed after the given seconds, e.g. 2.0 hides it two seconds later.
        KSStatusOverlay::showSuccess(text);
        KSStatusOverlay::dismissWithDelay(seconds);
    }
    void showError(const QString& text, double seconds) override
    {
        KSStatusOverlay::showError(text);
        KSStatusOverlay::dismissWithDelay(seconds);
    }
    void showRefusal(const QString& title, const QString& reason) override
    {
        VZPrompts::showRefusal(title, reason);
    }
};

// Answers may come long after the call, so the adapter lives as long as the process.
ScreenImportUI& screenImportUI()
{
    // A function-local static: made on first use and kept until the process ends.
    static ScreenImportUI ui;
    return ui;
}

}

bool AppDelegate::application_openURL_options(const QUrl& url, const QVariantMap& options)
{
    // Only the URL decides what happens; the options are not read.
    Q_UNUSED(options);
    const VZOpenFileImport::Outcome outcome = VZOpenFileImport::openURL(url, screenImportUI());
    // Every outcome other than Ignored and Failed counts as handled.
    return outcome != VZOpenFileImport::Outcome::Ignored && outcome != VZOpenFileImport::Outcome::Failed;
}
