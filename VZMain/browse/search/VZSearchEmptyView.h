#pragma once

class KSEmptyStateView;
class QWidget;

// The empty state over a search page's list, hidden until a search ends without a title. Taps
// and drags pass through to the list, so pulling down still searches again.
KSEmptyStateView* makeSearchEmptyView(QWidget* page);
