/*
 * Builds the reader's three overlay bars and handles what their buttons do. The top bar has the
 * title, back and share; the bottom bar has menu, source change, night and settings; the settings
 * bar has brightness, font size, script, line spacing, background and more. configTopBottomView
 * creates the bars out of sight and wires each bar's callback blocks to a member method. The bars
 * slide in and out through moveBar, and the top bar's "shown" property records whether they count
 * as visible; the toggle and Escape handling read that property. Each setting is saved through
 * VZNovelSettings and the text is then laid out again. Whatever a bar presents hands keyboard
 * focus back to the reader when it is destroyed.
 */
#include "readers/novel/VZPage_VC.h"
#include "screenbase/VZPrompts.h"

#include "app/KSDispatch.h"
#include "data/VZCommon.h"
#include "data/VZDataBase.h"
#include "engine/VZChineseConverter.h"
#include "readers/VZReadersLog.h"
#include "readers/novel/VZBottomSetView.h"
#include "readers/novel/VZBottomView.h"
#include "readers/novel/VZMenu_TabelVC.h"
#include "readers/novel/VZMoreSetVC.h"
#include "readers/novel/VZNovelGeometry.h"
#include "readers/novel/VZNovelSettings.h"
#include "readers/novel/VZTopView.h"
#include "screenbase/VZRouter.h"
#include "ui/KSAlertController.h"
#include "ui/KSNavigationController.h"
#include "ui/KSShareSheet.h"
#include "ui/KSStatusOverlay.h"

#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSlider>

namespace {

// Puts the bar at x 0 and the given y, either at once or through a "pos" animation of ms
// milliseconds. The animation is parented to the bar and deletes itself when it stops.
void moveBar(QWidget* bar, qreal y, bool animated, int ms = 500)
{
    if (!bar)
        return;
    const QPoint target(0, int(y));
    // Running slides are stopped first so an earlier one cannot finish after this call and leave
    // the bar at its old target. For example, a hide that comes during a show's half second wins.
    for (auto* running : bar->findChildren<QPropertyAnimation*>(QString(), Qt::FindDirectChildrenOnly))
        running->stop();
    if (!animated) {
        bar->move(target);
        return;
    }
    auto* animation = new QPropertyAnimation(bar, "pos", bar);
    animation->setDuration(ms);
    animation->setEndValue(target);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}

// The top bar starts just above the widget at y = -topBarHeight, and the other two bars start at
// the screen's height, so none shows until showBars or showSettingsBar. The geometry comes from
// screen(), not from the widget's current size.
void VZPage_VC::configTopBottomView()
{
    const qreal w = screen().width();
    const qreal h = screen().height();
    m_topView = new VZTopView(this);
    m_topView->setGeometry(
        0, int(-VZNovelGeometry::topBarHeight()), int(w), int(VZNovelGeometry::topBarHeight()));
    m_topView->titleLab()->setText(bookLsitMdoel->vzcomic_Name);
    m_topView->backBlock = [this] { backClick(); };
    setBackButton(m_topView->backBtn());
    // The bars hide while reading; Alt+Left and the mouse's back button leave all the same.
    m_topView->backBtn()->setProperty("ksBackWhileHidden", true);
    m_topView->shareBlock = [this] { SG_Method_shsareClick(); };

    m_bottomView = new VZBottomView(this);
    m_bottomView->setGeometry(0, int(h), int(w), int(VZNovelGeometry::bottomBarHeight()));
    m_bottomView->menuBlock = [this] { menuClick(); };
    m_bottomView->collectBlock = [this] { replaceSourceClick(); };
    m_bottomView->nightBlock = [this] { nightClick(); };
    m_bottomView->setBlock = [this] { showSettingsBar(); };
    m_bottomView->setNight(VZNovelSettings::isNight());

    m_setView = new VZBottomSetView(this);
    // Two columns are used when the screen is wider than it is tall.
    m_setView->setTwoColumns(w > h);
    m_setView->setGeometry(0, int(h), int(w), int(VZNovelGeometry::settingsBarHeight(screen())));
    // configJianju reads the settings bar's spacing buttons, so it can run only after m_setView
    // exists.
    configJianju();
    const double brightness = VZNovelSettings::brightness();
    // m_nightView is used here without being created, so it must exist before this runs. Its
    // dimming alpha follows the saved brightness: overlayAlpha scaled by 255 and rounded, so 0.4
    // gives 102. The unscaled value is also kept in "dimAlpha".
    m_nightView->setWindowOpacity(1.0);
    m_nightView->setGeometry(rect());
    m_nightView->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, %1);")
                                   .arg(qRound(VZNovelSettings::overlayAlpha(brightness) * 255)));
    m_nightView->setProperty("dimAlpha", VZNovelSettings::overlayAlpha(brightness));
    m_setView->setSliderValue(float(brightness));
    m_setView->zitiLab()->setText(QString::number(m_fontNum));
    m_setView->fantiBtn()->setText(
        VZNovelSettings::isFanTi() ? QStringLiteral("简体") : QStringLiteral("繁体"));
    m_setView->changedSlideBlock = [this](float v) { changedSlide(v); };
    m_setView->smallClickBlock = [this] { fontStep(-1); };
    m_setView->bigClickBlock = [this] { fontStep(+1); };
    m_setView->fantiClickBlock = [this] { fantiClick(); };
    m_setView->xiaoJuBlock = [this] { spacingStep(0); };
    m_setView->zhongJuBlock = [this] { spacingStep(1); };
    m_setView->daJuBlock = [this] { spacingStep(2); };
    m_setView->moreBlock = [this] { moreClick(); };
    m_setView->bgColorBlock = [this] { bgColorChosen(); };
    // Raised last so the bars sit above every child created before them.
    for (QWidget* bar : { static_cast<QWidget*>(m_topView), static_cast<QWidget*>(m_bottomView),
             static_cast<QWidget*>(m_setView) })
        bar->raise();
}

// Runs on resize. It is a no-op until configTopBottomView has made the bars. Widths follow the
// widget, and the settings height and column count are taken from the current size. The bars are
// then put away without animation, so a resize always leaves them hidden.
void VZPage_VC::layoutBars()
{
    if (!m_topView)
        return;
    const int w = width();
    m_topView->resize(w, int(VZNovelGeometry::topBarHeight()));
    m_bottomView->resize(w, int(VZNovelGeometry::bottomBarHeight()));
    m_setView->setTwoColumns(width() > height());
    m_setView->resize(w, int(VZNovelGeometry::settingsBarHeight(size())));
    hiddenTopAndBottomView(false);
}

// Bars count as shown only when the top bar has arrived at y 0 and is flagged shown. A tap while a
// show is still sliding therefore calls showBars again instead of hiding.
void VZPage_VC::showOrHiddenTopBottomView()
{
    if (!m_topView)
        return;
    if (m_topView->y() == 0 && m_topView->property("shown").toBool()) {
        hiddenTopAndBottomView(true);
        return;
    }
    showBars();
}

// Only the top and bottom bars move. The bottom one ends with its lower edge on the widget's
// bottom, and the settings bar keeps its position.
void VZPage_VC::showBars()
{
    if (!m_topView)
        return;
    m_topView->setProperty("shown", true);
    moveBar(m_topView, 0, true);
    moveBar(m_bottomView, height() - VZNovelGeometry::bottomBarHeight(), true);
}

// The 500 and 1000 pixel margins beyond the edges keep the bars out of view even if the widget
// grows before the next layout. "shown" is cleared even when m_failed keeps the top bar where it
// is.
void VZPage_VC::hiddenTopAndBottomView(bool animated)
{
    if (!m_topView)
        return;
    m_topView->setProperty("shown", false);
    // With nothing to read the back button stays in sight.
    if (!m_failed)
        moveBar(m_topView, -500 - int(VZNovelGeometry::topBarHeight()), animated);
    moveBar(m_bottomView, height() + 1000, animated);
    moveBar(m_setView, height() + 1000, animated);
}

// Order matters: the base class gets Escape first. On a failed load with settings hidden, Escape
// leaves the page. Otherwise it hides any visible bar and reports the key handled. It returns
// false only when nothing was shown, so the caller may act on the key.
bool VZPage_VC::dismissWithEscape()
{
    if (KSViewController::dismissWithEscape())
        return true;
    // Settings count as shown whenever their top edge is above the widget's bottom, even partway
    // through a slide.
    const bool settingsShown = m_setView && m_setView->y() < height();
    if (m_failed && !settingsShown) {
        backClick();
        return true;
    }
    const bool barsShown = m_topView && m_topView->property("shown").toBool();
    if (!barsShown && !settingsShown)
        return false;
    hiddenTopAndBottomView(true);
    return true;
}

// Slides in only the settings bar, whose bottom meets the widget's bottom. The bottom bar and the
// "shown" flag are left as they are.
void VZPage_VC::showSettingsBar()
{
    moveBar(m_setView, height() - VZNovelGeometry::settingsBarHeight(size()), true);
}

// Saved step 0 selects the small button and 1 the middle one; any other value selects the large
// one. The chosen button gets a red border and the other two a light grey one.
void VZPage_VC::configJianju()
{
    const qint64 step = VZNovelSettings::hangJu();
    const QColor grey(242, 242, 242);
    QPushButton* chosen = step == 0 ? m_setView->xiaojuBtn()
        : step == 1                 ? m_setView->zhongJuBtn()
                                    : m_setView->daJuBtn();
    for (QPushButton* b : { m_setView->xiaojuBtn(), m_setView->zhongJuBtn(), m_setView->daJuBtn() })
        VZBottomSetView::setBorderColor(b, b == chosen ? QColor(Qt::red) : grey);
}

// ---- Top bar ---------------------------------------------------------------------------------

void VZPage_VC::backClick()
{
    // leave can run later from an alert action, after the page may be gone. The QPointer and the
    // navigation controller check make it do nothing then.
    QPointer<VZPage_VC> self(this);
    const auto leave = [self] {
        if (self && self->navigationController())
            self->navigationController()->popViewController(true);
    };
    // When the lookup returns 1 the page closes at once. Otherwise the reader is asked whether to
    // add the book to the shelf before leaving.
    if (VZDataBase::VZ_Class_SelectComicDbCollectModel(*bookLsitMdoel) == 1) {
        leave();
        return;
    }
    auto* alert = KSAlertController::alertControllerWithTitle(
        QStringLiteral("将『%1』加入书架").arg(bookLsitMdoel->vzcomic_Name), QString(),
        KSAlertController::Style::Alert);
    alert->addAction(QStringLiteral("不了"), KSAlertController::ActionStyle::Default, leave);
    const auto model = bookLsitMdoel;
    alert->addAction(QStringLiteral("加入"), KSAlertController::ActionStyle::Destructive, [model, leave] {
        // Marks the book collected and writes its row before leaving. The row is written through
        // the captured model, not through this.
        model->collect = 1;
        VZDataBase::VZ_Class_UpdateComicDbModel(*model);
        leave();
    });
    keysBackWhenClosed(alert);
    presentViewController(alert, true);
}

// The order is link, text, image, and SG_Method_shsareClick reads the items by index 1 and 0. A
// 1×1 image stands in when shareImg is null, so the list always holds three valid items.
QList<QVariant> VZPage_VC::shareItems() const
{
    return { QVariant(VZPrompts::storePageUrl()),
        QVariant(QStringLiteral("%1，免费看『%2』 ")
                     .arg(QStringLiteral("KestrelleAPP"), bookLsitMdoel->vzcomic_Name)),
        QVariant(shareImg.isNull() ? QImage(1, 1, QImage::Format_ARGB32) : shareImg) };
}

// ---- Bottom bar ------------------------------------------------------------------------------

void VZPage_VC::menuClick()
{
    // The bars are hidden first, so they are out of the way when the menu closes.
    hiddenTopAndBottomView(true);
    auto* menu = new VZMenu_TabelVC;
    menu->bookChptserArr = bookChptserArr;
    menu->lookBookIndex = lookBookIndex;
    menu->setTitle(bookLsitMdoel->vzcomic_Name);
    QPointer<VZPage_VC> self(this);
    // The chosen chapter becomes the current one. m_scrollJump is set only in scroll mode, and the
    // chapter is then loaded as a forward load.
    menu->selectBlock = [self](int index) {
        if (!self)
            return;
        self->lookBookIndex = index;
        self->m_scrollJump = self->m_tmpLookType == VZNovelSettings::Scroll;
        self->SG_Method_loadData(index, false);
    };
    menu->setModalPresentationStyle(ModalPresentationStyle::FullScreen);
    keysBackWhenClosed(menu);
    presentViewController(menu, true);
}

void VZPage_VC::replaceSourceClick()
{
    // Without a navigation controller there is nowhere to push the page, so nothing happens.
    KSNavigationController* nav = navigationController();
    if (!nav)
        return;
    VZRoutes::ReplaceSourceRequest request;
    request.searchUrlStr = bookLsitMdoel->vzcomic_Detail_Url;
    request.searchText = VZCommon::filterStr(bookLsitMdoel->vzcomic_Name);
    request.isComic = false;
    // make can return null, and then nothing is pushed.
    if (KSViewController* screen = VZRouter::make(&VZRoutes::replaceSource, "change-of-source page", request))
        nav->pushViewController(screen, true);
}

void VZPage_VC::nightClick()
{
    // The saved flag flips first, so applyColours and the bar icon read the new mode. Scroll mode
    // only recolours its rows; paged mode rebuilds its pages.
    VZNovelSettings::setNight(!VZNovelSettings::isNight());
    applyColours();
    m_bottomView->setNight(VZNovelSettings::isNight());
    if (m_tmpLookType == VZNovelSettings::Scroll)
        configContentText(false, false);
    else
        reloadPageUIisBefore(false, false);
}

// ---- Settings bar ----------------------------------------------------------------------------

void VZPage_VC::changedSlide(float value)
{
    // Uses the same alpha mapping as configTopBottomView, so the overlay matches after a restart.
    // The brightness is saved after the overlay is updated.
    const double alpha = VZNovelSettings::overlayAlpha(value);
    m_nightView->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, %1);").arg(qRound(alpha * 255)));
    m_nightView->setProperty("dimAlpha", alpha);
    VZNovelSettings::setBrightness(value);
}

void VZPage_VC::fontStep(int delta)
{
    // clampFont keeps the size in range, so tapping at either limit leaves it unchanged. The label
    // and layout update before the size is saved.
    const int next = VZNovelSettings::clampFont(m_fontNum + delta);
    m_fontNum = next;
    m_setView->zitiLab()->setText(QString::number(m_fontNum));
    relayoutAfterSetting();
    VZNovelSettings::setFontNum(m_fontNum);
}

// step is 0, 1 or 2. It is saved first so configJianju moves the red border, and the line spacing
// comes from lineSpaceForStep before the relayout.
void VZPage_VC::spacingStep(int step)
{
    VZNovelSettings::setHangJu(step);
    configJianju();
    m_lineSpaceNum = VZNovelSettings::lineSpaceForStep(step);
    relayoutAfterSetting();
}

void VZPage_VC::fantiClick()
{
    // In scroll mode the chapter at the top becomes the current one, so its text is the one
    // converted.
    KSStatusOverlay::showStatus(kConverting);
    // The chapter at the top of the scroll mode is the one converted and kept.
    showChapterOf(placeInView());
    const bool toSimplified = VZNovelSettings::isFanTi();
    // The flag flips now, so a chapter delivered while this runs arrives in the new script.
    VZNovelSettings::setFanTi(!toSimplified);
    const QString title = m_tmpTitleStr;
    const QString text = m_tmpContentStr;
    // The generation is snapshotted so that a result coming back after another chapter load can be
    // recognised and dropped.
    const quint64 generation = m_generation;
    QPointer<VZPage_VC> self(this);
    KSDispatch::globalAsync([self, toSimplified, title, text, generation] {
        // The direction follows the script before the flip. With traditional on, isFanTi is true,
        // the text is converted to simplified, and the button then offers 繁体.
        const auto convert
            = toSimplified ? &VZChineseConverter::toSimplified : &VZChineseConverter::toTraditional;
        const QString title2 = convert(title);
        const QString text2 = convert(text);
        KSDispatch::mainAsync([self, toSimplified, title2, text2, generation] {
            if (!self)
                return;
            // The button is updated even when the result is dropped, because the flag has already
            // flipped.
            self->m_setView->fantiBtn()->setText(
                toSimplified ? QStringLiteral("繁体") : QStringLiteral("简体"));
            // Another chapter was asked for meanwhile: it brings its own converted text.
            if (generation != self->m_generation || self->m_loading) {
                KSStatusOverlay::dismiss();
                return;
            }
            self->m_tmpTitleStr = title2;
            self->m_tmpContentStr = text2;
            self->relayoutAfterSetting();
            KSStatusOverlay::dismiss();
        });
    });
}

void VZPage_VC::moreClick()
{
    if (navigationController())
        navigationController()->pushViewController(new VZMoreSetVC, true);
}

// In night mode only the background changes and the night text colour stays. The window palette
// carries the colour, and the text is then redrawn the same way as in nightClick.
void VZPage_VC::bgColorChosen()
{
    const bool night = VZNovelSettings::isNight();
    m_backColor = VZNovelSettings::bgColor(VZNovelSettings::bgColorIndex());
    if (!night)
        m_contentColor = VZNovelSettings::dayTextColor();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, m_backColor);
    setPalette(pal);
    if (m_tmpLookType == VZNovelSettings::Scroll)
        configContentText(false, false);
    else
        reloadPageUIisBefore(false, false);
}

void VZPage_VC::SG_Method_shsareClick()
{
    const QList<QVariant> items = shareItems();
    KSShareSheet sheet(items.at(1).toString(), items.at(0).toUrl(), shareImg);
    keysBackWhenClosed(sheet.present(this));
}

// The lambda captures this safely: with this as the context object, the connection ends if the
// page is destroyed first.
void VZPage_VC::keysBackWhenClosed(QObject* part)
{
    // However it closes (an action, 取消, Escape, its back button), the keys read on at once
    // rather than staying with the bar button that opened it.
    connect(part, &QObject::destroyed, this, [this] { takeFocus(); });
}
