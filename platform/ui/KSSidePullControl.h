#pragma once

#include "KSPullControl.h"

// The readers' pull-to-load control for any of the four edges: 50 points deep, ready strictly
// beyond 50, dragging back under that while loading returns to normal, paging is off while
// loading and, when the view paged before, the offset is held at the widened edge. Left and
// right controls write their text downwards, one character per line.
class KSSidePullControl : public KSPullControl {
    Q_OBJECT
public:
    static constexpr qreal depth = 50;

    explicit KSSidePullControl(KSEdge edge, std::function<void()> action = {}, QWidget* parent = nullptr);

    // The readers' names for the calls.
    void beginLoading() { beginRefreshing(); }
    void endLoading() { endRefreshing(); }
    void setNormalMessage(const QString& text) { setTitle(text, KSPullState::Idle); }
    void setPullingMessage(const QString& text) { setTitle(text, KSPullState::WillRefresh); }
    void setLoadingMessage(const QString& text) { setTitle(text, KSPullState::Refreshing); }

protected:
    void layoutParts() override;
};
