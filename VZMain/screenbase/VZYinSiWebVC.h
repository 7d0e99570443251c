#pragma once

#include "screenbase/VZBaseViewController.h"
#include "web/KSWebView.h"

#include <QPointer>
#include <QString>

class QLabel;
class QPushButton;
class QVariantAnimation;

// One web page inside the application (help, policy, guides). The page's own title shows in the
// bar and a thin line shows loading progress. Links are not followed: a tapped link's address is
// copied to the clipboard and the user is told so.
class VZYinSiWebVC : public VZBaseViewController {
    Q_OBJECT
public:
    explicit VZYinSiWebVC(QWidget* parent = nullptr);
    ~VZYinSiWebVC() override;

    // Address of the page, used as written (already percent-encoded where it has a query).
    QString urlStr;

    KSWebView* webView() const { return m_webView; }
    // The loading line along the bottom of the bar.
    QWidget* mProgressView() const;
    double progress() const;
    double progressAlpha() const;

    // Rules behind the web view.
    // A link the user activated is copied and cancelled; everything else goes on.
    bool decidePolicyForNavigationAction(const KSWebView::NavigationAction& action);
    void observeEstimatedProgress(double estimatedProgress);
    void observeTitle(const QString& title);
    bool isObserving() const { return m_observing; }

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class ProgressLine;
    void layoutViews();
    void startObserving();
    void stopObserving();

    QPointer<KSWebView> m_webView;
    ProgressLine* m_progressView = nullptr;
    QVariantAnimation* m_progressFade = nullptr;
    QList<QMetaObject::Connection> m_observations;
    bool m_observing = false;
};
