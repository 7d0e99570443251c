#pragma once

#include "engine/VZHTTPSession.h"

class KSEmptyStateView;
class QAbstractScrollArea;

// The empty state over a search page's list, in the list's visible area and as large, hidden
// until a search ends without a title. Taps and drags pass through to the list, so pulling down
// still searches again.
KSEmptyStateView* makeSearchEmptyView(QAbstractScrollArea* list);

// Shown once every source has answered and the list is still empty (ended), hidden otherwise:
// why, when every source failed (failure), else that nothing was found.
void showSearchEnd(KSEmptyStateView* view, bool ended, const VZNetErrorPtr& failure);
