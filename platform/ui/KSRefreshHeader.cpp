/*
 * Sets up the top pull-to-refresh control, 54 deep, with texts for the idle, ready and refreshing
 * states and the action to run.
 */
#include "KSRefreshHeader.h"

KSRefreshHeader::KSRefreshHeader(std::function<void()> action, QWidget* parent)
    : KSPullControl(KSEdge::Top, height, parent)
{
    setTitle(QStringLiteral("下拉刷新"), KSPullState::Idle);
    setTitle(QStringLiteral("松开刷新"), KSPullState::WillRefresh);
    setTitle(QStringLiteral("刷新中..."), KSPullState::Refreshing);
    setRefreshingAction(std::move(action));
}

// The header starts with no parent. attach() later makes it a child of the view's viewport.
KSRefreshHeader* KSRefreshHeader::headerWithRefreshingAction(std::function<void()> action)
{
    return new KSRefreshHeader(std::move(action));
}
