/*
 * Provides interstitial and splash units that never have an advertisement. Each load logs, waits
 * the unit's load time-out and then reports failure to the unit's delegate, while setup reports
 * success asynchronously. Each unit ties its delayed report to a guard object it owns. Destroying
 * the unit or starting a new load therefore drops the pending report.
 */
#include "KSLocalAdvertising.h"

#include "app/KSDispatch.h"
#include "app/KSLog.h"

#include <QDebug>
#include <QObject>

const QString KSLocalAdvertising::kNoAdvertisementError = QStringLiteral("no advertisement available");

namespace {

// Pending reports die with this guard, so a destroyed unit reports nothing.
class LoadGuard {
public:
    // Making a new object destroys the previous one, so a repeated load drops the earlier pending
    // report and only the latest load reports.
    void restart() { m_guard = std::make_unique<QObject>(); }
    QObject* get() const { return m_guard.get(); }

private:
    std::unique_ptr<QObject> m_guard;
};

class LocalInterstitial final : public KSInterstitialAd {
public:
    using KSInterstitialAd::KSInterstitialAd;

    void loadAd() override
    {
        m_pending.restart();
        qCInfo(lcKSServices).noquote()
            << "advertising: interstitial load started," << loadTimeout() << "s time-out";
        // The callback captures this; its context is the unit's own guard, so it cannot run after
        // the unit is gone.
        KSDispatch::mainAfter(loadTimeout(), m_pending.get(), [this] {
            qCInfo(lcKSServices).noquote()
                << "advertising: interstitial load failed:" << KSLocalAdvertising::kNoAdvertisementError;
            if (KSInterstitialAdDelegate* d = delegate())
                d->interstitialAdDidFailToLoad(this, KSLocalAdvertising::kNoAdvertisementError);
        });
    }
    // Never ready, because no load ever succeeds; showAd only logs.
    bool isReady() const override { return false; }
    void showAd() override { qCInfo(lcKSServices).noquote() << "advertising: nothing to show"; }

private:
    LoadGuard m_pending;
};

class LocalSplash final : public KSSplashAd {
public:
    using KSSplashAd::KSSplashAd;

    // The window is ignored: nothing is shown, so the delegate only ever hears the failure.
    void loadAdAndShowInWindow(QWidget*) override
    {
        m_pending.restart();
        qCInfo(lcKSServices).noquote()
            << "advertising: splash load started," << loadTimeout() << "s time-out";
        KSDispatch::mainAfter(loadTimeout(), m_pending.get(), [this] {
            qCInfo(lcKSServices).noquote()
                << "advertising: splash failed:" << KSLocalAdvertising::kNoAdvertisementError;
            if (KSSplashAdDelegate* d = delegate())
                d->splashAdDidFailToShow(this, KSLocalAdvertising::kNoAdvertisementError);
        });
    }

private:
    LoadGuard m_pending;
};

}

void KSLocalAdvertising::setup(const QString& appId, SetupCompletion completion)
{
    qCInfo(lcKSServices).noquote() << (appId.isEmpty() ? "advertising: set up without an application id"
                                                       : "advertising: set up");
    if (completion)
        KSDispatch::mainAsync([completion = std::move(completion)] { completion(QString()); });
}

std::unique_ptr<KSInterstitialAd> KSLocalAdvertising::makeInterstitial(const QString& placementId)
{
    return std::make_unique<LocalInterstitial>(placementId);
}

std::unique_ptr<KSSplashAd> KSLocalAdvertising::makeSplash(const QString& placementId)
{
    return std::make_unique<LocalSplash>(placementId);
}
