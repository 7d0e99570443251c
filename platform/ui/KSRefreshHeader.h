#pragma once

#include "KSPullControl.h"

// Pull down to refresh: a 54-point band above the content showing its state text and, while
// refreshing, a spinning wheel.
class KSRefreshHeader : public KSPullControl {
    Q_OBJECT
public:
    static constexpr qreal height = 54;

    explicit KSRefreshHeader(std::function<void()> action = {}, QWidget* parent = nullptr);
    static KSRefreshHeader* headerWithRefreshingAction(std::function<void()> action);
};
