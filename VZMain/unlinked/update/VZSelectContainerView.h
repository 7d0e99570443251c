#pragma once

#include "unlinked/update/VZSelectBar.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class KSPagedContainer;
class KSScrollView;
class VZSelectContainerView;

class VZSelectContainerViewDelegate {
public:
    virtual ~VZSelectContainerViewDelegate() = default;
    virtual qint64 numberInSelectContainerView(VZSelectContainerView* container) = 0;
    virtual QWidget* selectContainerView_viewAtIndex(VZSelectContainerView* container, qint64 index) = 0;
    virtual QString selectContainerView_itemsAtIndex(VZSelectContainerView* container, qint64 index) = 0;
};

// Pages side by side under a tab strip (35 high, with a hairline under it). A tapped tab scrolls
// to its page; scrolling slides the strip's mark and colours the title of the page in view. It
// knows nothing of what the pages show: its delegate gives their number, views and titles.
class VZSelectContainerView : public QWidget, public VZSelectBarDelegate {
    Q_OBJECT
public:
    static constexpr qreal barHeight = 35;

    explicit VZSelectContainerView(QWidget* parent = nullptr);

    VZSelectContainerViewDelegate* delegate() const { return m_delegate; }
    // Keeps the delegate and builds the strip and the pages from its answers.
    void setDelegate(VZSelectContainerViewDelegate* delegate);

    VZSelectBar* selectBar() const { return m_selectBar; }
    KSScrollView* containerView() const;
    const QList<QPointer<QWidget>>& pages() const { return m_pages; }
    qint64 pageNum() const { return m_pageNum; }
    QWidget* separatorView() const { return m_separatorView; }

    // Where the mark's centre goes for a page offset x, with count pages and a strip barWidth wide.
    static qreal markCentre(qreal offsetX, qint64 count, qreal barWidth);
    // The page whose zone holds that centre, for a page scroller scrollerWidth wide.
    static qint64 pageForCentre(qreal centre, qreal scrollerWidth, qint64 count);

    // The page scroller moved.
    void scrollViewDidScroll();

    qint64 numberInSelectBar(VZSelectBar* bar) override;
    QString selectBar_itemsAtIndex(VZSelectBar* bar, qint64 index) override;
    void selectBar_didSelectItem(VZSelectBar* bar, qint64 index) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void config();
    void configView();

    VZSelectContainerViewDelegate* m_delegate = nullptr;
    QPointer<VZSelectBar> m_selectBar;
    QPointer<KSPagedContainer> m_pager;
    QList<QPointer<QWidget>> m_pages;
    qint64 m_pageNum = 0;
    QWidget* m_separatorView = nullptr;
};
