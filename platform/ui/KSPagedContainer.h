#pragma once

#include "KSScrollView.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class KSSegmentTitleBar;
class KSViewController;

// Pages side by side under a title strip. A tap on a title or a swipe (snapping to whole pages)
// changes the page; currentIndexChanged tells once per change. Pages may be plain widgets or
// screens (KSViewController): a screen's view is loaded when it becomes a page.
class KSPagedContainer : public QWidget {
    Q_OBJECT
public:
    explicit KSPagedContainer(QWidget* parent = nullptr);

    // The container takes the page. Pages that are screens become children of the owner
    // (set before adding them): they reach its navigation controller, and the current one
    // appears and disappears with it and as pages change.
    void setOwner(KSViewController* owner) { m_owner = owner; }
    void addPage(QWidget* page, const QString& title);
    int count() const { return int(m_pages.size()); }
    QWidget* page(int index) const;
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index, bool animated = false);

    KSSegmentTitleBar* titleBar() const { return m_bar; }
    KSScrollView* pageScroller() const { return m_scroller; }
    qreal titleBarHeight() const { return m_barHeight; }
    void setTitleBarHeight(qreal height);

    // A header above the title strip (the container takes it). The pages' lists scroll it away
    // until the strip reaches the top, where the strip stays pinned; at a list's top, pulling
    // down brings it back. Drags and the wheel on the header move the current page's list.
    void setHeader(QWidget* header, qreal height);
    QWidget* header() const { return m_header; }
    qreal headerHeight() const { return m_headerHeight; }
    // The vertical list of page `index` that moves the header; it gets room above its content
    // for the header and, when short, below it, so that the header can always go.
    void setPageScrollView(int index, KSScrollView* list);
    // How far the header has gone: 0 (all of it shown) to headerHeight() (pinned strip).
    qreal headerOffset() const { return m_headerOffset; }

signals:
    void currentIndexChanged(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placePages();
    void scrolled();
    void changeCurrent(int index);
    void placeHeader();
    void listScrolled(KSScrollView* list);
    void fitListInsets(KSScrollView* list);
    KSScrollView* currentList() const;
    qreal headerOffsetOf(KSScrollView* list) const;

    // A page list's own insets, before the header's room was added.
    struct PageList {
        QPointer<KSScrollView> view;
        qreal top = 0;
        qreal bottom = 0;
    };
    QPointer<QWidget> m_header;
    qreal m_headerHeight = 0;
    qreal m_headerOffset = 0;
    QHash<int, PageList> m_lists;
    bool m_syncing = false;
    QPointF m_dragFrom;
    QPointF m_dragLast;
    QPointF m_dragSpeed;
    qint64 m_dragTime = 0;
    bool m_headerDragging = false;
    bool m_headerPressed = false;

    KSSegmentTitleBar* m_bar = nullptr;
    KSScrollView* m_scroller = nullptr;
    QList<QPointer<QWidget>> m_pages;
    int m_current = 0;
    QPointer<KSViewController> m_owner;
    qreal m_barHeight = 44;
    bool m_jumping = false;
};
