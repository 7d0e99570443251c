/*
 * The interstitial is tried first: initAdSdk waits kAdSetupDelay, starts the aggregator's set-up,
 * then loadKjIns builds and loads an interstitial. If it loads, it is shown and the start page
 * goes. If it fails, both ads are dropped and, on phones only, a splash is loaded into the window
 * instead. Exposure of either ad sets isShowad, and closing either drops both ads and removes the
 * start page. A splash that fails to show only drops the ads and does not remove the start page
 * here.
 */
#include "screenbase/VZPrompts.h"
#include "shell/AppDelegate.h"

#include "data/VZCommon.h"
#include "services/KSServiceSettings.h"
#include "services/KSServices.h"
#include "shell/VZShellLog.h"
#include "ui/KSDevice.h"
#include "ui/KSViewController.h"
#include "ui/KSWindow.h"

#include <QDebug>

// The advertising aggregator: its set-up, the interstitial and the phone's splash, and what each
// of their callbacks does to the start page.

void AppDelegate::initAdSdk()
{
    // If the delegate is destroyed before the delay runs out, the guarded pointer turns null and
    // the work does nothing.
    QPointer<AppDelegate> self(this);
    after(kAdSetupDelay, [self] {
        if (!self)
            return;
        // Set-up reports only through this callback; a null error string is taken as success, and
        // any other string, even an empty one, is logged as a warning.
        KSServices::advertising().setup(KSServiceSettings::adAppId(), [](const QString& error) {
            if (!error.isNull())
                qCWarning(lcVZShell).noquote() << QStringLiteral("SDK 初始化失败：%1").arg(error);
        });
        // The load does not wait for the set-up: a failed set-up shows up as a failed load.
        self->loadKjIns();
    });
}

void AppDelegate::loadKjIns()
{
    auto ad = KSServices::advertising().makeInterstitial(KSServiceSettings::adInterstitialPlacementId());
    // When the aggregator hands out no interstitial, nothing is loaded and no interstitial
    // callback arrives from this call.
    if (!ad)
        return;
    // With no window the ad gets a null presenting widget.
    ad->setPresentingWidget(window ? window->rootViewController() : nullptr);
    ad->setDelegate(this);
    ad->setLoadTimeout(kAdLoadTimeout);
    // The ad is owned by the member before loadAd starts, so it stays alive while its callbacks
    // are pending; a repeated call destroys the previous interstitial here.
    intertitialAd = std::move(ad);
    intertitialAd->loadAd();
}

void AppDelegate::allAdShow()
{
    // On other devices a failed interstitial leaves no ad at all.
    if (KSDevice::isPhone())
        addAdView();
}

void AppDelegate::addAdView()
{
    auto ad = KSServices::advertising().makeSplash(KSServiceSettings::adSplashPlacementId());
    if (!ad)
        return;
    ad->setDelegate(this);
    // The splash presents over the current top view controller, not the window's root as the
    // interstitial does.
    ad->setPresentingWidget(VZPrompts::currentTopViewController());
    ad->setLoadTimeout(kAdLoadTimeout);
    ad->setBackgroundColor(Qt::transparent);
    splashAd = std::move(ad);
    splashAd->loadAdAndShowInWindow(window);
}

void AppDelegate::removeSplash()
{
    // Drops both ads whichever one reported, so a later load starts from empty members.
    splashAd.reset();
    intertitialAd.reset();
}

void AppDelegate::interstitialAdDidLoad(KSInterstitialAd* ad)
{
    // The ad is shown only when the callback passes one, but the start page is removed either way.
    if (ad)
        ad->showAd();
    removeStartPage();
}

void AppDelegate::interstitialAdDidFailToLoad(KSInterstitialAd*, const QString&)
{
    removeSplash();
    // removeSplash runs first, so the interstitial is already destroyed when the splash fallback
    // starts.
    allAdShow();
}

void AppDelegate::interstitialAdDidExpose(KSInterstitialAd*)
{
    isShowad = true;
}

void AppDelegate::interstitialAdDidClose(KSInterstitialAd*)
{
    removeSplash();
    removeStartPage();
}

void AppDelegate::splashAdDidShow(KSSplashAd*)
{
    isShowad = true;
}

void AppDelegate::splashAdDidFailToShow(KSSplashAd*, const QString&)
{
    removeSplash();
}

void AppDelegate::splashAdDidClose(KSSplashAd*)
{
    removeSplash();
    removeStartPage();
}
