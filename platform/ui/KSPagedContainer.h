#pragma once

#include "KSScrollView.h"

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

signals:
    void currentIndexChanged(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placePages();
    void scrolled();
    void changeCurrent(int index);

    KSSegmentTitleBar* m_bar = nullptr;
    KSScrollView* m_scroller = nullptr;
    QList<QPointer<QWidget>> m_pages;
    int m_current = 0;
    QPointer<KSViewController> m_owner;
    qreal m_barHeight = 44;
    bool m_jumping = false;
};
