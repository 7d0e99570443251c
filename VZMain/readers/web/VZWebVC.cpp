/*
 * Shows a chapter on the source's own site: a web view under a custom bar holding back, title and
 * refresh controls, with a fading progress line along the bar's bottom. siteReader sets the
 * address, the title record and the config, and viewDidLoad then builds the widgets, injects the
 * no-select script, installs the allow-list policy and loads the address, so the setters must run
 * first. m_observing is true from viewWillAppear until viewWillDisappear and gates the title and
 * progress updates. VZ_Class_TerminateSaveData writes the reading state on leaving, on going to
 * the background and on termination.
 */
#include "readers/web/VZWebVC.h"

#include "app/KSApplicationLifecycle.h"
#include "data/VZDataBase.h"
#include "ui/KSDevice.h"
#include "ui/KSNavigationController.h"
#include "ui/KSTruncatingLabel.h"
#include "web/KSHiddenWebPage.h"
#include "web/KSWebView.h"

#include <QDateTime>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVariantAnimation>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace {

// Keeps the reader from selecting or dragging the page and from its long-press menu.
QString userScript()
{
    // This text is placed inside a single-quoted JavaScript string, so it must contain no single
    // quote or backslash.
    const QString css = QStringLiteral("body{-webkit-user-select:none;-webkit-user-drag:none;}");
    return QStringLiteral("var style = document.createElement('style');"
                          "style.type = 'text/css';"
                          "var cssContent = document.createTextNode('%1');"
                          "style.appendChild(cssContent);"
                          "document.body.appendChild(style);"
                          "document.documentElement.style.webkitUserSelect='none';"
                          "document.documentElement.style.webkitTouchCallout='none';")
        .arg(css);
}

}

VZWebVC::VZWebVC(QWidget* parent)
    : KSViewController(parent)
{
    setHidesBottomBarWhenPushed(true);
    setPrefersNavigationBarHidden(true);
}

VZWebVC::~VZWebVC() = default;

VZWebVC* VZWebVC::siteReader(const QString& urlStr, const VZListModelPtr& title, const VZConfigPtr& config)
{
    // The page is created without a parent.
    auto* page = new VZWebVC;
    page->setUrlStr(urlStr);
    page->setVzlist_Model(title);
    page->setVzSconfig(config);
    return page;
}

bool VZWebVC::allows(const QUrl& url) const
{
    // Without a config, every navigation the policy checks is refused.
    if (!m_config)
        return false;
    return KSHiddenWebPage::isNavigationAllowed(url, m_config->vzcontent_Colum->vzparser->vzfifter_Arr);
}

void VZWebVC::viewDidLoad()
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    m_bar = new QWidget(this);
    m_bar->setAttribute(Qt::WA_StyledBackground);
    m_bar->setStyleSheet(QStringLiteral("background: #429DD2;"));
    m_back = new QPushButton(QStringLiteral("〈"), m_bar);
    m_back->setFlat(true);
    m_back->setStyleSheet(QStringLiteral("color: white; font-size: 20px; border: none;"));
    connect(m_back, &QPushButton::clicked, this, [this] { backClick(); });
    setBackButton(m_back);
    m_titleLab = new KSTruncatingLabel(m_bar);
    m_titleLab->setAlignment(Qt::AlignCenter);
    m_titleLab->setStyleSheet(QStringLiteral("color: white; font-size: 17px;"));
    m_refresh = new QPushButton(QStringLiteral("⟳"), m_bar);
    m_refresh->setFlat(true);
    m_refresh->setToolTip(QStringLiteral("刷新"));
    m_refresh->setStyleSheet(QStringLiteral("color: white; font-size: 22px; border: none;"));
    connect(m_refresh, &QPushButton::clicked, this, [this] { refreshWebV(); });

    m_webView = new KSWebView(this);
    m_webView->setContextMenuPolicy(Qt::NoContextMenu);
    QWebEngineScript script;
    script.setName(QStringLiteral("kestrelle-no-select"));
    script.setSourceCode(userScript());
    // The script runs at DocumentReady so that document.body exists when it appends the style
    // element.
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setRunsOnSubFrames(false);
    script.setWorldId(QWebEngineScript::MainWorld);
    m_webView->page()->scripts().insert(script);
    // The policy captures this, and the web view is a child of the page, so the web view never
    // outlives the captured pointer.
    m_webView->setNavigationPolicy(
        [this](const KSWebView::NavigationAction& action) { return allows(action.url); });
    // The signal's title is ignored and pageTitle() is read instead, so a title that is only the
    // address shows as empty.
    connect(m_webView, &QWebEngineView::titleChanged, this, [this](const QString& title) {
        if (m_observing)
            m_titleLab->setText(pageTitle());
    });
    // m_failed is cleared at each start and set from the finish result, so it always describes the
    // latest load only.
    connect(m_webView, &QWebEngineView::loadStarted, this, [this] { m_failed = false; });
    connect(m_webView, &QWebEngineView::loadFinished, this, [this](bool ok) { m_failed = !ok; });
    connect(m_webView, &KSWebView::estimatedProgressChanged, this, [this](double p) {
        if (m_observing)
            progressChanged(p);
    });

    m_progress = new QProgressBar(m_bar);
    // The 0..1000 range turns fractional progress into integer steps; progressChanged multiplies
    // by 1000.
    m_progress->setRange(0, 1000);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_progress->setStyleSheet(QStringLiteral("QProgressBar { border: none; background: transparent; } "
                                             "QProgressBar::chunk { background: #1E6FFF; }"));
    auto* opacity = new QGraphicsOpacityEffect(m_progress);
    opacity->setOpacity(1);
    m_progress->setGraphicsEffect(opacity);
    // After a load completes, the fade lowers the opacity from 1 to 0 over 500 ms. Resetting the
    // value when it finishes makes the next load start from an empty bar.
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(500);
    m_fade->setStartValue(1.0);
    m_fade->setEndValue(0.0);
    connect(m_fade, &QVariantAnimation::valueChanged, this,
        [opacity](const QVariant& v) { opacity->setOpacity(v.toDouble()); });
    connect(m_fade, &QVariantAnimation::finished, this, [this] { m_progress->setValue(0); });

    // Both lifecycle signals save the state, because quitting or backgrounding may happen without
    // the view disappearing first.
    connect(&KSApplicationLifecycle::shared(), &KSApplicationLifecycle::didEnterBackground, this,
        [this] { VZ_Class_TerminateSaveData(); });
    connect(&KSApplicationLifecycle::shared(), &KSApplicationLifecycle::willTerminate, this,
        [this] { VZ_Class_TerminateSaveData(); });

    // The address is used as written: the opener encoded it when the source asks for that.
    m_webView->load(QUrl::fromEncoded(m_urlStr.toUtf8(), QUrl::TolerantMode));
}

void VZWebVC::resizeEvent(QResizeEvent* event)
{
    KSViewController::resizeEvent(event);
    // A resize can arrive before viewDidLoad has built the widgets, so a null bar means there is
    // nothing to lay out.
    if (!m_bar)
        return;
    const auto [barH, top] = KSDevice::navigationBar();
    m_bar->setGeometry(0, 0, width(), barH);
    m_back->setGeometry(4, top, 44, 44);
    // The title leaves 60 px on the left for back and 70 px on the right for refresh. For example,
    // a width of 390 gives a title from x 60 to 320 and refresh at x 325.
    m_titleLab->setGeometry(60, top, width() - 130, 44);

    m_refresh->setGeometry(width() - 65, top, 60, 44);
    m_progress->setGeometry(0, barH - 2, width(), 2);
    m_webView->setGeometry(0, barH, width(), height() - barH);
}

void VZWebVC::viewWillAppear(bool animated)
{
    KSViewController::viewWillAppear(animated);
    m_observing = true;
    m_titleLab->setText(pageTitle());
}

void VZWebVC::viewWillDisappear(bool animated)
{
    KSViewController::viewWillDisappear(animated);
    // Hiding the line at once keeps a half-finished fade from showing when the page returns;
    // progressChanged restores the opacity.
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_progress->graphicsEffect()))
        effect->setOpacity(0);
    m_observing = false;
    VZ_Class_TerminateSaveData();
}

void VZWebVC::progressChanged(double progress)
{
    // A new progress report restores the opacity and stops any running fade, so a reload shows its
    // progress from the start.
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_progress->graphicsEffect()))
        effect->setOpacity(1);
    m_fade->stop();
    // For example, 0.42 becomes 420 of 1000.
    m_progress->setValue(int(progress * 1000));
    if (progress >= 1)
        m_fade->start();
}

QString VZWebVC::pageTitle() const
{
    if (!m_webView)
        return QString();
    // The engine shows the address, with or without its scheme, while a page has no title of
    // its own.
    const QString title = m_webView->title();
    const QUrl url = m_webView->url();
    for (const QString& address :
        { url.toString(), url.toString(QUrl::FullyEncoded), url.toDisplayString() }) {
        const qsizetype afterScheme = address.indexOf(QLatin1String("://"));
        // The afterScheme > 0 test keeps an address that begins with "://" from being stripped.
        if (title == address || (afterScheme > 0 && title == address.mid(afterScheme + 3)))
            return QString();
    }
    return title;
}

void VZWebVC::refreshWebV()
{
    m_webView->reload();
}

void VZWebVC::VZ_Class_TerminateSaveData()
{
    // Without a title record there is nothing to update, so nothing is saved.
    if (!m_title)
        return;
    m_title->vzLookType = 1;
    // The page title stands in for the chapter name and may be empty.
    m_title->vzchapterSelectName = pageTitle();
    m_title->vzchapterUpdateCount = 0;
    // The time is stored in seconds since the epoch.
    m_title->vzlook_Time = QDateTime::currentSecsSinceEpoch();
    VZDataBase::VZ_Class_UpdateComicDbPosition(*m_title);
}

bool VZWebVC::dismissWithEscape()
{
    // The base class's handling comes first. Escape pops the page only when the base declines and
    // the latest load failed.
    if (KSViewController::dismissWithEscape())
        return true;
    if (!m_failed)
        return false;
    backClick();
    return true;
}

void VZWebVC::backClick()
{
    // Without a navigation controller, nothing happens.
    if (KSNavigationController* nav = navigationController())
        nav->popViewController(true);
}
