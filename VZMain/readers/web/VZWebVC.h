#pragma once

#include "records/VZConfig.h"
#include "records/VZListModel.h"
#include "ui/KSViewController.h"

#include <QPointer>

class KSWebView;
class QLabel;
class QProgressBar;
class QPushButton;
class QVariantAnimation;

// A chapter read on the source's own site: the page in a web view under the screen's bar, with a
// refresh button, a loading bar and the page's title. The web view goes only where the source's
// allow-list lets it; leaving, going to the background and quitting store the reading state
// (read on the site, the page title as the chapter, the time).
class VZWebVC : public KSViewController {
    Q_OBJECT
public:
    explicit VZWebVC(QWidget* parent = nullptr);
    ~VZWebVC() override;

    void setUrlStr(const QString& urlStr) { m_urlStr = urlStr; }
    void setVzSconfig(const VZConfigPtr& config) { m_config = config; }
    void setVzlist_Model(const VZListModelPtr& title) { m_title = title; }
    QString urlStr() const { return m_urlStr; }

    static VZWebVC* siteReader(const QString& urlStr, const VZListModelPtr& title, const VZConfigPtr& config);

    KSWebView* webView() const { return m_webView; }
    QProgressBar* mProgressView() const { return m_progress; }
    QLabel* titleLab() const { return m_titleLab; }
    QPushButton* refreshButton() const { return m_refresh; }
    // Whether the source's allow-list lets the web view go to url (query and fragment ignored).
    bool allows(const QUrl& url) const;

    // The page's own title; empty while it has none.
    QString pageTitle() const;
    void refreshWebV();
    void VZ_Class_TerminateSaveData();
    void backClick();
    // The last page asked for did not load (the engine shows its error page).
    bool hasFailed() const { return m_failed; }
    // On a page that did not load Escape gets out, as the back button does.
    bool dismissWithEscape() override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void progressChanged(double progress);

    QString m_urlStr;
    VZConfigPtr m_config;
    VZListModelPtr m_title;
    QWidget* m_bar = nullptr;
    QLabel* m_titleLab = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_refresh = nullptr;
    KSWebView* m_webView = nullptr;
    QProgressBar* m_progress = nullptr;
    QVariantAnimation* m_fade = nullptr;
    bool m_observing = false;
    bool m_failed = false;
};
