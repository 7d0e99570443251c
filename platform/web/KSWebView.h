#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QUrl>
#include <QWebEngineView>

#include <functional>

class QWebEngineProfile;

// A web view for screens: its own off-the-record profile (nothing written to disk, no file
// access), navigations put to a policy first, script dialogs answered at once without showing,
// no new windows (a navigation that would open one is put to the policy and goes no further).
// Views still alive when the application object goes are deleted with their pages first.
class KSWebView : public QWebEngineView {
    Q_OBJECT
public:
    enum class NavigationType { LinkActivated, FormSubmitted, BackForward, Reload, Other };
    struct NavigationAction {
        QUrl url;
        NavigationType type = NavigationType::Other;
        bool isMainFrame = true;
        bool opensNewWindow = false;
    };
    // True lets the navigation go on.
    using NavigationPolicy = std::function<bool(const NavigationAction& action)>;

    explicit KSWebView(QWidget* parent = nullptr);
    ~KSWebView() override;

    // Without a policy every navigation goes on.
    void setNavigationPolicy(NavigationPolicy policy) { m_policy = std::move(policy); }
    bool decideNavigation(const NavigationAction& action) const;

    // A link navigation counts as activated by the user only this soon after the user clicked,
    // tapped or pressed a key in the view; later ones (a script moving the page) are Other.
    static constexpr int userActivationMs = 1000;
    void noteUserInput();
    bool hasRecentUserInput() const;
    // The type of a navigation the engine reports (a QWebEnginePage::NavigationType).
    NavigationType classify(int pageType) const;

    // 0 to 1 while loading; 1 once the load ended.
    double estimatedProgress() const { return m_progress; }

signals:
    void estimatedProgressChanged(double progress);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Page;
    static void releaseAll();

    NavigationPolicy m_policy;
    QPointer<QWebEngineProfile> m_profile;
    double m_progress = 0;
    QElapsedTimer m_lastUserInput;
};
