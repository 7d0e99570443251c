#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

// The advertising aggregator: splash and interstitial units by placement id. A unit reports to
// its delegate on the GUI thread. The owner may destroy a unit at any time, also from inside one
// of its callbacks; a destroyed unit reports nothing more.

class KSInterstitialAd;
class KSSplashAd;

class KSInterstitialAdDelegate {
public:
    virtual ~KSInterstitialAdDelegate() = default;
    virtual void interstitialAdDidLoad(KSInterstitialAd* ad) { }
    virtual void interstitialAdDidFailToLoad(KSInterstitialAd* ad, const QString& error) { }
    virtual void interstitialAdDidExpose(KSInterstitialAd* ad) { }
    virtual void interstitialAdDidClose(KSInterstitialAd* ad) { }
};

class KSSplashAdDelegate {
public:
    virtual ~KSSplashAdDelegate() = default;
    virtual void splashAdDidShow(KSSplashAd* ad) { }
    virtual void splashAdDidFailToShow(KSSplashAd* ad, const QString& error) { }
    virtual void splashAdDidClose(KSSplashAd* ad) { }
};

// What both unit kinds share: placement id, load time-out, presenting screen.
class KSAdUnit {
public:
    static constexpr double kDefaultLoadTimeout = 4.0;

    explicit KSAdUnit(const QString& placementId)
        : m_placementId(placementId)
    {
    }
    virtual ~KSAdUnit() = default;
    KSAdUnit(const KSAdUnit&) = delete;
    KSAdUnit& operator=(const KSAdUnit&) = delete;

    QString placementId() const { return m_placementId; }
    double loadTimeout() const { return m_loadTimeout; }
    void setLoadTimeout(double seconds) { m_loadTimeout = seconds; }
    QWidget* presentingWidget() const { return m_presenting; }
    void setPresentingWidget(QWidget* widget) { m_presenting = widget; }

private:
    QString m_placementId;
    double m_loadTimeout = kDefaultLoadTimeout;
    QPointer<QWidget> m_presenting;
};

class KSInterstitialAd : public KSAdUnit {
public:
    using KSAdUnit::KSAdUnit;
    KSInterstitialAdDelegate* delegate() const { return m_delegate; }
    void setDelegate(KSInterstitialAdDelegate* delegate) { m_delegate = delegate; }

    // Loads; the delegate hears "loaded" or "failed to load" within the load time-out.
    virtual void loadAd() = 0;
    virtual bool isReady() const = 0;
    // Shows a loaded advertisement over the presenting screen.
    virtual void showAd() = 0;

private:
    KSInterstitialAdDelegate* m_delegate = nullptr;
};

class KSSplashAd : public KSAdUnit {
public:
    using KSAdUnit::KSAdUnit;
    KSSplashAdDelegate* delegate() const { return m_delegate; }
    void setDelegate(KSSplashAdDelegate* delegate) { m_delegate = delegate; }
    QColor backgroundColor() const { return m_background; }
    void setBackgroundColor(const QColor& color) { m_background = color; }

    // Loads and, once loaded, shows full-window in window; the delegate hears "shown" or
    // "failed to show", later "closed".
    virtual void loadAdAndShowInWindow(QWidget* window) = 0;

private:
    KSSplashAdDelegate* m_delegate = nullptr;
    QColor m_background = Qt::transparent;
};

class KSAdvertising {
public:
    // Null error text = set up.
    using SetupCompletion = std::function<void(const QString& error)>;

    virtual ~KSAdvertising() = default;
    virtual void setup(const QString& appId, SetupCompletion completion) = 0;
    virtual std::unique_ptr<KSInterstitialAd> makeInterstitial(const QString& placementId) = 0;
    virtual std::unique_ptr<KSSplashAd> makeSplash(const QString& placementId) = 0;
};
