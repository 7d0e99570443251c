/*
 * Runs the video category screen against the fixture sites. init installs the fixture set, and
 * useSet replaces the source with id 2 by a case's own version or drops it. Each case shows a
 * VZVideoClassVC and waits for its grid. Taps go through a VZRouter built from the application's
 * routes, and one case overrides the video page route to capture the title and config it receives.
 * The server's request log shows how pages were fetched, one case drives VZClassListPager
 * directly, and the screens case saves phone and tablet shots.
 */
#include "TestHome.h"
#include "TestScreens.h"
#include "UnlinkedSites.h"
#include "browse/category/VZImgListCollectionCell.h"
#include "browse/detail/VZNewDetailViewC.h"
#include "net/KSImageView.h"
#include "screenbase/VZRouter.h"
#include "shell/VZAppRouter.h"
#include "ui/KSCollectionView.h"
#include "ui/KSDevice.h"
#include "ui/KSNavigationController.h"
#include "ui/KSRefreshHeader.h"
#include "ui/KSWindow.h"
#include "unlinked/video/VZVideoClassVC.h"

#include <QTest>

#include <memory>

namespace {

} // namespace

class tst_video_category : public QObject {
    Q_OBJECT
    // The application's routes: a tap opens the screen the running application opens.
    VZRouter m_router { VZAppRoutes() };
    TestHome m_home;
    fixture::Server m_server;

    // Rebuilds the fixture set with every config of id 2 removed and, unless video is empty, the
    // given object appended, then installs it. An empty video leaves no source of id 2.
    void useSet(const QJsonObject& video)
    {
        QJsonObject set = unlinkedsite::fixtureSet(m_server);
        QJsonArray list;
        for (const QJsonValue& v : set.value("configList").toArray())
            if (v.toObject().value("vzconfigId").toInt() != 2)
                list.append(v);
        if (!video.isEmpty())
            list.append(video);
        set.insert("configList", list);
        unlinkedsite::useBuiltinSet(set);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.isListening());
        // Routes are added once for the whole run; init only reinstalls the set and clears the
        // request log.
        unlinkedsite::addRoutes(m_server);
    }
    void init()
    {
        KSDevice::setKind(KSDevice::Kind::Phone);
        unlinkedsite::useBuiltinSet(unlinkedsite::fixtureSet(m_server));
        m_server.clearRequests();
    }
    void cleanupTestCase() { unlinkedsite::useBuiltinSet({}); }

    // A POST category of six a page fills itself with pages 1 to 4, all by POST; every title
    // carries the page's source; a tap opens the video page with the title and its source.
    void postFillsAndOpensVideo()
    {
        VZListModelPtr openedTitle;
        VZConfigPtr openedConfig;
        // The override lasts for this scope and returns a bare KSViewController. A tap therefore
        // records what would be opened while the navigation push still happens.
        VZRouter::Override video(
            &VZRoutes::videoPage, [&](const VZListModelPtr& title, const VZConfigPtr& config) {
                openedTitle = title;
                openedConfig = config;
                return new KSViewController;
            });
        auto* page = new VZVideoClassVC;
        ShownScreen s = showInWindow(page);
        // 24 titles are four pages of six. Checking again after 200 ms makes sure no fifth page
        // arrives, and tmpvzpage_Num of 5 is one past the four pages asked.
        QTRY_COMPARE_WITH_TIMEOUT(page->vzcomic_Arr().size(), 24, 10000);
        QTest::qWait(200);
        QCOMPARE(page->vzcomic_Arr().size(), 24);
        QCOMPARE(page->tmpvzpage_Num(), qint64(5));
        QVERIFY(!page->refreshHeader()->isRefreshing());
        QStringList pages;
        for (const fixture::Request& r : m_server.requests()) {
            if (r.path == "/unlinked/video/list") {
                QCOMPARE(r.method, QStringLiteral("POST"));
                // Each POST body is read as URL-encoded form data, and its page values give the
                // order in which pages were asked.
                pages << QUrlQuery(QString::fromUtf8(r.body)).queryItemValue(QStringLiteral("page"));
            }
        }
        QCOMPARE(pages, QStringList({ "1", "2", "3", "4" }));
        // Every title carries vzclassId 2, the id of the page's source, whatever the answer named
        // (see answerTakesPageSource).
        for (const VZListModelPtr& title : page->vzcomic_Arr())
            QCOMPARE(title->vzclassId, qint64(2));

        page->didSelectItem(3);
        // The override receives the same shared pointer as index 3 of the list, together with the
        // config of id 2.
        QCOMPARE(openedTitle, page->vzcomic_Arr().at(3));
        QCOMPARE(openedConfig->vzconfigId, qint64(2));
        QCOMPARE(s.nav->viewControllers().size(), 2);
        // The pushed page hides the bottom bar.
        QVERIFY(s.nav->topViewController()->hidesBottomBarWhenPushed());
        s.nav->popViewController(false);
        // Outside the list nothing opens.
        page->didSelectItem(24);
        page->didSelectItem(-1);
        QCOMPARE(s.nav->viewControllers().size(), 1);
    }

    // The id comes from the page even when the answer named another source.
    void answerTakesPageSource()
    {
        VZClassListPager pager;
        // With stampsSourceId set, taking an answer overwrites each title's vzclassId with the
        // pager's config id, so 77 becomes 2.
        pager.stampsSourceId = true;
        pager.vzSconfig = std::make_shared<VZConfig>();
        pager.vzSconfig->vzconfigId = 2;
        auto title = std::make_shared<VZListModel>();
        title->vzclassId = 77;
        pager.takeGetAnswer(pager.generation(), { title }, false);
        QCOMPARE(title->vzclassId, qint64(2));
        // A late answer of an earlier load never lands.
        auto late = std::make_shared<VZListModel>();
        // An answer tagged with a generation other than the current one is dropped, so the list
        // keeps its single title.
        pager.takeGetAnswer(pager.generation() + 1, { late }, false);
        QCOMPARE(pager.vzcomic_Arr.size(), 1);
    }

    // A GET category shows its first page only; a title of a source that is not a video one
    // opens the detail page.
    void getCategoryFirstPageOnly()
    {
        QJsonObject video = unlinkedsite::videoSource(m_server);
        // vzconfigType 0 makes this a source that is not a video one, so a tap is expected to open
        // VZNewDetailViewC and not the video route.
        video.insert("vzconfigType", 0);
        QJsonObject column = video.value("vzclass_Column").toObject();
        // Without vzparam_Dic and with a single plain address, the category is fetched by GET from
        // the boys fixture.
        column.remove("vzparam_Dic");
        column.insert("vzurl_Arr",
            QJsonArray { QJsonObject { { "vzname_Str", "全部" },
                { "vzurl_Str", m_server.url(QStringLiteral("/unlinked/boys.json?p=@")) },
                { "vzpageNum", 1 } } });
        video.insert("vzclass_Column", column);
        useSet(video);
        auto* page = new VZVideoClassVC;
        ShownScreen s = showInWindow(page);
        QTRY_COMPARE_WITH_TIMEOUT(page->vzcomic_Arr().size(), 8, 10000);
        QTest::qWait(200);
        QCOMPARE(page->vzcomic_Arr().size(), 8);
        // After one page of eight the page number has moved to 2, yet no second page is asked for.
        QCOMPARE(page->tmpvzpage_Num(), qint64(2)); // the address paged, yet nothing more is asked
        page->didSelectItem(0);
        auto* detail = qobject_cast<VZNewDetailViewC*>(s.nav->topViewController());
        QVERIFY(detail);
        QVERIFY(detail->hidesBottomBarWhenPushed());
        // The detail page receives the source of id 2.
        QCOMPARE(detail->vzSconfig()->vzconfigId, qint64(2));
    }

    // No source with id 2 (the shipped empty set), or one without categories: an empty grid and
    // the refresh stops.
    void emptyStates_data()
    {
        QTest::addColumn<bool>("withSource");
        QTest::newRow("no source") << false;
        QTest::newRow("no categories") << true;
    }
    void emptyStates()
    {
        QFETCH(bool, withSource);
        // withSource keeps a source of id 2 whose column has no addresses; without it the empty
        // set leaves no such source at all.
        if (withSource) {
            QJsonObject video = unlinkedsite::videoSource(m_server);
            QJsonObject column = video.value("vzclass_Column").toObject();
            column.insert("vzurl_Arr", QJsonArray());
            video.insert("vzclass_Column", column);
            useSet(video);
        } else {
            unlinkedsite::useBuiltinSet({});
        }
        auto* page = new VZVideoClassVC;
        ShownScreen s = showInWindow(page);
        // In both cases the refresh must end on its own. vzSconfig is set only when a source
        // exists, and the grid ends with no items.
        QTRY_VERIFY_WITH_TIMEOUT(!page->refreshHeader()->isRefreshing(), 10000);
        QCOMPARE(page->vzSconfig() != nullptr, withSource);
        QVERIFY(page->vzcomic_Arr().isEmpty());
        QCOMPARE(page->collection_V->numberOfItems(0), 0);
        // Only the no-source case is saved as a screenshot.
        if (!withSource)
            grabScreen(s.window.get(), QStringLiteral("unlinked-video-empty-phone"));
    }

    void screens_data()
    {
        QTest::addColumn<bool>("tablet");
        QTest::newRow("phone") << false;
        QTest::newRow("tablet") << true;
    }
    void screens()
    {
        QFETCH(bool, tablet);
        // The device kind is set before the page is created, so its layout follows that kind.
        KSDevice::setKind(tablet ? KSDevice::Kind::Tablet : KSDevice::Kind::Phone);
        auto* page = new VZVideoClassVC;
        ShownScreen s = showInWindow(page);
        QTRY_COMPARE_WITH_TIMEOUT(page->vzcomic_Arr().size(), 24, 10000);
        // The grab waits for the shown cells' covers to load and then for a fixed 500 ms pause.
        QTRY_VERIFY_WITH_TIMEOUT(shownCoversLoaded(page->collection_V), 20000);
        QTest::qWait(500);
        grabScreen(s.window.get(), QStringLiteral("unlinked-video-") + (tablet ? "tablet" : "phone"));
    }
};

QTEST_MAIN(tst_video_category)
#include "tst_video_category.moc"
