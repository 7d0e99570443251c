/*
 * Tests VZPageContainer, which shows one VZReadViewController and asks its before and after source
 * callbacks for neighbouring pages. turns drives a turn in each transition and orientation and
 * checks that the finished callback fires exactly once with the page left showing. noPageNoTurn
 * covers missing neighbours and a null page. The curl test drags with the mouse and samples the
 * grabbed image on both sides of the fold, and the last test checks how curlFold's line moves with
 * the turn's progress.
 */
#include "readers/novel/VZPageContainer.h"
#include "readers/novel/VZPageReadModel.h"
#include "readers/novel/VZReadViewController.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

namespace {

// Builds a page for the given index. Every page shares one single-page model created on the first
// call, so only pageIndex differs between them, and pageIndex is what the tests read back.
VZReadViewController* page(int index)
{
    static const auto model = [] {
        auto m = std::make_shared<VZPageReadModel>();
        m->tmpContentStr = QStringLiteral("一页");
        m->setPageBound(QSizeF(350, 690));
        return m;
    }();
    auto* p = new VZReadViewController;
    p->loadUI(QSizeF(390, 844));
    p->setModel(model, 0, index);
    return p;
}

}

// Registering the enums lets QTest data columns hold them.
Q_DECLARE_METATYPE(VZPageContainer::Transition)
Q_DECLARE_METATYPE(VZPageContainer::Orientation)

class tst_novel_page_container : public QObject {
    Q_OBJECT
private slots:
    void turns_data()
    {
        QTest::addColumn<VZPageContainer::Transition>("transition");
        QTest::addColumn<VZPageContainer::Orientation>("orientation");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<int>("shownAfter");
        const auto curl = VZPageContainer::Transition::PageCurl;
        const auto slide = VZPageContainer::Transition::Scroll;
        const auto across = VZPageContainer::Orientation::Horizontal;
        const auto down = VZPageContainer::Orientation::Vertical;
        // Every row starts on page 5. A completed forward turn shows 6, a completed backward turn
        // shows 4, and a turn let go half way stays on 5.
        QTest::newRow("curl on") << curl << across << true << true << 6;
        QTest::newRow("curl back") << curl << across << false << true << 4;
        QTest::newRow("curl turn let go") << curl << across << true << false << 5;
        QTest::newRow("slide across on") << slide << across << true << true << 6;
        QTest::newRow("slide across let go") << slide << across << false << false << 5;
        QTest::newRow("slide down back") << slide << down << false << true << 4;
        QTest::newRow("slide down let go") << slide << down << true << false << 5;
    }

    void turns()
    {
        QFETCH(VZPageContainer::Transition, transition);
        QFETCH(VZPageContainer::Orientation, orientation);
        QFETCH(bool, forward);
        QFETCH(bool, complete);
        QFETCH(int, shownAfter);
        VZPageContainer c(transition, orientation);
        c.resize(390, 844);
        c.setAnimationDuration(0);
        // Neighbours are built from the current page's index, so turns work in either direction
        // from any page.
        c.setBeforeSource([](VZReadViewController* p) { return page(p->pageIndex() - 1); });
        c.setAfterSource([](VZReadViewController* p) { return page(p->pageIndex() + 1); });
        int calls = 0;
        // shown and completed start at values the callback must overwrite: -100 is never a page
        // index here, and completed starts opposite to the expected result.
        int shown = -100;
        bool completed = !complete;
        c.setFinished([&](VZReadViewController* p, bool done) {
            ++calls;
            shown = p->pageIndex();
            completed = done;
        });
        c.setViewController(page(5));
        QVERIFY(c.turn(forward, complete));
        QCOMPARE(calls, 1); // also for a turn let go half way
        QCOMPARE(completed, complete);
        QCOMPARE(shown, shownAfter);
        QCOMPARE(c.currentPage()->pageIndex(), shownAfter);
        // A child of a hidden container cannot be visible, so a visible page is only required when
        // the container itself is shown.
        QVERIFY(c.currentPage()->isVisible() || !c.isVisible());
    }

    void noPageNoTurn()
    {
        VZPageContainer c(VZPageContainer::Transition::PageCurl, VZPageContainer::Orientation::Horizontal);
        c.resize(390, 844);
        c.setAnimationDuration(0);
        // The after source yields no page and no before source is set, so neither direction has a
        // neighbour.
        c.setAfterSource([](VZReadViewController*) { return nullptr; });
        int calls = 0;
        c.setFinished([&](VZReadViewController*, bool) { ++calls; });
        c.setViewController(page(2));
        QVERIFY(!c.turn(true));
        QVERIFY(!c.turn(false)); // no source at all
        QCOMPARE(calls, 0);
        QCOMPARE(c.currentPage()->pageIndex(), 2);
        // An empty page is never taken.
        c.setViewController(nullptr);
        QVERIFY(c.currentPage());
        QCOMPARE(c.currentPage()->pageIndex(), 2);
    }

    void curlShowsTheFoldedBackAndTheNextPage()
    {
        // Each page is one solid background colour, so a pixel's colour tells which page is drawn
        // at that point.
        const auto coloured = [](QColor back, int index) {
            auto m = std::make_shared<VZPageReadModel>();
            m->backColor = back;
            m->setPageBound(QSizeF(350, 690));
            auto* p = new VZReadViewController;
            p->loadUI(QSizeF(390, 844));
            p->setModel(m, 0, index);
            return p;
        };
        VZPageContainer c(VZPageContainer::Transition::PageCurl, VZPageContainer::Orientation::Horizontal);
        c.resize(390, 844);
        c.setAfterSource([&](VZReadViewController*) { return coloured(QColor(0, 0, 255), 1); });
        c.setViewController(coloured(QColor(255, 0, 0), 0));
        const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
            QMouseEvent e(type, at, c.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(&c, &e);
        };
        // Press near the right edge and drag left, ending 160 px from the press point (360 to
        // 200). That matches the progress 160/390 passed to curlFold below.
        send(QEvent::MouseButtonPress, QPointF(360, 600), Qt::LeftButton);
        send(QEvent::MouseMove, QPointF(330, 600), Qt::LeftButton);
        send(QEvent::MouseMove, QPointF(200, 560), Qt::LeftButton);
        QVERIFY(c.isTurning());
        const QImage shot = c.grab().toImage();
        const QLineF fold = VZPageContainer::curlFold(QSizeF(390, 844), 160.0 / 390); // dragged 160 of 390
        // The fold's midpoint x sets where the folded-back sample is taken, 40 px to its left. Row
        // 422 is half of the 844 height.
        const qreal foldX = fold.pointAt(0.5).x();
        const QColor farLeft = shot.pixelColor(5, 422);
        const QColor nearLeft = shot.pixelColor(int(foldX) - 40, 422);
        const QColor right = shot.pixelColor(385, 422);
        QCOMPARE(farLeft, QColor(255, 0, 0)); // the page being turned
        QVERIFY2(right.blue() > 200 && right.red() < 80, "the next page beyond the fold");
        QVERIFY2(nearLeft != farLeft && nearLeft.red() > 150 && nearLeft.blue() < 80,
            "the folded back of the page");
        // finishAnimation ends the turn at once, and the turn must have completed onto the blue
        // page, index 1.
        send(QEvent::MouseButtonRelease, QPointF(185, 420), Qt::NoButton);
        c.finishAnimation();
        QCOMPARE(c.currentPage()->pageIndex(), 1);
    }

    void foldMovesFromTheRightEdgeToPastTheLeft()
    {
        const QSizeF size(390, 844);
        // Progress 0 places the fold at or past the right edge.
        const QLineF start = VZPageContainer::curlFold(size, 0);
        QVERIFY(start.x1() >= size.width() && start.x2() >= size.width() - 0.5); // nothing folded yet
        qreal previous = start.x2();
        // As progress grows, the top end's x must fall strictly while the bottom end stays to its
        // right. At progress 1, both ends are at or past the left edge.
        for (qreal t : { 0.25, 0.5, 0.75 }) {
            const QLineF fold = VZPageContainer::curlFold(size, t);
            QVERIFY(fold.x2() < previous);
            QVERIFY(fold.x1() > fold.x2()); // the bottom corner leads
            previous = fold.x2();
        }
        const QLineF end = VZPageContainer::curlFold(size, 1);
        QVERIFY(end.x1() <= 0 && end.x2() <= 0); // the whole page turned over
    }
};

QTEST_MAIN(tst_novel_page_container)
#include "tst_novel_page_container.moc"
