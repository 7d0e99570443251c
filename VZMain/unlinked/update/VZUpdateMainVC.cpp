/*
 * Builds the update screen: a blue top bar with two titles, a provider button and a search button,
 * over a paged container holding a VZWeekVC page and a VZRankingVC page. Tapping a title scrolls
 * to its page, and scrolling swaps which title is large and bold. The provider button offers both
 * providers in an alert. Choosing a new one stores it in KSUserDefaults and tells both pages to
 * reload, and the button then shows the new provider's name.
 */
#include "unlinked/update/VZUpdateMainVC.h"

#include "data/VZCommon.h"
#include "data/VZDefaults.h"
#include "store/KSUserDefaults.h"
#include "ui/KSAlertController.h"
#include "ui/KSDevice.h"
#include "ui/KSImage.h"
#include "ui/KSPagedContainer.h"
#include "ui/KSScrollView.h"
#include "unlinked/ranking/VZRankingVC.h"
#include "unlinked/update/VZWeekVC.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

namespace {

const QColor kBarColour(0x42, 0x9D, 0xD2);

void setTitleFont(QLabel* label, bool emphasised)
{
    QFont font = label->font();
    font.setPixelSize(emphasised ? 20 : 18);
    font.setBold(emphasised);
    label->setFont(font);
}

qint64 storedProvider()
{
    return KSUserDefaults::standard().integerForKey(VZDefault_ChooseRankType);
}

}

VZUpdateMainVC::VZUpdateMainVC(QWidget* parent)
    : VZBaseViewController(parent)
{
}

QString VZUpdateMainVC::providerName(qint64 provider)
{
    return provider == 1 ? QStringLiteral("追漫榜一") : QStringLiteral("追漫榜二");
}

KSScrollView* VZUpdateMainVC::scrollView() const
{
    return m_pages ? m_pages->pageScroller() : nullptr;
}

int VZUpdateMainVC::barHeight() const
{
    return KSDevice::navigationBar().height;
}

int VZUpdateMainVC::tabHeight() const
{
    return VZCommon::VZ_Class_judgeIsiPhoneX() ? 83 : 49;
}

void VZUpdateMainVC::viewDidLoad()
{
    VZBaseViewController::viewDidLoad();
    navCustomView()->hide();
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    m_navView = new QWidget(this);
    m_navView->setAutoFillBackground(true);
    QPalette bar = m_navView->palette();
    bar.setColor(QPalette::Window, kBarColour);
    bar.setColor(QPalette::WindowText, Qt::white);
    m_navView->setPalette(bar);
    m_leftLab = new QLabel(QStringLiteral("更新"), m_navView);
    m_rightLab = new QLabel(QStringLiteral("排行"), m_navView);
    for (QLabel* label : { m_leftLab, m_rightLab }) {
        label->setAlignment(Qt::AlignCenter);
        label->setPalette(bar);
        // Releases on the labels go to eventFilter, which turns them into page changes.
        label->installEventFilter(this);
    }
    setTitleFont(m_leftLab, true);
    setTitleFont(m_rightLab, false);
    m_textLineView = new QWidget(m_navView);
    m_textLineView->setAutoFillBackground(true);
    QPalette line = m_textLineView->palette();
    line.setColor(QPalette::Window, Qt::white);
    m_textLineView->setPalette(line);

    m_leftBtn = new QPushButton(m_navView);
    m_leftBtn->setFlat(true);
    m_leftBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: "
                                            "white; font-size: 15px; text-align: left; }"));
    connect(m_leftBtn, &QPushButton::clicked, this, [this] { leftBtnClick(); });
    m_leftBtn->hide();
    m_searchBtn = new QPushButton(m_navView);
    m_searchBtn->setFlat(true);
    m_searchBtn->setIcon(KSImage::named(QStringLiteral("search")));
    m_searchBtn->setIconSize(QSize(22, 22));
    m_searchBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    connect(m_searchBtn, &QPushButton::clicked, this, [this] { searchBtnClick(); });

    VZ_Class_SetBackBtn();
    configLeftBtnTitle();
    configScrollView();
    layoutPage();
}

void VZUpdateMainVC::configScrollView()
{
    m_pages = new KSPagedContainer(this);
    m_pages->setTitleBarHeight(0);
    m_pages->setOwner(this);
    m_pages->pageScroller()->setShowsScrollIndicators(false);
    connect(m_pages->pageScroller(), &KSScrollView::didScroll, this, &VZUpdateMainVC::changeScrollView);
    m_update = new VZWeekVC;
    // Page order matters: rightClick and rankTitleEmphasised treat the second page as the
    // rankings.
    m_pages->addPage(m_update, QStringLiteral("更新"));
    m_rank = new VZRankingVC;
    m_pages->addPage(m_rank, QStringLiteral("排行"));
}

void VZUpdateMainVC::resizeEvent(QResizeEvent* event)
{
    VZBaseViewController::resizeEvent(event);
    layoutPage();
}

void VZUpdateMainVC::layoutPage()
{
    if (!m_navView)
        return;
    const int w = width();
    const int b = barHeight();
    m_navView->setGeometry(0, 0, w, b);
    // Controls sit in the bottom 44 pixels of the bar, whatever the bar's height.
    const int top = b - 44;
    // The titles sit 12 either side of the centre, with a 1-wide, 16-high divider between them; on
    // a 375-wide view they span 111–175 and 199–263, and the divider is at 187.
    m_leftLab->setGeometry(w / 2 - 76, top, 64, 44);
    m_rightLab->setGeometry(w / 2 + 12, top, 64, 44);
    m_textLineView->setGeometry(w / 2, top + 14, 1, 16);
    m_leftBtn->setGeometry(12, top, 100, 44);
    m_searchBtn->setGeometry(w - 50, top, 44, 44);
    // The pages stop above the bottom tab bar, 83 or 49 high as VZ_Class_judgeIsiPhoneX decides.
    if (m_pages)
        m_pages->setGeometry(0, b, w, qMax(0, height() - b - tabHeight()));
}

bool VZUpdateMainVC::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == m_leftLab) {
            // Any release delivered to a title counts; unlike VZSelectBar, nothing checks that it
            // ended inside.
            leftClick();
            return true;
        }
        if (watched == m_rightLab) {
            rightClick();
            return true;
        }
    }
    return VZBaseViewController::eventFilter(watched, event);
}

void VZUpdateMainVC::configLeftBtnTitle()
{
    // Any stored value other than 1 shows the second provider's name.
    m_leftBtn->setText(providerName(storedProvider() == 1 ? 1 : 2));
}

void VZUpdateMainVC::leftClick()
{
    if (KSScrollView* scroller = scrollView())
        scroller->setContentOffset(QPointF(0, 0), true);
}

void VZUpdateMainVC::rightClick()
{
    // One scroller width along is the second page.
    if (KSScrollView* scroller = scrollView())
        scroller->setContentOffset(QPointF(scroller->boundsSize().width(), 0), true);
}

bool VZUpdateMainVC::rankTitleEmphasised(qreal offsetX, qreal width)
{
    // Example: on a 375-wide view the rank title takes the emphasis once the offset passes 187.5;
    // the view's width is used here, not the scroller's.
    return offsetX > width / 2;
}

void VZUpdateMainVC::changeScrollView()
{
    KSScrollView* scroller = scrollView();
    if (!scroller)
        return;
    const bool rank = rankTitleEmphasised(scroller->contentOffset().x(), width());
    setTitleFont(m_rightLab, rank);
    setTitleFont(m_leftLab, !rank);
}

void VZUpdateMainVC::searchBtnClick()
{
    VZ_Class_SearchComic();
}

void VZUpdateMainVC::leftBtnClick()
{
    const qint64 stored = storedProvider() == 1 ? 1 : 2;
    auto* alert = KSAlertController::alertControllerWithTitle(
        QStringLiteral("请选择追漫榜单"), QString(), KSAlertController::Style::Alert);
    // The actions hold only a QPointer, so an action fired after this view is gone does nothing.
    QPointer<VZUpdateMainVC> self(this);
    // Both providers are listed, the second first; the stored one gets the destructive style and
    // the other the default.
    for (const qint64 provider : { 2, 1 }) {
        alert->addAction(providerName(provider),
            provider == stored ? KSAlertController::ActionStyle::Destructive
                               : KSAlertController::ActionStyle::Default,
            [self, provider] {
                if (self)
                    self->chooseProvider(provider);
            });
    }
    presentViewController(alert, true);
}

void VZUpdateMainVC::chooseProvider(qint64 provider)
{
    KSUserDefaults& defaults = KSUserDefaults::standard();
    // Picking the provider already stored writes nothing and reloads nothing.
    if (defaults.integerForKey(VZDefault_ChooseRankType) == provider)
        return;
    defaults.setInteger(VZDefault_ChooseRankType, provider);
    defaults.synchronize();
    reloadRankData();
}

void VZUpdateMainVC::reloadRankData()
{
    if (m_update)
        m_update->reloadSource();
    if (m_rank)
        m_rank->reloadServerConfig();
    // The button title follows the stored value, which chooseProvider has already written.
    configLeftBtnTitle();
}
