#pragma once

#include "screenbase/VZBaseViewController.h"
#include "web/KSWebView.h"

#include <QPointer>
#include <QString>
#include <QUrl>

class QTimer;

// One web address in a plain page: a web view under the bar and nothing else. The opener sets
// the address before pushing the page. A page that does not answer within the time-out is
// given up silently and the view stays blank.
class VZWKVCGif : public VZBaseViewController {
    Q_OBJECT
public:
    explicit VZWKVCGif(QWidget* parent = nullptr);
    ~VZWKVCGif() override;

    void setUrlStr(const QString& urlStr) { m_urlStr = urlStr; }
    QString urlStr() const { return m_urlStr; }

    // Loads an address into the web view; an address that gives no URL loads nothing.
    void VZ_Class_getData(const QString& address);

    // The address as written when it is a whole URL on its own, else its query-escaped form;
    // an empty URL when even that gives none.
    static QUrl requestUrl(const QString& address);

    KSWebView* webView() const { return m_webView; }
    // How long a load may take before it is stopped (10 s).
    int timeoutMs = 10000;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void resizeEvent(QResizeEvent* event) override;
    KSStatusBarStyle preferredStatusBarStyle() const override { return KSStatusBarStyle::LightContent; }

private:
    void layoutPage();

    QString m_urlStr;
    QPointer<KSWebView> m_webView;
    QTimer* m_timeout = nullptr;
};
