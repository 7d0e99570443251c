/*
 * Joins a VZSelectBar to a KSPagedContainer. config rebuilds both from the delegate, which also
 * answers the bar's questions, so strip and pages take their count from the same source. The
 * pager's didScroll drives scrollViewDidScroll, which slides the mark in proportion to the page
 * offset and recolours the titles once the centre crosses into another tab. A tap goes the other
 * way and asks the scroller to animate to that page.
 */
#include "unlinked/update/VZSelectContainerView.h"

#include "ui/KSPagedContainer.h"
#include "ui/KSScrollView.h"
#include "ui/KSViewController.h"

#include <QScreen>

VZSelectContainerView::VZSelectContainerView(QWidget* parent)
    : QWidget(parent)
    , m_separatorView(new QWidget(this))
{
    m_separatorView->setAttribute(Qt::WA_StyledBackground);
    m_separatorView->setStyleSheet(QStringLiteral("background: #D8D8D8;"));
}

KSScrollView* VZSelectContainerView::containerView() const
{
    return m_pager ? m_pager->pageScroller() : nullptr;
}

void VZSelectContainerView::setDelegate(VZSelectContainerViewDelegate* delegate)
{
    m_delegate = delegate;
    config();
}

void VZSelectContainerView::config()
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // The old pages go with the old paged container.
    m_pages.clear();
    // Both are QPointer and null on the first call, where delete does nothing.
    delete m_selectBar;
    delete m_pager;
    m_pageNum = 0;

    // The kit's paged container places the pages and snaps to them; its own strip stays hidden.
    m_pager = new KSPagedContainer(this);
    m_pager->setTitleBarHeight(0);
    m_pager->pageScroller()->setShowsScrollIndicators(false);
    connect(
        m_pager->pageScroller(), &KSScrollView::didScroll, this, &VZSelectContainerView::scrollViewDidScroll);
    m_selectBar = new VZSelectBar(this);
    m_selectBar->setAutoFillBackground(true);
    m_selectBar->setPalette(pal);
    // With this as the bar's delegate, the tab titles come from the same delegate calls as the
    // page titles.
    m_selectBar->setDelegate(this);
    const qint64 count = m_delegate ? m_delegate->numberInSelectContainerView(this) : 0;
    for (qint64 i = 0; i < count; ++i) {
        QWidget* page = m_delegate->selectContainerView_viewAtIndex(this, i);
        // A missing page becomes an empty widget so page indexes stay in step with tab indexes.
        if (!page)
            page = new QWidget;
        m_pager->addPage(page, m_delegate->selectContainerView_itemsAtIndex(this, i));
        m_pages.append(page);
    }
    m_selectBar->show();
    m_pager->show();
    configView();
    m_separatorView->raise();
}

void VZSelectContainerView::resizeEvent(QResizeEvent*)
{
    configView();
}

void VZSelectContainerView::configView()
{
    const int w = width();
    if (m_selectBar)
        m_selectBar->setGeometry(0, 0, w, int(barHeight));
    if (m_pager)
        m_pager->setGeometry(0, int(barHeight), w, qMax(0, height() - int(barHeight)));
    const qreal scale = screen() ? screen()->devicePixelRatio() : 1.0;
    // One physical pixel in logical units, at least 1: a ratio of 2 gives qRound(0.5) = 1, and 3
    // gives qRound(0.33) = 0, raised to 1.
    const int hairline = qMax(1, qRound(1 / scale));
    m_separatorView->setGeometry(0, int(barHeight) - hairline, w, hairline);
}

qreal VZSelectContainerView::markCentre(qreal offsetX, qint64 count, qreal barWidth)
{
    if (count <= 0)
        return 0;
    // Example: 7 tabs on a 350-wide bar with the scroller at x 700 give 100 + 25 = 125, the centre
    // of tab 2, which spans 100 to 150.
    return offsetX / qreal(count) + barWidth / qreal(count) / 2;
}

qint64 VZSelectContainerView::pageForCentre(qreal centre, qreal scrollerWidth, qint64 count)
{
    if (count <= 0 || scrollerWidth <= 0)
        return 0;
    // Truncation switches pages halfway: with 7 tabs over 350, a centre of 125 is page 2 and 150
    // is page 3.
    return qint64(centre / (scrollerWidth / qreal(count)));
}

void VZSelectContainerView::scrollViewDidScroll()
{
    KSScrollView* scroller = containerView();
    const qint64 count = m_pages.size();
    if (!scroller || !m_selectBar || count == 0)
        return;
    const qreal centre = markCentre(scroller->contentOffset().x(), count, m_selectBar->width());
    m_selectBar->moveMark(centre - m_selectBar->markView()->width() / 2.0);
    const qint64 page = pageForCentre(centre, scroller->boundsSize().width(), count);
    if (page != m_pageNum) {
        m_pageNum = page;
        m_selectBar->colourTitles(m_pageNum);
    }
}

qint64 VZSelectContainerView::numberInSelectBar(VZSelectBar*)
{
    return m_delegate ? m_delegate->numberInSelectContainerView(this) : 0;
}

QString VZSelectContainerView::selectBar_itemsAtIndex(VZSelectBar*, qint64 index)
{
    return m_delegate ? m_delegate->selectContainerView_itemsAtIndex(this, index) : QString();
}

void VZSelectContainerView::selectBar_didSelectItem(VZSelectBar*, qint64 index)
{
    if (KSScrollView* scroller = containerView())
        scroller->setContentOffset(QPointF(scroller->boundsSize().width() * index, 0), true);
}
