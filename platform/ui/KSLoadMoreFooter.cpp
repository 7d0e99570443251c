/*
 * A footer that loads more at the bottom of a list. It has one title per pull state and takes its
 * refreshing action at construction.
 */
#include "KSLoadMoreFooter.h"

#include <QMouseEvent>

KSLoadMoreFooter::KSLoadMoreFooter(std::function<void()> action, QWidget* parent)
    : KSPullControl(KSEdge::Bottom, height, parent)
{
    setTitle(QStringLiteral("上拉加载更多"), KSPullState::Idle);
    setTitle(QStringLiteral("松开加载更多"), KSPullState::WillRefresh);
    setTitle(QStringLiteral("加载中..."), KSPullState::Refreshing);
    setTitle(QStringLiteral("没有更多数据了"), KSPullState::NoMoreData);
    setRefreshingAction(std::move(action));
}

KSLoadMoreFooter* KSLoadMoreFooter::footerWithRefreshingAction(std::function<void()> action)
{
    return new KSLoadMoreFooter(std::move(action));
}

void KSLoadMoreFooter::mouseReleaseEvent(QMouseEvent* event)
{
    // Only an idle footer reacts, and the release must land inside it, so a click while loading or
    // after no-more-data does nothing.
    if (event->button() == Qt::LeftButton && state() == KSPullState::Idle
        && rect().contains(event->position().toPoint()))
        beginRefreshing();
    KSPullControl::mouseReleaseEvent(event);
}
