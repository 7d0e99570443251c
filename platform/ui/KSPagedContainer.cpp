#include "KSPagedContainer.h"

#include "KSSegmentTitleBar.h"
#include "KSViewController.h"

namespace {
// The strip of pages: places them at their offset whenever it scrolls.
class PageStrip : public KSScrollView {
public:
    using KSScrollView::KSScrollView;
    std::function<void()> onLayout;

protected:
    void layoutContent() override
    {
        if (onLayout)
            onLayout();
    }
};
}

KSPagedContainer::KSPagedContainer(QWidget* parent)
    : QWidget(parent)
    , m_bar(new KSSegmentTitleBar(this))
{
    auto* strip = new PageStrip(this);
    strip->onLayout = [this] { placePages(); };
    m_scroller = strip;
    m_scroller->setPagingEnabled(true);
    connect(m_scroller, &KSScrollView::didScroll, this, &KSPagedContainer::scrolled);
    connect(m_scroller, &KSScrollView::didEndScrollingAnimation, this, [this] { m_jumping = false; });
    connect(
        m_bar, &KSSegmentTitleBar::titleTapped, this, [this](int index) { setCurrentIndex(index, true); });
}

void KSPagedContainer::addPage(QWidget* page, const QString& title)
{
    if (auto* screen = qobject_cast<KSViewController*>(page))
        screen->loadViewIfNeeded();
    page->setParent(m_scroller->viewport());
    page->show();
    m_pages.append(page);
    if (auto* screen = qobject_cast<KSViewController*>(page); screen && m_owner) {
        m_owner->addChildViewController(screen);
        const bool current = m_pages.size() - 1 == m_current;
        m_owner->setChildTakesPartInAppearance(screen, current);
        if (current && m_owner->appearance() == KSViewController::Appearance::Appeared)
            KSViewController::transitionAppearance(nullptr, screen, false);
    }
    QStringList titles = m_bar->titles();
    titles.append(title);
    m_bar->setTitles(titles);
    m_bar->setSelectedIndex(m_current);
    m_scroller->setContentSize(
        QSizeF(m_scroller->boundsSize().width() * m_pages.size(), m_scroller->boundsSize().height()));
    placePages();
}

QWidget* KSPagedContainer::page(int index) const
{
    return index >= 0 && index < m_pages.size() ? m_pages.at(index).data() : nullptr;
}

void KSPagedContainer::setCurrentIndex(int index, bool animated)
{
    if (index < 0 || index >= m_pages.size())
        return;
    m_scroller->setContentOffset(QPointF(index * m_scroller->boundsSize().width(), 0), animated);
    if (!animated)
        scrolled();
    else if (index != m_current) {
        // The strip tells at once; the pages passed on the way do not count.
        m_jumping = true;
        changeCurrent(index);
    }
}

void KSPagedContainer::setTitleBarHeight(qreal height)
{
    m_barHeight = height;
    resizeEvent(nullptr);
}

void KSPagedContainer::resizeEvent(QResizeEvent*)
{
    m_bar->setGeometry(0, 0, width(), int(m_barHeight));
    m_bar->setVisible(m_barHeight > 0);
    m_scroller->setGeometry(0, int(m_barHeight), width(), height() - int(m_barHeight));
    m_scroller->setContentSize(QSizeF(qreal(width()) * m_pages.size(), m_scroller->boundsSize().height()));
    m_scroller->setContentOffset(QPointF(m_current * qreal(width()), 0));
    placePages();
}

void KSPagedContainer::placePages()
{
    const QSizeF b = m_scroller->boundsSize();
    for (int i = 0; i < m_pages.size(); ++i)
        if (QWidget* w = m_pages.at(i))
            w->setGeometry(
                QRectF(i * b.width() - m_scroller->contentOffset().x(), 0, b.width(), b.height()).toRect());
}

void KSPagedContainer::scrolled()
{
    const qreal w = m_scroller->boundsSize().width();
    if (w <= 0 || m_pages.isEmpty() || m_jumping)
        return;
    // A page counts as current once it fills more than half the view.
    const int index = qBound(0, qRound(m_scroller->contentOffset().x() / w), int(m_pages.size()) - 1);
    if (index == m_current)
        return;
    changeCurrent(index);
}

void KSPagedContainer::changeCurrent(int index)
{
    auto* leaving = qobject_cast<KSViewController*>(page(m_current));
    auto* coming = qobject_cast<KSViewController*>(page(index));
    m_current = index;
    if (m_owner) {
        if (leaving)
            m_owner->setChildTakesPartInAppearance(leaving, false);
        if (coming)
            m_owner->setChildTakesPartInAppearance(coming, true);
        if (m_owner->appearance() == KSViewController::Appearance::Appeared)
            KSViewController::transitionAppearance(leaving, coming, true);
    }
    m_bar->setSelectedIndex(index, true);
    emit currentIndexChanged(index);
}
