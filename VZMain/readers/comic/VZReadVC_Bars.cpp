// The reader's bars, sheets, overlay and the actions behind their buttons; leaving.
#include "readers/comic/VZReadVC.h"
#include "screenbase/VZPrompts.h"

#include "app/KSNotificationCenter.h"
#include "data/VZCommon.h"
#include "data/VZDataBase.h"
#include "data/VZDefaults.h"
#include "net/KSImageLoader.h"
#include "readers/VZReadersLog.h"
#include "readers/comic/VZMenuVC.h"
#include "screenbase/VZRouter.h"
#include "store/KSUserDefaults.h"
#include "ui/KSAlertController.h"
#include "ui/KSCollectionView.h"
#include "ui/KSDevice.h"
#include "ui/KSNavigationController.h"
#include "ui/KSShareSheet.h"
#include "ui/KSSidePullControl.h"
#include "ui/KSStatusOverlay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTimer>
#include <QVariantAnimation>

namespace {

// Opaque: the page label under the bottom bar must not show through it.
const char* const kBarStyle = "background: rgb(20,20,20);";

// Bar buttons are flat and borderless with white text on a transparent background, so the bar's
// own opaque style shows behind them; the parent passed in owns the button.
QPushButton* barButton(const QString& title, QWidget* parent)
{
    auto* b = new QPushButton(title, parent);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: white; font-size: 14px; border: none; background: "
                                    "transparent; padding: 6px 10px; }"));
    return b;
}

// Sheet buttons get only a fixed 34-point height here; paintSelected gives them their colours and
// border each time a sheet's choice is redrawn.
QPushButton* sheetButton(const QString& title, QWidget* parent)
{
    auto* b = new QPushButton(title, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedHeight(34);
    return b;
}

// Each call replaces the button's whole style sheet, drawing it red (#DD5343) when chosen and
// white otherwise, and mirrors the choice in the dynamic property "selectedButton" so it can be
// read off the widget.
void paintSelected(QPushButton* button, bool selected)
{
    const QString colour = selected ? QStringLiteral("#DD5343") : QStringLiteral("white");
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1px solid %1; border-radius: 5px; "
                                         "background: transparent; font-size: 13px; padding: 0 10px; }")
                              .arg(colour));
    button->setProperty("selectedButton", selected);
}

// Row titles of the sheets are plain text, so a title is never taken as rich text.
QLabel* sheetTitle(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(QStringLiteral("color: #cccccc; font-size: 13px; background: transparent;"));
    return l;
}

}

// The loading view is a full-screen black cover; installing the reader as its event filter routes
// the view's events through VZReadVC::eventFilter. Its two labels are word-wrapped because
// layoutChrome sizes them by heightForWidth.
void VZReadVC::buildLoadingView()
{
    m_loadingView = new QWidget(this);
    m_loadingView->setStyleSheet(QStringLiteral("background: black;"));
    m_loadingView->installEventFilter(this);
    m_loadingLab = new QLabel(m_loadingView);
    m_loadingLab->setTextFormat(Qt::PlainText);
    m_loadingLab->setAlignment(Qt::AlignCenter);
    m_loadingLab->setWordWrap(true);
    m_loadingLab->setStyleSheet(QStringLiteral("color: white; font-size: 16px;"));
    m_loadingBotLab = new QLabel(m_loadingView);
    m_loadingBotLab->setTextFormat(Qt::PlainText);
    m_loadingBotLab->setAlignment(Qt::AlignCenter);
    m_loadingBotLab->setWordWrap(true);
    m_loadingBotLab->setStyleSheet(QStringLiteral("color: #aaaaaa; font-size: 15px;"));
    // Fixed advice shown under the loading text: go back to the directory and re-enter, change
    // source there, or search the title and read it from another source.
    m_loadingBotLab->setText(
        QStringLiteral("如果『加载进度』超过15s不出现或黑屏，\n1.返回到『目录』重新进入；\n2."
                       "返回到『目录』点击下方『换源』按钮，使用其他源观看；\n3."
                       "搜索漫画名，使用其他源观看！"));
}

void VZReadVC::buildBars()
{
    const bool notched = VZCommon::VZ_Class_judgeIsiPhoneX();
    // The top bar starts hidden by exactly its own height, and the bottom bar by 93 or 69, the
    // same heights layoutChrome gives them, so each sits just past its screen edge.
    m_topViewTop = -KSDevice::navigationBar().height;
    m_bottomViewBot = notched ? -93 : -69;

    m_topView = new QWidget(this);
    m_topView->setAttribute(Qt::WA_StyledBackground);
    m_topView->setStyleSheet(QString::fromLatin1(kBarStyle));
    m_backBtn = barButton(QStringLiteral("〈 返回"), m_topView);
    m_topTitle = new QLabel(m_topView);
    m_topTitle->setTextFormat(Qt::PlainText);
    m_topTitle->setAlignment(Qt::AlignCenter);
    m_topTitle->setStyleSheet(QStringLiteral("color: white; font-size: 16px; background: transparent;"));
    m_shareBtn = barButton(QStringLiteral("分享"), m_topView);
    connect(m_backBtn, &QPushButton::clicked, this, [this] { backClick(); });
    // Registered with the base class as the screen's back button; the property set next keeps it
    // working while the bars are slid away.
    setBackButton(m_backBtn);
    // The bars hide while reading; Alt+Left and the mouse's back button leave all the same.
    m_backBtn->setProperty("ksBackWhileHidden", true);
    connect(m_shareBtn, &QPushButton::clicked, this, [this] { shareClick(); });

    m_bottomView = new QWidget(this);
    m_bottomView->setAttribute(Qt::WA_StyledBackground);
    m_bottomView->setStyleSheet(QString::fromLatin1(kBarStyle));
    auto* row = new QHBoxLayout(m_bottomView);
    // On notched screens the bottom bar is 93 tall instead of 69, and the extra 30-point bottom
    // margin keeps its buttons in the upper part.
    row->setContentsMargins(8, 6, 8, notched ? 30 : 6);
    QPushButton* directory = barButton(QStringLiteral("目录"), m_bottomView);
    m_lightBtn = barButton(QStringLiteral("夜间"), m_bottomView);
    QPushButton* set = barButton(QStringLiteral("设置"), m_bottomView);
    QPushButton* cut = barButton(QStringLiteral("切图"), m_bottomView);
    for (QPushButton* b : { directory, m_lightBtn, set, cut })
        row->addWidget(b);
    connect(directory, &QPushButton::clicked, this, [this] { directoryClick(); });
    connect(m_lightBtn, &QPushButton::clicked, this, [this] { lightClick(); });
    connect(set, &QPushButton::clicked, this, [this] { showSetView(); });
    connect(cut, &QPushButton::clicked, this, [this] { showCutView(); });
}

// Both sheets start hidden by their full height (134 or 100), matching sheetH in layoutChrome, and
// the cut sheet reuses the set sheet's offset.
void VZReadVC::buildSheets()
{
    const bool notched = VZCommon::VZ_Class_judgeIsiPhoneX();
    m_setViewBot = notched ? -134 : -100;
    m_cutViewBot = m_setViewBot;

    m_setView = new QWidget(this);
    m_setView->setAttribute(Qt::WA_StyledBackground);
    m_setView->setStyleSheet(QString::fromLatin1(kBarStyle));
    auto* grid = new QGridLayout(m_setView);
    grid->setContentsMargins(16, 10, 16, notched ? 30 : 10);
    grid->addWidget(sheetTitle(QStringLiteral("阅读模式"), m_setView), 0, 0);
    m_setViewUpBtn = sheetButton(QStringLiteral("上下滑动"), m_setView);
    m_setViewLeftBtn = sheetButton(QStringLiteral("左右翻页"), m_setView);
    m_setViewRiManBtn = sheetButton(QStringLiteral("日漫模式"), m_setView);
    grid->addWidget(m_setViewUpBtn, 0, 1);
    grid->addWidget(m_setViewLeftBtn, 0, 2);
    grid->addWidget(m_setViewRiManBtn, 0, 3);
    grid->addWidget(sheetTitle(QStringLiteral("屏幕方向"), m_setView), 1, 0);
    m_setViewHorBtn = sheetButton(QStringLiteral("竖屏"), m_setView);
    m_setViewVerBtn = sheetButton(QStringLiteral("横屏"), m_setView);
    grid->addWidget(m_setViewHorBtn, 1, 1);
    grid->addWidget(m_setViewVerBtn, 1, 2);
    // Reading modes are 0 for the vertical strip, 1 for left-to-right pages and 2 for the other
    // page mode; configSetViewBtn paints any value other than 0 and 2 as mode 1.
    connect(m_setViewUpBtn, &QPushButton::clicked, this, [this] { setReadingMode(0); });
    connect(m_setViewLeftBtn, &QPushButton::clicked, this, [this] { setReadingMode(1); });
    connect(m_setViewRiManBtn, &QPushButton::clicked, this, [this] { setReadingMode(2); });
    // m_setViewHorBtn carries the portrait label and passes false; m_setViewVerBtn carries the
    // landscape label and passes true.
    connect(m_setViewHorBtn, &QPushButton::clicked, this, [this] { setOrientation(false); });
    connect(m_setViewVerBtn, &QPushButton::clicked, this, [this] { setOrientation(true); });

    m_cutView = new QWidget(this);
    m_cutView->setAttribute(Qt::WA_StyledBackground);
    m_cutView->setStyleSheet(QString::fromLatin1(kBarStyle));
    auto* cutRow = new QGridLayout(m_cutView);
    cutRow->setContentsMargins(16, 10, 16, notched ? 30 : 10);
    cutRow->addWidget(sheetTitle(QStringLiteral("切图模式"), m_cutView), 0, 0);
    m_noCutBtn = sheetButton(QStringLiteral("不切图"), m_cutView);
    m_leftCutBtn = sheetButton(QStringLiteral("先左后右"), m_cutView);
    m_rightCutBtn = sheetButton(QStringLiteral("先右后左"), m_cutView);
    cutRow->addWidget(m_noCutBtn, 0, 1);
    cutRow->addWidget(m_leftCutBtn, 0, 2);
    cutRow->addWidget(m_rightCutBtn, 0, 3);
    // Cut modes are 0 for no cut, 1 for left half first and 2 for right half first.
    connect(m_noCutBtn, &QPushButton::clicked, this, [this] { setCutMode(0); });
    connect(m_leftCutBtn, &QPushButton::clicked, this, [this] { setCutMode(1); });
    connect(m_rightCutBtn, &QPushButton::clicked, this, [this] { setCutMode(2); });
}

// Places every child from the four stored offsets, so it runs after any change to them and on each
// animation frame. It returns early until m_collection exists, because the other widgets are built
// alongside it.
void VZReadVC::layoutChrome()
{
    if (!m_collection)
        return;
    const int W = width();
    const int H = height();
    const bool notched = VZCommon::VZ_Class_judgeIsiPhoneX();
    const auto [topH, barTop] = KSDevice::navigationBar();
    const int bottomH = notched ? 93 : 69;
    const int sheetH = notched ? 134 : 100;
    m_collection->setGeometry(0, 0, W, H);
    m_lightView->setGeometry(0, 0, W, H);
    m_loadingView->setGeometry(0, 0, W, H);
    // The bars show over a failed chapter: its texts are centred between them, which in landscape
    // leaves no room for the portrait's spare height.
    const int textW = W - 40;
    // Measured in their style sheets' type.
    m_loadingLab->ensurePolished();
    m_loadingBotLab->ensurePolished();
    // The main label is kept at least 80 tall so a short message does not collapse the block; the
    // advice label takes exactly what its text needs.
    const int labH = qMax(80, m_loadingLab->heightForWidth(textW));
    const int botH = m_loadingBotLab->heightForWidth(textW);
    // Centres label, 10-point gap and advice label between the two bars, never above the top bar.
    // Example: H=400, topH=44, bottomH=69, labH=80, botH=100 gives 44+(400-69-44-80-10-100)/2 =
    // 92; with less room the sum goes negative and qMax keeps it at 44.
    const int labTop = qMax(topH, topH + (H - bottomH - topH - labH - 10 - botH) / 2);
    m_loadingLab->setGeometry(20, labTop, textW, labH);
    m_loadingBotLab->setGeometry(20, labTop + labH + 10, textW, botH);
    m_topView->setGeometry(0, m_topViewTop, W, topH);
    m_backBtn->setGeometry(4, barTop, 80, 44);
    m_shareBtn->setGeometry(W - 70, barTop, 66, 44);
    m_topTitle->setGeometry(88, barTop, W - 176, 44);
    // A bottom offset of 0 puts the bar at H-bottomH; the hidden offset -69 (with bottomH 69)
    // gives y=H, just below the screen. Sheets follow the same rule.
    m_bottomView->setGeometry(0, H - bottomH - m_bottomViewBot, W, bottomH);
    m_setView->setGeometry(0, H - sheetH - m_setViewBot, W, sheetH);
    m_cutView->setGeometry(0, H - sheetH - m_cutViewBot, W, sheetH);
    // The info label is first fitted to its current text, then its bottom-right corner is pinned 8
    // points from the right edge and 34 or 8 points above the bottom.
    m_chapterInfo->adjustSize();
    const int infoBottom = H - (notched ? 34 : 8);
    m_chapterInfo->move(W - m_chapterInfo->width() - 8, infoBottom - m_chapterInfo->height());
    m_vzloadLab->setGeometry(W / 2 - 90, infoBottom - 60, 180, 24);
    // Stacking order, from bottom to top: dimming overlay over the pages, then the info and load
    // labels above the dimming, then the loading cover, then the bars and sheets over everything.
    m_lightView->raise();
    m_chapterInfo->raise();
    m_vzloadLab->raise();
    m_loadingView->raise();
    for (QWidget* w : { m_topView, m_bottomView, m_setView, m_cutView })
        w->raise();
}

// One animation moves all four bars and sheets from where they stand to the given offsets; a
// negative offset means off its edge, 0 means fully shown.
void VZReadVC::animateChrome(int topTop, int bottomBot, int setBot, int cutBot, bool refreshStatusBar)
{
    const int fromTop = m_topViewTop, fromBottom = m_bottomViewBot, fromSet = m_setViewBot,
              fromCut = m_cutViewBot;
    m_chromeAnimation->stop();
    // Stopping and dropping the previous call's connections keeps an interrupted slide from
    // applying its old start values; the new slide starts from the values stored last.
    m_chromeAnimation->disconnect(this);
    m_chromeAnimation->setStartValue(0.0);
    m_chromeAnimation->setEndValue(1.0);
    // The end positions hold at once: the rules read them, the animation only draws the way there.
    m_topViewTop = topTop;
    m_bottomViewBot = bottomBot;
    m_setViewBot = setBot;
    m_cutViewBot = cutBot;
    // Each frame swaps in the blended offsets only for the duration of layoutChrome, then puts the
    // targets back. Example: t=0.5 moving the top bar from -84 to 0 draws it at -42.
    connect(m_chromeAnimation, &QVariantAnimation::valueChanged, this, [=, this](const QVariant& v) {
        const double t = v.toDouble();
        auto mix = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
        const int keepTop = m_topViewTop, keepBottom = m_bottomViewBot, keepSet = m_setViewBot,
                  keepCut = m_cutViewBot;
        m_topViewTop = mix(fromTop, keepTop);
        m_bottomViewBot = mix(fromBottom, keepBottom);
        m_setViewBot = mix(fromSet, keepSet);
        m_cutViewBot = mix(fromCut, keepCut);
        layoutChrome();
        m_topViewTop = keepTop;
        m_bottomViewBot = keepBottom;
        m_setViewBot = keepSet;
        m_cutViewBot = keepCut;
    });
    // At the end, the layout is drawn at the exact targets, and the status bar is asked again to
    // match prefersStatusBarHidden, which reads barsShown.
    connect(m_chromeAnimation, &QVariantAnimation::finished, this, [this, refreshStatusBar] {
        layoutChrome();
        if (refreshStatusBar)
            setNeedsStatusBarAppearanceUpdate();
    });
    m_chromeAnimation->start();
    // Asked at the start too: the targets are already stored, so barsShown gives the final answer
    // right away.
    if (refreshStatusBar)
        setNeedsStatusBarAppearanceUpdate();
}

// Toggles as a page tap would: with either sheet open, the tap closes it instead of bringing the
// bars back.
void VZReadVC::showTopBottomView()
{
    if (setViewShown() || cutViewShown()) {
        hiddenTopBottomView();
        return;
    }
    const bool notched = VZCommon::VZ_Class_judgeIsiPhoneX();
    animateChrome(0, 0, notched ? -134 : -100, notched ? -134 : -100, true);
}

// Shown bars slide out with both sheets and update the status bar. With only a sheet open, the
// bars keep their offsets and the status bar is left alone. With nothing open, no animation
// starts, but the keys are still handed back.
void VZReadVC::hiddenTopBottomView()
{
    const bool notched = VZCommon::VZ_Class_judgeIsiPhoneX();
    const int sheet = notched ? -134 : -100;
    if (barsShown())
        animateChrome(notched ? -108 : -84, notched ? -93 : -69, sheet, sheet, true);
    else if (setViewShown() || cutViewShown())
        animateChrome(m_topViewTop, m_bottomViewBot, sheet, sheet, false);
    // A button of the bars or sheets held the keys; they slid away, however they were closed.
    giveKeysBack();
}

// Focus is taken only while the reader is on screen with nothing presented over it, so an open
// directory, alert or share sheet keeps its keys.
void VZReadVC::giveKeysBack()
{
    if (m_collection && isVisible() && !presentedViewController())
        m_collection->setFocus(Qt::OtherFocusReason);
}

// Returns true when Escape was used: first whatever the base class closes, then leaving an empty
// failure, then hiding bars or sheets. False when nothing is shown lets Escape go elsewhere.
bool VZReadVC::dismissWithEscape()
{
    if (KSViewController::dismissWithEscape())
        return true;
    // Nothing to show and nothing to close: Escape gets out, as the back button does.
    if (isEmptyFailure()) {
        backClick();
        return true;
    }
    if (!barsShown() && !setViewShown() && !cutViewShown())
        return false;
    hiddenTopBottomView();
    return true;
}

// Only one sheet is open at a time: opening this one slides the bars and the cut sheet away.
void VZReadVC::showSetView()
{
    const bool notched = VZCommon::VZ_Class_judgeIsiPhoneX();
    animateChrome(notched ? -108 : -84, notched ? -93 : -69, 0, notched ? -134 : -100, true);
}

void VZReadVC::showCutView()
{
    const bool notched = VZCommon::VZ_Class_judgeIsiPhoneX();
    animateChrome(notched ? -108 : -84, notched ? -93 : -69, notched ? -134 : -100, 0, true);
}

// The mode comes from VZReadState's stored setting and the orientation from the defaults, where
// any nonzero value counts as landscape; configGest then matches the gestures to the mode.
void VZReadVC::configSetViewBtn()
{
    const qint64 mode = VZReadState::readingMode();
    paintSelected(m_setViewUpBtn, mode == 0);
    paintSelected(m_setViewRiManBtn, mode == 2);
    paintSelected(m_setViewLeftBtn, mode != 0 && mode != 2);
    const bool landscape = KSUserDefaults::standard().integerForKey(VZDefault_Save_Device_ProOrRight) != 0;
    paintSelected(m_setViewVerBtn, landscape);
    paintSelected(m_setViewHorBtn, !landscape);
    configGest();
}

// Any cut value other than 0 and 1 is painted as right half first.
void VZReadVC::configCutViewBtn()
{
    const qint64 cut = VZReadState::cutMode();
    paintSelected(m_noCutBtn, cut == 0);
    paintSelected(m_leftCutBtn, cut == 1);
    paintSelected(m_rightCutBtn, cut != 0 && cut != 1);
}

// ---- sheet actions -------------------------------------------------------------------------------

void VZReadVC::setReadingMode(qint64 mode)
{
    // When the state declines the mode, nothing is rebuilt or repainted.
    if (!m_state.setReadingMode(mode))
        return;
    // The remembered turn-back picture belongs to the old layout and must not survive it.
    m_turnTop.reset();
    // Held to the end of the method, so the offsets moved by reloadData and selectItem are not
    // read back as the reader's place.
    const Placing placing(this);
    configSetViewBtn();
    VZ_Class_configColl();
    m_collection->reloadData();
    // With nothing loaded there is no current item, so only the buttons and the rebuilt layout
    // change.
    if (const auto item = m_state.currentItem()) {
        selectItem(*item, false);
        m_chapterInfo->setText(m_state.vzchapter_Info);
        layoutChrome();
    }
}

void VZReadVC::setCutMode(qint64 cut)
{
    if (!m_state.setCutMode(cut))
        return;
    m_turnTop.reset();
    const Placing placing(this);
    configCutViewBtn();
    m_collection->reloadData();
    if (const auto item = m_state.currentItem()) {
        selectItem(*item, false);
        m_chapterInfo->setText(m_state.vzchapter_Info);
        layoutChrome();
    }
}

// The choice is stored and flushed before rotating, because configSetViewBtn repaints the buttons
// from the stored value, not from the argument.
void VZReadVC::setOrientation(bool landscape)
{
    auto& defaults = KSUserDefaults::standard();
    defaults.setInteger(VZDefault_Save_Device_ProOrRight, landscape ? 1 : 0);
    defaults.synchronize();
    landscape ? VZ_Class_device_Right() : VZ_Class_device_Por();
    configSetViewBtn();
}

// Night mode is a half-transparent black overlay (alpha 128 of 255) over the pages; the button's
// text flips to name the other choice.
void VZReadVC::lightClick()
{
    const bool dim = m_lightView->isHidden();
    if (dim) {
        m_lightView->setStyleSheet(QStringLiteral("background: rgba(0,0,0,128);"));
        m_lightView->show();
        m_lightBtn->setText(QStringLiteral("日间"));
    } else {
        m_lightView->hide();
        m_lightBtn->setText(QStringLiteral("夜间"));
    }
    layoutChrome();
}

// The bars are hidden first so the sheet opens over the bare page; with no title, the comic name
// in the text is empty.
void VZReadVC::shareClick()
{
    hiddenTopBottomView();
    const VZListModelPtr title = m_state.vzlist_Model;
    const QString text = QStringLiteral("%1，免费看『%2』 ")
                             .arg(QStringLiteral("KestrelleAPP"), title ? title->vzcomic_Name : QString());
    KSAlertController* sheet = KSShareSheet(text, VZPrompts::storePageUrl(), m_shareImg).present(this);
    // However the sheet closes (an offer, 取消, Escape), the keys come back.
    connect(sheet, &QObject::destroyed, this, [this] { giveKeysBack(); });
}

// The directory gets the unsorted chapter list and the chapter being read; the QPointer means a
// choice made after the reader is gone does nothing.
void VZReadVC::directoryClick()
{
    hiddenTopBottomView();
    auto* menu = new VZMenuVC;
    menu->vzchapter_Arr = m_state.vzchapterNoSort_Arr;
    menu->vzlook_Index = m_state.readingChapter();
    menu->setTitle(m_state.vzlist_Model ? m_state.vzlist_Model->vzcomic_Name : QString());
    QPointer<VZReadVC> self(this);
    menu->selectBlock = [self](qint64 row) {
        if (self)
            self->chooseChapter(row);
    };
    // However the directory closes (a chapter, its back button, Escape), the keys come back.
    connect(menu, &QObject::destroyed, this, [this] { giveKeysBack(); });
    presentViewController(menu, true);
}

// Chooses a chapter from the directory: one already loaded is only scrolled to; any other clears
// the pages, shows the loading view and starts its load.
void VZReadVC::chooseChapter(qint64 index)
{
    // The page read until now stays the place while the chosen chapter loads, and after, should it
    // fail: stored before the reader lets its pages go.
    if (m_saveTimer->isActive())
        VZ_Class_TerminateSaveData();
    // No load comes back when the chapter is already among the loaded sections; chapterStart may
    // still find nothing, and then nothing moves.
    const auto load = m_state.chooseChapter(index);
    if (!load) {
        // The chapter already read: back to its first page, without asking the site again.
        if (const auto start = m_state.chapterStart(index)) {
            const Placing placing(this);
            selectItem(*start, false);
            m_chapterInfo->setText(m_state.vzchapter_Info);
            m_topTitle->setText(m_state.chapterName(index));
            layoutChrome();
            // Saved at once, because a jump inside loaded chapters is a new place with no offset
            // change for the timer to notice.
            VZ_Class_TerminateSaveData();
        }
        return;
    }
    const Placing placing(this);
    // The state has already dropped the old pages: the view is emptied and scrolled to the top
    // before the loading view covers it and the request starts.
    m_collection->reloadData();
    m_collection->setContentOffset(QPointF(0, 0));
    m_chapterInfo->setText(m_state.vzchapter_Info);
    m_topTitle->setText(m_state.chapterName(index));
    showLoadingView();
    VZ_Class_getData(*load);
}

// ---- leaving -------------------------------------------------------------------------------------

void VZReadVC::backClick()
{
    const VZListModelPtr title = m_state.vzlist_Model;
    // A title that showed nothing (failed, or left while its first chapter loads) is not offered
    // for the favourites.
    if (!title || m_state.sectionCount() == 0
        || VZDataBase::VZ_Class_SelectComicDbCollectModel(*title) == 1) {
        backVc();
        return;
    }
    auto* alert = KSAlertController::alertControllerWithTitle(
        QStringLiteral("将『%1』加入收藏").arg(title->vzcomic_Name), QString(),
        KSAlertController::Style::Alert);
    QPointer<VZReadVC> self(this);
    alert->addAction(QStringLiteral("不了"), KSAlertController::ActionStyle::Default, [self] {
        if (self)
            self->backVc();
    });
    // Adding sets collect to 1, writes the title, then runs the titles backup route before
    // leaving; "不了" just leaves.
    alert->addAction(QStringLiteral("加入"), KSAlertController::ActionStyle::Destructive, [self, title] {
        if (!self)
            return;
        title->collect = 1;
        VZDataBase::VZ_Class_UpdateComicDbModel(*title);
        VZRouter::run(&VZRoutes::backupTitles, "the cloud copy of the titles");
        self->backVc();
    });
    // If the alert closes without leaving, the keys return to the pages.
    connect(alert, &QObject::destroyed, this, [this] { giveKeysBack(); });
    presentViewController(alert, true);
}

void VZReadVC::backVc()
{
    // The screen turns back to portrait when the defaults record 1 under
    // VZDefault_DetailDeviceIsPor.
    if (KSUserDefaults::standard().integerForKey(VZDefault_DetailDeviceIsPor) == 1)
        VZ_Class_device_Por();
    // The place is saved before the loader is cancelled and the observers removed, while the state
    // still holds the pages read.
    VZ_Class_TerminateSaveData();
    KSStatusOverlay::dismiss();
    KSNotificationCenter::defaultCenter().removeObserver(this);
    m_loader.cancel();
    // The shared image loader's memory cache is emptied before the screen is popped, dropping the
    // chapter's pictures.
    KSImageLoader::shared().clearMemory();
    if (KSNavigationController* nav = navigationController())
        nav->popViewController(true);
}
