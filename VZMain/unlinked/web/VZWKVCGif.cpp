/*
 * Loads one address into a web view under the bar, with a single-shot timer that stops the load if
 * it has not finished within timeoutMs. requestUrl chooses the URL. An address made only of
 * characters a URL may carry literally, with well-formed percent escapes, is used as written;
 * otherwise its query-escaped form is tried. The address must be set with setUrlStr before
 * viewDidLoad, which creates the view and the timer and starts the load.
 */
#include "unlinked/web/VZWKVCGif.h"

#include "engine/VZRequestAddress.h"
#include "ui/KSNavigationController.h"
#include "web/KSWebView.h"

#include <QTimer>

namespace {

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Only the characters an address may carry literally, and "%" only as the start of an escape.
bool isWholeUrl(const QString& address)
{
    static const QString allowed = QStringLiteral("-._~:/?#[]@!$&'()*+,;=");
    for (qsizetype i = 0; i < address.size(); ++i) {
        const QChar c = address.at(i);
        if (c == u'%') {
            // A '%' needs two hex digits after it: "%2F" passes, while "%2" at the end or "%zz"
            // fails the whole address.
            if (i + 2 >= address.size() || !isHex(address.at(i + 1)) || !isHex(address.at(i + 2)))
                return false;
            continue;
        }
        // Letters and digits count only in ASCII, so any non-ASCII character sends the address
        // down the escaped path.
        const bool alnum = c.unicode() < 128 && c.isLetterOrNumber();
        if (!alnum && !allowed.contains(c))
            return false;
    }
    return true;
}

}

VZWKVCGif::VZWKVCGif(QWidget* parent)
    : VZBaseViewController(parent)
{
}

VZWKVCGif::~VZWKVCGif() = default;

QUrl VZWKVCGif::requestUrl(const QString& address)
{
    if (address.isEmpty())
        return QUrl();
    if (isWholeUrl(address)) {
        // StrictMode rejects malformed input instead of repairing it, so an invalid result falls
        // through to the escaped form.
        const QUrl url = QUrl::fromEncoded(address.toLatin1(), QUrl::StrictMode);
        if (url.isValid())
            return url;
    }
    const QUrl url
        = QUrl::fromEncoded(VZRequestAddress::percentEncodeQuery(address).toLatin1(), QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

void VZWKVCGif::viewDidLoad()
{
    VZBaseViewController::viewDidLoad();
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    m_webView = new KSWebView(this);
    m_webView->setObjectName(QStringLiteral("webView"));
    m_timeout = new QTimer(this);
    m_timeout->setSingleShot(true);
    // Nothing is shown for a page that never came: the view just stays as it is.
    connect(m_timeout, &QTimer::timeout, this, [this] {
        if (m_webView)
            m_webView->stop();
    });
    // loadFinished fires on success and on failure alike, so any finished load stops the timer.
    connect(m_webView, &QWebEngineView::loadFinished, m_timeout, &QTimer::stop);
    layoutPage();
    VZ_Class_getData(m_urlStr);
}

void VZWKVCGif::viewWillAppear(bool animated)
{
    VZBaseViewController::viewWillAppear(animated);
    // Swipe-back is off while this page is shown and is switched back on in viewDidDisappear.
    if (KSNavigationController* nav = navigationController())
        nav->setInteractivePopGestureEnabled(false);
}

void VZWKVCGif::viewDidDisappear(bool animated)
{
    VZBaseViewController::viewDidDisappear(animated);
    // The pages below keep their swipe back.
    if (KSNavigationController* nav = navigationController())
        nav->setInteractivePopGestureEnabled(true);
}

void VZWKVCGif::VZ_Class_getData(const QString& address)
{
    const QUrl url = requestUrl(address);
    // An address that gives no URL, or a call made before viewDidLoad created the view, starts
    // neither the timer nor a load.
    if (!m_webView || url.isEmpty())
        return;
    // The timer restarts for each load, so only the latest load is timed.
    m_timeout->start(timeoutMs);
    m_webView->load(url);
}

void VZWKVCGif::resizeEvent(QResizeEvent* event)
{
    VZBaseViewController::resizeEvent(event);
    layoutPage();
}

void VZWKVCGif::layoutPage()
{
    if (!m_webView)
        return;
    layoutNavCustomView();
    const int bar = navBarHeight();
    m_webView->setGeometry(0, bar, screenWidth(), qMax(0, screenHeight() - bar));
}
