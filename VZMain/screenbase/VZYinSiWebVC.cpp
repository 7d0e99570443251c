/*
 * Shows one web page under the base controller's bar, with the page's title as the bar title and a
 * 2-pixel line that fills as the page loads and then fades out. Progress and title reach the page
 * only while it is on screen. viewWillAppear connects the web view's signals; viewWillDisappear
 * and the destructor disconnect them, and viewWillDisappear also hides the line and dismisses any
 * status overlay. The web view's navigation policy sends every navigation through
 * decidePolicyForNavigationAction, which cancels activated links and lets everything else go on.
 */
#include "screenbase/VZYinSiWebVC.h"

#include "data/VZCommon.h"
#include "ui/KSDevice.h"
#include "ui/KSImage.h"
#include "ui/KSNavigationController.h"
#include "ui/KSStatusOverlay.h"
#include "ui/KSWindow.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVariantAnimation>

// A 2-point line filled to the progress in blue, drawn at its own alpha.
class VZYinSiWebVC::ProgressLine : public QWidget {
public:
    using QWidget::QWidget;
    // Fraction of the width that is filled, from 0 to 1.
    double progress = 0;
    // Opacity of the fill, which the fade animation lowers.
    double alpha = 1;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setOpacity(alpha);
        // Only the left part, up to progress, is filled; the rest is left unpainted.
        p.fillRect(QRectF(0, 0, width() * progress, height()), QColor(0, 122, 255));
    }
};

namespace {

bool notched()
{
    return VZCommon::VZ_Class_judgeIsiPhoneX();
}

}

VZYinSiWebVC::VZYinSiWebVC(QWidget* parent)
    : VZBaseViewController(parent)
{
}

VZYinSiWebVC::~VZYinSiWebVC()
{
    stopObserving();
    if (m_progressView)
        m_progressView->alpha = 0;
}

void VZYinSiWebVC::viewDidLoad()
{
    VZBaseViewController::viewDidLoad();
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    m_webView = new KSWebView(this);
    // The policy returns true to let a navigation go on and false to cancel it.
    m_webView->setNavigationPolicy([this](const KSWebView::NavigationAction& action) {
        return decidePolicyForNavigationAction(action);
    });

    // Parented to navCustomView, so its geometry is in that view's coordinates.
    m_progressView = new ProgressLine(navCustomView());
    // Clicks pass through the line to whatever lies beneath it.
    m_progressView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_progressView->progress = 0;
    m_progressView->alpha = 1;

    layoutViews();
    // urlStr is parsed as already encoded, so existing percent-escapes are not encoded a second
    // time.
    m_webView->load(QUrl::fromEncoded(urlStr.toUtf8(), QUrl::TolerantMode));
}

void VZYinSiWebVC::layoutViews()
{
    if (!m_webView)
        return;
    // Before the page is given a size, the screen's size is used.
    const QSize screen = size().isEmpty() ? KSDevice::screenSize() : size();
    const int barHeight = navBarHeight();
    layoutNavCustomView();
    // The line's y is fixed: 86 when notched() is true, else 62.
    m_progressView->setGeometry(0, notched() ? 86 : 62, screen.width(), 2);
    m_webView->setGeometry(0, barHeight, screen.width(), screen.height() - barHeight);
}

void VZYinSiWebVC::resizeEvent(QResizeEvent* event)
{
    VZBaseViewController::resizeEvent(event);
    layoutViews();
}

void VZYinSiWebVC::viewWillAppear(bool animated)
{
    VZBaseViewController::viewWillAppear(animated);
    startObserving();
}

void VZYinSiWebVC::viewWillDisappear(bool animated)
{
    VZBaseViewController::viewWillDisappear(animated);
    stopObserving();
    if (m_progressFade)
        m_progressFade->stop();
    if (m_progressView) {
        m_progressView->alpha = 0;
        m_progressView->update();
    }
    KSStatusOverlay::dismiss();
}

void VZYinSiWebVC::startObserving()
{
    // The guard keeps repeated appearances from connecting the signals twice.
    if (m_observing || !m_webView)
        return;
    m_observing = true;
    // Connections are kept so that stopObserving can drop exactly these ones.
    m_observations.append(connect(m_webView, &KSWebView::estimatedProgressChanged, this,
        [this](double progress) { observeEstimatedProgress(progress); }));
    m_observations.append(connect(m_webView, &QWebEngineView::titleChanged, this,
        [this](const QString& title) { observeTitle(title); }));
}

void VZYinSiWebVC::stopObserving()
{
    // Called while not observing, it only clears the flag, since the list is then empty.
    m_observing = false;
    for (const auto& c : std::as_const(m_observations))
        disconnect(c);
    m_observations.clear();
}

double VZYinSiWebVC::progress() const
{
    return m_progressView ? m_progressView->progress : 0;
}

double VZYinSiWebVC::progressAlpha() const
{
    return m_progressView ? m_progressView->alpha : 0;
}

void VZYinSiWebVC::observeEstimatedProgress(double estimatedProgress)
{
    if (!m_progressView)
        return;
    // A new progress value interrupts a running fade and shows the line at full opacity again.
    if (m_progressFade)
        m_progressFade->stop();
    m_progressView->alpha = 1;
    // The value is clamped for drawing, but the check below uses the raw value, so any value of 1
    // or more starts the fade.
    m_progressView->progress = qBound(0.0, estimatedProgress, 1.0);
    m_progressView->update();
    if (estimatedProgress < 1.0)
        return;
    // The fade is made once and reused: over 500 ms it lowers alpha from 1 to 0, and when it
    // finishes it empties the line.
    if (!m_progressFade) {
        m_progressFade = new QVariantAnimation(this);
        m_progressFade->setDuration(500);
        m_progressFade->setStartValue(1.0);
        m_progressFade->setEndValue(0.0);
        connect(m_progressFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_progressView->alpha = v.toDouble();
            m_progressView->update();
        });
        connect(m_progressFade, &QVariantAnimation::finished, this, [this] {
            m_progressView->alpha = 0;
            m_progressView->progress = 0;
            m_progressView->update();
        });
    }
    m_progressFade->start();
}

void VZYinSiWebVC::observeTitle(const QString& title)
{
    titleLab()->setText(title);
}

bool VZYinSiWebVC::decidePolicyForNavigationAction(const KSWebView::NavigationAction& action)
{
    // Any type other than LinkActivated goes on unchanged.
    if (action.type != KSWebView::NavigationType::LinkActivated)
        return true;
    // The link's fully encoded address goes to the clipboard, and a notice shows for one second.
    QGuiApplication::clipboard()->setText(action.url.toString(QUrl::FullyEncoded));
    KSStatusOverlay::showInfo(QStringLiteral("已复制该链接"));
    KSStatusOverlay::dismissWithDelay(1.0);
    // False cancels the navigation, so the page stays where it is.
    return false;
}

QWidget* VZYinSiWebVC::mProgressView() const
{
    return m_progressView;
}
