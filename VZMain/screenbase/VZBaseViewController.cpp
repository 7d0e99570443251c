/*
 * A base screen that draws its own navigation bar: a coloured strip with a title and a back
 * button, each created on first request and laid out again on every resize. Loading hides the
 * stock bar, sets a default search scope in chooseConfig and builds the strip. Searching pushes a
 * search page seeded with hot words. From that page, cancel opens a scope chooser whose pick
 * replaces chooseConfig and the page's cancel title. A search builds a results screen through
 * VZRouter using the scope current at that moment. The closures hold QPointers, so they do nothing
 * once this screen or the page has been destroyed.
 */
#include "screenbase/VZBaseViewController.h"
#include "screenbase/VZPrompts.h"

#include "data/VZCommon.h"
#include "engine/VZNetWork.h"
#include "screenbase/VZRouter.h"
#include "screenbase/VZSearchPageVC.h"
#include "ui/KSDevice.h"
#include "ui/KSImage.h"
#include "ui/KSNavigationBar.h"
#include "ui/KSNavigationController.h"
#include "ui/KSTruncatingLabel.h"

#include <QLabel>
#include <QPushButton>

VZBaseViewController::VZBaseViewController(QWidget* parent)
    : KSViewController(parent)
{
}

VZBaseViewController::~VZBaseViewController() = default;

int VZBaseViewController::navBarHeight()
{
    return KSDevice::navigationBar().height;
}

int VZBaseViewController::navBarTop()
{
    return KSDevice::navigationBar().top;
}

int VZBaseViewController::screenWidth() const
{
    // A hidden screen uses the device screen size even if it already has a width.
    return width() > 0 && isVisible() ? width() : KSDevice::screenSize().width();
}

int VZBaseViewController::screenHeight() const
{
    return height() > 0 && isVisible() ? height() : KSDevice::screenSize().height();
}

QWidget* VZBaseViewController::navCustomView()
{
    // Created once and parented to this screen, so later calls return the same widget.
    if (!m_navCustomView) {
        m_navCustomView = new QWidget(this);
        m_navCustomView->setObjectName(QStringLiteral("navCustomView"));
        m_navCustomView->setAutoFillBackground(true);
        QPalette pal = m_navCustomView->palette();
        pal.setColor(QPalette::Window, QColor(0x42, 0x9D, 0xD2));
        m_navCustomView->setPalette(pal);
        m_navCustomView->setGeometry(0, 0, screenWidth(), navBarHeight());
    }
    return m_navCustomView;
}

QLabel* VZBaseViewController::titleLab()
{
    if (!m_titleLab) {
        // Asking for the title also creates the bar, since the label is parented to it.
        m_titleLab = new KSTruncatingLabel(navCustomView());
        m_titleLab->setAlignment(Qt::AlignCenter);
        QFont font = m_titleLab->font();
        font.setPixelSize(17);
        font.setBold(true);
        m_titleLab->setFont(font);
        m_titleLab->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        // A 75-point inset on each side centres the title. For example, at width 375 it sits at x
        // 75 with width 225, clear of the back button at 5–49.
        m_titleLab->setGeometry(75, navBarTop(), screenWidth() - 150, 44);
    }
    return m_titleLab;
}

QPushButton* VZBaseViewController::backBtn()
{
    if (!m_backBtn) {
        m_backBtn = new QPushButton(navCustomView());
        m_backBtn->setObjectName(QStringLiteral("backBtn"));
        m_backBtn->setFlat(true);
        m_backBtn->setCursor(Qt::PointingHandCursor);
        m_backBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
        m_backBtn->setIcon(KSImage::named(QStringLiteral("backImage")));
        m_backBtn->setIconSize(QSize(24, 24));
        m_backBtn->setGeometry(5, navBarTop(), 44, 44);
        connect(m_backBtn, &QPushButton::clicked, this, [this] { backClick(); });
        // The button is also handed to the base controller.
        setBackButton(m_backBtn);
    }
    return m_backBtn;
}

void VZBaseViewController::viewDidLoad()
{
    KSViewController::viewDidLoad();
    setPrefersNavigationBarHidden(true);
    // Each load starts from a fresh "search all" scope, which also serves as the cancel title's
    // fallback text.
    chooseConfig = std::make_shared<VZConfig>();
    chooseConfig->vzconfigId = -1;
    chooseConfig->vzconfigName = QStringLiteral("搜全部");
    chooseConfig->vzsearchType = 0;
    configSubvIew();
}

void VZBaseViewController::configSubvIew()
{
    QWidget* bar = navCustomView();
    titleLab();
    backBtn();
    // The getters above create the bar, the title and the back button in that order; the layout
    // then sizes them to the current width.
    layoutNavCustomView();
    bar->raise();
}

void VZBaseViewController::viewWillAppear(bool animated)
{
    // The navigation controller hides its bar by the screen's preference set at load.
    KSViewController::viewWillAppear(animated);
}

void VZBaseViewController::resizeEvent(QResizeEvent* event)
{
    KSViewController::resizeEvent(event);
    layoutNavCustomView();
}

void VZBaseViewController::layoutNavCustomView()
{
    if (!m_navCustomView)
        return;
    // Unlike screenWidth, any positive width is used here, visible or not.
    const int w = width() > 0 ? width() : KSDevice::screenSize().width();
    m_navCustomView->setGeometry(0, 0, w, navBarHeight());
    if (m_titleLab)
        m_titleLab->setGeometry(75, navBarTop(), w - 150, 44);
    if (m_backBtn)
        m_backBtn->setGeometry(5, navBarTop(), 44, 44);
    // Raising the bar keeps it above content that subclasses add after it.
    m_navCustomView->raise();
}

void VZBaseViewController::backClick()
{
    KSNavigationController* nav = navigationController();
    // Nothing is popped without a navigation controller, with only one screen on the stack, or
    // when this screen is the root.
    if (!nav || nav->viewControllers().size() < 2 || nav->viewControllers().first() == this)
        return;
    nav->popViewController(true);
}

void VZBaseViewController::VZ_Class_SetBackBtn()
{
    KSNavigationController* nav = navigationController();
    if (!nav)
        return;
    // These settings apply to the navigation controller's own bar, not to the custom one.
    nav->navigationBar()->setBackIndicatorImage(KSImage::named(QStringLiteral("backImage")));
    nav->navigationBar()->setTintColor(Qt::white);
}

// The list is built once, on the first call, and the returned reference stays valid afterwards.
const QStringList& VZBaseViewController::builtInHotWords()
{
    static const QStringList words { QStringLiteral("进击的"), QStringLiteral("鬼灭"), QStringLiteral("一人"),
        QStringLiteral("一拳"), QStringLiteral("镇魂"), QStringLiteral("穿越西元"), QStringLiteral("妖神"),
        QStringLiteral("邪神"), QStringLiteral("魔道"), QStringLiteral("风起"), QStringLiteral("食尸鬼"),
        QStringLiteral("唐门"), QStringLiteral("斗罗"), QStringLiteral("超三国"), QStringLiteral("海贼"),
        QStringLiteral("斗破"), QStringLiteral("咬痕"), QStringLiteral("惊奇手札") };
    return words;
}

QStringList VZBaseViewController::hotWords()
{
    const QStringList remote = VZNetWork::VZ_Class_DefaultNetWork()->searchArr;
    // A non-empty list from the network singleton takes precedence over the built-in words.
    return remote.isEmpty() ? builtInHotWords() : remote;
}

void VZBaseViewController::VZ_Class_SearchComic()
{
    KSNavigationController* nav = navigationController();
    if (!nav)
        return;
    auto* page = new VZSearchPageVC(hotWords(), QStringLiteral("输入要搜索的漫画"));
    searchViewController = page;
    page->setCancelTitle(chooseConfig ? chooseConfig->vzconfigName : QStringLiteral("搜全部"));
    page->setHidesBottomBarWhenPushed(true);
    QPointer<VZBaseViewController> opener(this);
    page->cancelClicked = [opener](VZSearchPageVC* p) {
        if (opener)
            opener->didClickCancel(p);
    };
    page->searchBlock = [opener](VZSearchPageVC* p, const QString& text) {
        if (!opener || !p)
            return;
        KSViewController* results
            = VZRouter::make(&VZRoutes::searchResults, "search results screen", text, opener->chooseConfig);
        if (!results)
            return;
        // If the page is no longer in a navigation controller, nothing would own the results
        // screen, so it is deleted.
        if (KSNavigationController* pageNav = p->navigationController())
            pageNav->pushViewController(results, true);
        else
            delete results;
    };
    nav->pushViewController(page, true);
}

void VZBaseViewController::didClickCancel(VZSearchPageVC* page)
{
    QPointer<VZBaseViewController> opener(this);
    QPointer<VZSearchPageVC> searchPage(page);
    const auto chosen = [opener, searchPage](const VZConfigPtr& config) {
        // A null config is ignored; otherwise it replaces the scope and, while the page still
        // exists, its cancel title.
        if (!opener || !config)
            return;
        opener->chooseConfig = config;
        if (searchPage)
            searchPage->setCancelTitle(config->vzconfigName);
    };
    KSViewController* chooser
        = VZRouter::make(&VZRoutes::scopeChooser, "scope chooser", chooseConfig, chosen);
    if (!chooser)
        return;
    KSViewController* top = VZPrompts::currentTopViewController();
    // The topmost screen's navigation controller is preferred; the page's own is the fallback.
    KSNavigationController* nav = top ? top->navigationController() : nullptr;
    if (!nav && page)
        nav = page->navigationController();
    // With no navigation controller to own it, the chooser is deleted.
    if (nav)
        nav->pushViewController(chooser, true);
    else
        delete chooser;
}
