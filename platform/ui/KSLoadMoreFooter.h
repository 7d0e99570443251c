#pragma once

#include "KSPullControl.h"

// Pull up past the end to load more: a 44-point band below the content. After
// endRefreshingWithNoMoreData it says so and ignores pulls until resetNoMoreData (a new
// first page). A click on it while idle loads as a pull would.
class KSLoadMoreFooter : public KSPullControl {
    Q_OBJECT
public:
    static constexpr qreal height = 44;

    explicit KSLoadMoreFooter(std::function<void()> action = {}, QWidget* parent = nullptr);
    static KSLoadMoreFooter* footerWithRefreshingAction(std::function<void()> action);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
