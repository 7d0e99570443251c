/*
 * Tests the pull-to-refresh and load-more controls against a collection view and a table view, and
 * checks their pull-state machine and edge geometry formulas directly. Most tests build a `Pages`
 * view and drag it with the view's test drag calls, a mouse or wheel events. They then read the
 * control's state and title, the view's inset and offset, and the control's geometry.
 * `finishScrollAnimations` runs before most inset and offset checks, so the values compared are
 * the settled ones and not the ones mid-animation. The last test also saves a screen grab of a
 * table mid-pull.
 */
#include "TestScreens.h"
#include "ui/KSCollectionView.h"
#include "ui/KSLoadMoreFooter.h"
#include "ui/KSPullState.h"
#include "ui/KSRefreshHeader.h"
#include "ui/KSSidePullControl.h"
#include "ui/KSTableView.h"

#include <QLabel>
#include <QScroller>
#include <QTest>
#include <QWheelEvent>

namespace {

using S = KSPullState;

// A view of `pages` pages of 390 × 844 side by side (or stacked), with nothing inside.
struct Pages {
    // Each item is exactly one view in size with no spacing, so item n starts at n × 844
    // (vertical) or n × 390 (horizontal). The content's far end is therefore (pages − 1) × 844
    // when the pages are stacked.
    Pages(int pages, bool horizontal, bool paging = false)
    {
        view.resize(390, 844);
        view.setScrollDirection(
            horizontal ? KSCollectionView::Direction::Horizontal : KSCollectionView::Direction::Vertical);
        view.setItemSize({ 390, 844 });
        view.setMinimumLineSpacing(0);
        view.registerCell("c", [] { return new KSCollectionViewCell; });
        // The section argument is ignored, so every section reports `pages` items. Tests that
        // change the count replace this function, because this lambda holds its own copy of
        // `pages`.
        view.dataSource().numberOfItems = [pages](int) { return pages; };
        view.dataSource().cellForItem
            = [](KSCollectionView* v, const KSIndexPath& ip) { return v->dequeueReusableCell("c", ip); };
        view.setPagingEnabled(paging);
        view.show();
        // Lays out before any test reads offsets or sets one, so the content size and the scroll
        // ends are already known.
        view.layoutIfNeeded();
    }
    // Moves the finger by `finger` from where the drag began. With `release` false the drag stays
    // open, so a test can read the mid-drag state and then call `endTestDrag` or move further
    // itself.
    void pull(QPointF finger, bool release = true)
    {
        view.beginTestDrag();
        view.moveTestDrag(finger);
        if (release)
            view.endTestDrag();
    }
    KSCollectionView view;
};

}

// Each slot builds its own view, so no state carries from one test to the next.
class tst_pull_controls : public QObject {
    Q_OBJECT
private slots:
    // Each row is one call of `KSPullState::next` with a threshold of 50. A pull of exactly 50 is
    // not enough, and the first row expects Pulling where 51 gives WillRefresh.
    void stateMachine_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("dragging");
        QTest::addColumn<qreal>("pulled");
        // This is set for the side control's rules. A Refreshing state then drops back to Idle
        // when a drag pulls it under the threshold.
        QTest::addColumn<bool>("dragBackCancels");
        QTest::addColumn<int>("next");
        QTest::newRow("at the threshold is not ready")
            << int(S::Idle) << true << 50.0 << false << int(S::Pulling);
        QTest::newRow("beyond it is") << int(S::Idle) << true << 51.0 << false << int(S::WillRefresh);
        // A negative pull means the content has not reached its edge, so an idle control stays
        // idle.
        QTest::newRow("short of the edge") << int(S::Idle) << true << -3.0 << false << int(S::Idle);
        QTest::newRow("back under while dragging")
            << int(S::WillRefresh) << true << 20.0 << false << int(S::Pulling);
        // The release (dragging false) is what turns WillRefresh into Refreshing. Pulled distance
        // alone does not.
        QTest::newRow("let go when ready")
            << int(S::WillRefresh) << false << 51.0 << false << int(S::Refreshing);
        QTest::newRow("let go short") << int(S::Pulling) << false << 30.0 << false << int(S::Idle);
        QTest::newRow("refreshing ignores a drag back")
            << int(S::Refreshing) << true << 0.0 << false << int(S::Refreshing);
        QTest::newRow("side control cancels on a drag back")
            << int(S::Refreshing) << true << 0.0 << true << int(S::Idle);
        QTest::newRow("side control keeps loading when pulled on")
            << int(S::Refreshing) << true << 60.0 << true << int(S::Refreshing);
        QTest::newRow("refreshing at rest stays")
            << int(S::Refreshing) << false << 0.0 << true << int(S::Refreshing);
        // NoMoreData stays put even at a pull of 90, far past the threshold.
        QTest::newRow("no more data ignores pulls")
            << int(S::NoMoreData) << true << 90.0 << false << int(S::NoMoreData);
    }

    // States pass through the data table as int and are cast back to `S::State` for the call.
    void stateMachine()
    {
        QFETCH(int, state);
        QFETCH(bool, dragging);
        QFETCH(qreal, pulled);
        QFETCH(bool, dragBackCancels);
        QFETCH(int, next);
        S::Rules rules;
        rules.threshold = 50;
        rules.dragBackCancels = dragBackCancels;
        QCOMPARE(int(S::next(S::State(state), dragging, pulled, rules)), next);
    }

    // The rows expect the following values. The pull is how far the offset lies past the edge's
    // resting offset. The loading inset is the inset plus the 50-point control. The hold offset is
    // the resting offset moved 50 outward.
    void edgeFormulas_data()
    {
        QTest::addColumn<int>("edge");
        QTest::addColumn<QSizeF>("content");
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<QMarginsF>("inset");
        QTest::addColumn<qreal>("pull");
        QTest::addColumn<qreal>("loadingInset");
        QTest::addColumn<qreal>("holdOffset");
        QTest::addColumn<QRectF>("frame");
        const QMarginsF none;
        // No inset: offset x −51 gives a pull of 51, a loading inset of 50 and a hold offset of
        // −50. The 50-wide frame sits just left of the content at x −50.
        QTest::newRow("left edge") << int(KSEdge::Left) << QSizeF(1170, 844) << QPointF(-51, 0) << none
                                   << 51.0 << 50.0 << -50.0 << QRectF(-50, 0, 50, 844);
        // A 20-point left inset moves the resting offset to −20. Offset −70 is then a pull of 50,
        // the loading inset is 20 + 50 = 70, and the frame starts at −70.
        QTest::newRow("left edge with an inset")
            << int(KSEdge::Left) << QSizeF(1170, 844) << QPointF(-70, 0) << QMarginsF(20, 0, 0, 0) << 50.0
            << 70.0 << -70.0 << QRectF(-70, 0, 50, 844);
        // With a top inset of 64 the rest offset is −64. Offset −10 is then −10 − (−64) = −54, a
        // negative pull. The loading inset is 64 + 50 = 114 and the frame's top is −114.
        QTest::newRow("top edge") << int(KSEdge::Top) << QSizeF(390, 2000) << QPointF(0, -10)
                                  << QMarginsF(0, 64, 0, 0) << -54.0 << 114.0 << -114.0
                                  << QRectF(0, -114, 390, 50);
        // The far end is 1170 − 390 = 780, so offset 831 is a pull of 51 and the hold offset is
        // 780 + 50 = 830. The frame starts where the content ends, at x 1170.
        QTest::newRow("right edge, long content")
            << int(KSEdge::Right) << QSizeF(1170, 844) << QPointF(831, 0) << none << 51.0 << 50.0 << 830.0
            << QRectF(1170, 0, 50, 844);
        // Short content: the end is the start, the control sits at the view's far edge and the
        // loading inset also covers the empty room.
        QTest::newRow("right edge, short content")
            << int(KSEdge::Right) << QSizeF(200, 844) << QPointF(51, 0) << none << 51.0 << 240.0 << 50.0
            << QRectF(390, 0, 50, 844);
        // The far end is 2000 + 34 − 844 = 1190, so offset 1200 is a pull of 10. The loading inset
        // is 34 + 50 = 84, the hold offset is 1190 + 50 = 1240, and the frame starts below the
        // bottom inset at 2034.
        QTest::newRow("bottom edge with insets")
            << int(KSEdge::Bottom) << QSizeF(390, 2000) << QPointF(0, 1200) << QMarginsF(0, 10, 0, 34) << 10.0
            << 84.0 << 1240.0 << QRectF(0, 2034, 390, 50);
    }

    void edgeFormulas()
    {
        QFETCH(int, edge);
        QFETCH(QSizeF, content);
        QFETCH(QPointF, offset);
        QFETCH(QMarginsF, inset);
        QFETCH(qreal, pull);
        QFETCH(qreal, loadingInset);
        QFETCH(qreal, holdOffset);
        QFETCH(QRectF, frame);
        // The view size is fixed at 390 × 844 for every row, the size the `Pages` view uses.
        KSScrollMetrics m { content, offset, inset, QSizeF(390, 844), false };
        const KSEdge e = KSEdge(edge);
        QCOMPARE(S::pullDistance(e, m), pull);
        // 50 is the control's depth along its edge. It matches the 50-point width or height of
        // each expected frame.
        QCOMPARE(S::refreshingInset(e, m, inset, 50), loadingInset);
        QCOMPARE(S::refreshingOffset(e, m, inset, 50), holdOffset);
        // Across the edge the control follows the view.
        QRectF expected = frame;
        // Top and bottom controls take their x from the offset, and left and right ones take their
        // y. Every row's cross offset is 0, so this only states the rule.
        if (S::isVertical(e))
            expected.moveLeft(offset.x());
        else
            expected.moveTop(offset.y());
        QCOMPARE(S::controlFrame(e, m, inset, 50), expected);
    }

    // The side control's threshold is 50. The row at exactly 50 keeps the idle title after release
    // and never runs the action, while 51 shows the ready title during the drag and the loading
    // title after it.
    void sideControlLoadsOnlyBeyondFiftyPoints_data()
    {
        QTest::addColumn<qreal>("pulled");
        QTest::addColumn<QString>("whileDragging");
        QTest::addColumn<QString>("afterRelease");
        QTest::addColumn<int>("actions");
        QTest::newRow("50 points") << 50.0 << "右拉刷新..."
                                   << "右拉刷新..." << 0;
        QTest::newRow("51 points") << 51.0 << "松开刷新..."
                                   << "刷新中..." << 1;
    }

    void sideControlLoadsOnlyBeyondFiftyPoints()
    {
        QFETCH(qreal, pulled);
        QFETCH(QString, whileDragging);
        QFETCH(QString, afterRelease);
        QFETCH(int, actions);
        Pages pages(3, true);
        int ran = 0;
        // The action counts calls through a reference to `ran`, which outlives the view in this
        // slot.
        auto* header = new KSSidePullControl(KSEdge::Left, [&] { ++ran; });
        header->attach(&pages.view);
        // Attaching turns on horizontal bounce, so the view can be dragged past its left end.
        QVERIFY(pages.view.alwaysBounceHorizontal());
        pages.pull({ pulled, 0 }, false);
        QCOMPARE(header->stateLabel()->text(), whileDragging);
        pages.view.endTestDrag();
        QCOMPARE(header->stateLabel()->text(), afterRelease);
        QCOMPARE(ran, actions);
        pages.view.finishScrollAnimations();
        QTRY_VERIFY(!pages.view.isDecelerating());
        // While loading, the left inset widens by the control's 50 points and the view rests at
        // −50, which keeps the control in view.
        QCOMPARE(pages.view.contentInset().left(), actions ? 50.0 : 0.0);
        QCOMPARE(pages.view.contentOffset().x(), actions ? -50.0 : 0.0);
        // The control sits just left of the content and is in sight while loading.
        QCOMPARE(header->geometry(), QRect(actions ? 0 : -50, 0, 50, 844));
        QVERIFY(header->isVisible());
    }

    // Covers the side control's drag-back rule: a load cancelled by dragging back must not restore
    // the inset a second time when `endLoading` arrives.
    void sideControlDragBackCancelsAndEndLoadingDoesNotRestoreTwice()
    {
        Pages pages(3, true);
        int ran = 0;
        auto* header = new KSSidePullControl(KSEdge::Left, [&] { ++ran; });
        header->attach(&pages.view);
        // An 80-point pull released beyond 50 starts the load and runs the action once.
        pages.pull({ 80, 0 });
        pages.view.finishScrollAnimations();
        QCOMPARE(header->state(), S::Refreshing);
        QCOMPARE(pages.view.contentInset().left(), 50.0);

        int insetChanges = 0;
        // Counting starts only after the load has settled, so the 50-point inset added by the pull
        // is not counted.
        connect(&pages.view, &KSScrollView::contentInsetChanged, this, [&] { ++insetChanges; });
        // Dragging back under the threshold while loading gives the inset back.
        pages.pull({ -10, 0 }, false);
        QCOMPARE(header->state(), S::Idle);
        QCOMPARE(header->stateLabel()->text(), "右拉刷新...");
        pages.view.endTestDrag();
        pages.view.finishScrollAnimations();
        QCOMPARE(pages.view.contentInset().left(), 0.0);
        const int changes = insetChanges;
        // The load that was running ends later: nothing more to restore.
        header->endLoading();
        pages.view.finishScrollAnimations();
        QCOMPARE(header->state(), S::Idle);
        // No further inset change shows that `endLoading` on an already idle control leaves the
        // inset alone.
        QCOMPARE(insetChanges, changes);
        QCOMPARE(ran, 1);
    }

    // Two `beginLoading` calls run the action twice but widen the inset only once. A single
    // `endLoading` then takes it back to 0.
    void sideControlBeginTwiceRunsTwice()
    {
        Pages pages(3, true);
        int ran = 0;
        auto* footer = new KSSidePullControl(KSEdge::Right, [&] { ++ran; });
        footer->attach(&pages.view);
        footer->beginLoading();
        footer->beginLoading();
        QCOMPARE(ran, 2);
        pages.view.finishScrollAnimations();
        QCOMPARE(pages.view.contentInset().right(), 50.0);
        footer->endLoading();
        pages.view.finishScrollAnimations();
        QCOMPARE(pages.view.contentInset().right(), 0.0);
    }

    // `paging` is the view's paging setting. `pagesLoaded` is how many pages the load adds before
    // the offset is set.
    void sideControlHoldsTheOffsetOnlyWhenPaging_data()
    {
        QTest::addColumn<bool>("paging");
        QTest::addColumn<int>("pagesLoaded");
        QTest::addColumn<qreal>("offsetAfter");
        // With paging, a load that added nothing holds the view at the −50 loading offset, and a
        // request for 200 is overridden.
        QTest::newRow("paging") << true << 0 << -50.0;
        QTest::newRow("free") << false << 0 << 200.0;
        // What was loaded arrived: the page the reader puts the view on stays.
        QTest::newRow("paging, the load arrived") << true << 1 << 200.0;
    }

    void sideControlHoldsTheOffsetOnlyWhenPaging()
    {
        QFETCH(bool, paging);
        QFETCH(int, pagesLoaded);
        QFETCH(qreal, offsetAfter);
        int count = 3;
        Pages pages(count, true, paging);
        // Replaces the data source count with one that reads `count` by reference, so the
        // increment below shows up at `reloadData`.
        pages.view.dataSource().numberOfItems = [&count](int) { return count; };
        auto* header = new KSSidePullControl(KSEdge::Left);
        header->attach(&pages.view);
        pages.pull({ 60, 0 });
        pages.view.finishScrollAnimations();
        QCOMPARE(header->state(), S::Refreshing);
        // Paging is switched off while the control loads, whatever it was before. `endLoading`
        // puts the earlier setting back, as the last check shows.
        QVERIFY(!pages.view.isPagingEnabled());
        count += pagesLoaded;
        pages.view.reloadData();
        pages.view.setContentOffset({ 200, 0 });
        QCOMPARE(pages.view.contentOffset().x(), offsetAfter);
        header->endLoading();
        QCOMPARE(pages.view.isPagingEnabled(), paging);
    }

    // The refresh header's threshold here is 54: a 54-point pull is still Pulling, and one more
    // point makes it ready.
    void refreshHeaderOnAGrid()
    {
        Pages pages(4, false);
        int refreshes = 0;
        auto* header = KSRefreshHeader::headerWithRefreshingAction([&] { ++refreshes; });
        header->attach(&pages.view);
        pages.pull({ 0, 54 }, false);
        QCOMPARE(header->state(), S::Pulling);
        QCOMPARE(header->currentTitle(), "下拉刷新");
        // The test drag moves by a delta, so this takes the pull from 54 to 55.
        pages.view.moveTestDrag({ 0, 1 });
        QCOMPARE(header->currentTitle(), "松开刷新");
        pages.view.endTestDrag();
        QCOMPARE(refreshes, 1);
        QTRY_VERIFY(!pages.view.isDecelerating());
        pages.view.finishScrollAnimations();
        QCOMPARE(pages.view.contentInset().top(), 54.0);
        QCOMPARE(pages.view.contentOffset().y(), -54.0);
        // While loading, the 54-tall header sits in the view's top strip, at 0 in view terms since
        // the offset is −54.
        QCOMPARE(header->geometry(), QRect(0, 0, 390, 54));

        header->endRefreshing();
        pages.view.finishScrollAnimations();
        QCOMPARE(pages.view.contentInset().top(), 0.0);
        QCOMPARE(pages.view.contentOffset().y(), 0.0);

        // Begun from code it shows itself, as a pull would.
        header->beginRefreshing();
        pages.view.finishScrollAnimations();
        QCOMPARE(pages.view.contentOffset().y(), -54.0);
        QCOMPARE(refreshes, 2);

        // Ended while it still moves into view (a quick answer): back at the top at rest.
        header->endRefreshing();
        pages.view.finishScrollAnimations();
        header->beginRefreshing();
        header->endRefreshing();
        QTRY_COMPARE(pages.view.contentOffset().y(), 0.0);
        QCOMPARE(pages.view.contentInset().top(), 0.0);
    }

    // A real mouse drag goes through QScroller, so this test checks the header's states and the
    // drag begin and end signals along that path.
    void aMouseDragPullsAsAFingerDoes()
    {
        Pages pages(4, false);
        int refreshes = 0;
        auto* header = KSRefreshHeader::headerWithRefreshingAction([&] { ++refreshes; });
        header->attach(&pages.view);
        QStringList log;
        connect(&pages.view, &KSScrollView::willBeginDragging, this, [&] { log << "begin"; });
        connect(&pages.view, &KSScrollView::didEndDragging, this, [&](bool) { log << "end"; });
        QVERIFY(QTest::qWaitForWindowExposed(&pages.view));
        QWidget* vp = pages.view.viewport();
        QPoint at(200, 300);
        QTest::mousePress(vp, Qt::LeftButton, {}, at);
        // 25 moves of 10 pixels, 16 ms apart, drag the mouse 250 pixels. At half that under
        // resistance, the pull passes the 54-point threshold.
        for (int i = 0; i < 25; ++i) {
            at += QPoint(0, 10);
            QTest::mouseMove(vp, at, 16);
        }
        // QScroller pulls against resistance: half the way.
        QVERIFY(pages.view.isDragging());
        // QScroller moves the content on its own clock.
        QTRY_VERIFY(pages.view.contentOffset().y() < -54);
        QCOMPARE(header->state(), S::WillRefresh);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, at, 16);
        QCOMPARE(refreshes, 1);
        // Waits for both the view's deceleration and QScroller itself to stop, because the offset
        // is only final once both are inactive.
        QTRY_VERIFY(!pages.view.isDecelerating() && pages.view.scroller()->state() == QScroller::Inactive);
        QTRY_COMPARE(pages.view.contentOffset().y(), -54.0);
        // Exactly one begin and one end: the pull and its release emit no extra drag signals.
        QCOMPARE(log, QStringList({ "begin", "end" }));
    }

    void loadMoreFooterAndNoMoreData()
    {
        Pages pages(3, false);
        int loads = 0;
        auto* footer = KSLoadMoreFooter::footerWithRefreshingAction([&] { ++loads; });
        footer->attach(&pages.view);
        // The far end of three stacked pages in an 844-tall view is 1688.
        const qreal end = 3 * 844 - 844;
        pages.view.setContentOffset({ 0, end });
        // The footer's threshold is 44: a 44-point upward pull does not load, and 45 does.
        pages.pull({ 0, -44 });
        QCOMPARE(loads, 0);
        pages.view.finishScrollAnimations();
        pages.pull({ 0, -45 });
        QCOMPARE(loads, 1);
        pages.view.finishScrollAnimations();
        QCOMPARE(pages.view.contentInset().bottom(), 44.0);
        // The 44-tall footer sits at the bottom of the view while loading, from 844 − 44 = 800.
        QCOMPARE(footer->geometry().top(), 844 - 44);

        // Ending with no more data drops the loading inset but keeps the footer in the NoMoreData
        // state. A 100-point pull then runs no load.
        footer->endRefreshingWithNoMoreData();
        QCOMPARE(footer->currentTitle(), "没有更多数据了");
        pages.view.finishScrollAnimations();
        QCOMPARE(pages.view.contentInset().bottom(), 0.0);
        pages.pull({ 0, -100 });
        pages.view.finishScrollAnimations();
        QCOMPARE(loads, 1);
        QCOMPARE(footer->state(), S::NoMoreData);

        // Resetting brings back the idle title and lets the next pull past 44 load again.
        footer->resetNoMoreData();
        QCOMPARE(footer->currentTitle(), "上拉加载更多");
        pages.pull({ 0, -100 });
        QCOMPARE(loads, 2);
    }

    // The wheel at an end pulls as a drag does: one notch past the end of a list that fits the view
    // loads more; notches turned one at a time, each while the last pull springs back, add up.
    void wheelPullsAtTheEnds_data()
    {
        QTest::addColumn<bool>("footer");
        QTest::addColumn<int>("notches");
        QTest::addColumn<int>("loads");
        QTest::newRow("one notch at the end of a short list") << true << -1 << 1;
        QTest::newRow("one notch at the top stays short of a refresh") << false << 1 << 0;
        QTest::newRow("two notches at the top, one at a time") << false << 2 << 1;
    }
    void wheelPullsAtTheEnds()
    {
        QFETCH(bool, footer);
        QFETCH(int, notches);
        QFETCH(int, loads);
        // One 300-tall item in an 844-tall view: the list fits, so its top and its end are the
        // same offset.
        Pages pages(1, false);
        pages.view.setItemSize({ 390, 300 });
        pages.view.layoutIfNeeded();
        int loaded = 0;
        // The cast gives both branches of the conditional the common type `KSPullControl*`, which
        // the operator needs.
        KSPullControl* control = footer
            ? static_cast<KSPullControl*>(KSLoadMoreFooter::footerWithRefreshingAction([&] { ++loaded; }))
            : KSRefreshHeader::headerWithRefreshingAction([&] { ++loaded; });
        control->attach(&pages.view);
        // The sign of `notches` picks the direction: 120 angle units per notch upward for the
        // header and −120 downward for the footer.
        for (int i = 0; i < qAbs(notches); ++i) {
            // Each notch after the last pull was let go and began to spring back.
            if (i > 0)
                QTRY_VERIFY(!pages.view.isDragging());
            // The event carries only an angle delta, no pixel delta and no scroll phase, so the
            // view sees a plain wheel with no phase.
            QWheelEvent notch(QPointF(100, 100), QPointF(100, 100), QPoint(),
                QPoint(0, notches > 0 ? 120 : -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(pages.view.viewport(), &notch);
        }
        // Waits until the wheel pull has been let go, because loading starts on release.
        QTRY_VERIFY(!pages.view.isDragging());
        QCOMPARE(loaded, loads);
    }

    // A brisk wheel past the end pulls no further than a finger can, so the content stays in sight,
    // and lets go there; a notch back from beyond the end only brings the content back.
    void wheelPullStopsShortAndTurnsBack()
    {
        Pages pages(3, false);
        int loaded = 0;
        auto* footer = KSLoadMoreFooter::footerWithRefreshingAction([&] { ++loaded; });
        footer->attach(&pages.view);
        // 1688, the far end of three stacked pages.
        const qreal end = 3 * 844 - 844;
        const auto notch = [&](int notches) {
            QWheelEvent event(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, 120 * notches),
                Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(pages.view.viewport(), &event);
        };
        pages.view.setContentOffset({ 0, end });
        for (int i = 0; i < 40; ++i) {
            notch(-1);
            // The footer's inset widens the end once it loads.
            QVERIFY2(pages.view.contentOffset().y() <= end + 44 + 844 * 0.35,
                qPrintable(QString::number(pages.view.contentOffset().y())));
        }
        // It loads while the wheel still turns, once.
        QCOMPARE(loaded, 1);
        footer->endRefreshing();
        QTRY_VERIFY(!pages.view.isDecelerating());

        // Left beyond the end (a load moved the ends meanwhile): turning back is no pull.
        pages.view.setContentOffset({ 0, end + 100 });
        notch(1);
        QCOMPARE(pages.view.contentOffset().y(), end);
        QVERIFY(!pages.view.isDragging());
        QTRY_VERIFY(footer->state() == S::Idle);
        QCOMPARE(loaded, 1);
    }

    // Content put in or taken out before the view while it springs back or glides (a chapter
    // joined above, rows dropped above): the motion goes on and ends on the same content.
    void motionGoesOnWhenContentMovesBeforeIt_data()
    {
        // `start` is where the view rests first, and `moved` is how far the content before the
        // view shifts. `rest` is the offset the motion should end at.
        QTest::addColumn<qreal>("start");
        QTest::addColumn<qreal>("finger"); // a pull let go there, or 0 for a glide to glide
        QTest::addColumn<qreal>("glide");
        QTest::addColumn<int>("pages"); // pages once the content moved
        QTest::addColumn<qreal>("moved");
        QTest::addColumn<qreal>("rest");
        // A downward pull at the top springs back toward 0. The page put in above moves that
        // target by 844, to rest at 844.
        QTest::newRow("a page put in above a pull at the top") << 0.0 << 120.0 << 0.0 << 4 << 844.0 << 844.0;
        // Pulled past the end at 1688 with a page taken out above, the view keeps the same content
        // and rests at 1688 − 844 = 844.
        QTest::newRow("a page taken out above a pull at the end")
            << 1688.0 << -120.0 << 0.0 << 2 << -844.0 << 844.0;
        // A glide from 0 to 400 with a page put in above ends 844 further on, at 1244.
        QTest::newRow("a page put in above a glide") << 0.0 << 0.0 << 400.0 << 4 << 844.0 << 1244.0;
        QTest::newRow("a page taken out above a glide to the top")
            << 1688.0 << 0.0 << 0.0 << 2 << -844.0 << 0.0;
        // What was in view is gone: the view stops at the top, never passing it.
        QTest::newRow("two pages taken out above a glide to the top")
            << 1688.0 << 0.0 << 0.0 << 1 << -1688.0 << 0.0;
    }

    void motionGoesOnWhenContentMovesBeforeIt()
    {
        QFETCH(qreal, start);
        QFETCH(qreal, finger);
        QFETCH(qreal, glide);
        QFETCH(int, pages);
        QFETCH(qreal, moved);
        QFETCH(qreal, rest);
        // The fixture is named `view` here, so its scroll view is `view.view`.
        Pages view(3, false);
        view.view.setContentOffset({ 0, start });
        if (finger != 0)
            view.pull({ 0, finger });
        else
            view.view.setContentOffset({ 0, glide }, true);
        // Lets the spring-back or glide get under way before the content moves.
        QTest::qWait(30);
        const qreal before = view.view.contentOffset().y();
        view.view.dataSource().numberOfItems = [pages](int) { return pages; };
        view.view.reloadData();
        view.view.layoutIfNeeded();
        // `moveWithContent` shifts the offset by `moved` at once, so the motion keeps going over
        // the same content.
        view.view.moveWithContent({ 0, moved });
        // Only a glide is clamped at the top. A pull that springs back keeps the shifted offset
        // even when it lies above the top.
        const bool pastTop = finger == 0 && before + moved < 0;
        QCOMPARE(view.view.contentOffset().y(), pastTop ? 0 : before + moved);
        qreal lowest = view.view.contentOffset().y();
        QTRY_VERIFY(
            (lowest = qMin(lowest, view.view.contentOffset().y()), view.view.contentOffset().y() == rest));
        // Waits a further 400 ms to show the view stays at `rest` and does not move on.
        QTest::qWait(400);
        QCOMPARE(view.view.contentOffset().y(), rest);
        if (finger == 0)
            QVERIFY2(lowest >= 0, qPrintable(QStringLiteral("passed the top to %1").arg(lowest)));
    }

    // Both controls loading at once keep their own insets, 54 at the top and 44 at the bottom.
    // Ending the footer clears only its bottom inset.
    void headerAndFooterLoadTogether()
    {
        Pages pages(1, false);
        auto* header = new KSRefreshHeader;
        auto* footer = new KSLoadMoreFooter;
        header->attach(&pages.view);
        footer->attach(&pages.view);
        footer->beginRefreshing();
        header->beginRefreshing();
        pages.view.finishScrollAnimations();
        QCOMPARE(pages.view.contentInset(), QMarginsF(0, 54, 0, 44));
        footer->endRefreshing();
        pages.view.finishScrollAnimations();
        QCOMPARE(pages.view.contentInset(), QMarginsF(0, 54, 0, 0));
        QVERIFY(header->isRefreshing());
    }

    void tableWithPullHeaderScreen()
    {
        KSTableView table;
        table.resize(390, 600);
        // The first name holds markup so that the plain-text check below has something to show.
        const QStringList names = { "第1话 <b>开始</b>", "第2话", "第3话", "第4话", "第5话", "第6话" };
        // `names` is captured by reference and outlives `table`, which is declared before it in
        // this scope.
        table.tableDataSource().numberOfRows = [&](int) { return int(names.size()); };
        table.tableDataSource().titleForHeader = [](int) { return QStringLiteral("目录"); };
        table.registerCell("row", [] { return new KSTableViewCell(KSTableViewCell::Style::Subtitle); });
        table.tableDataSource().cellForRow = [&](KSTableView* t, const KSIndexPath& ip) {
            KSTableViewCell* cell = t->dequeueReusableCell("row", ip);
            cell->textLabel()->setText(names.at(ip.row()));
            cell->detailTextLabel()->setText(QStringLiteral("2026-12-0%1").arg(ip.row() + 1));
            cell->setAccessoryType(KSTableViewCell::Accessory::DisclosureIndicator);
            return cell;
        };
        auto* header = new KSRefreshHeader;
        header->attach(&table);
        table.show();
        table.layoutIfNeeded();
        table.beginTestDrag();
        // An 80-point pull is past the header's 54-point threshold, so the header shows its ready
        // title during the grab.
        table.moveTestDrag({ 0, 80 });
        QCOMPARE(header->currentTitle(), "松开刷新");
        // Text from outside shows as written, tags and all.
        QCOMPARE(table.cellForRow({ 0, 0 })->textLabel()->textFormat(), Qt::PlainText);
        // The grab is taken while the finger is still down, so it shows the header mid-pull. The
        // drag ends only after it.
        const QImage shot = grabScreen(&table, "kit_table_pull_header");
        QCOMPARE(shot.size(), QSize(390, 600));
        table.endTestDrag();
    }
};

QTEST_MAIN(tst_pull_controls)
#include "tst_pull_controls.moc"
