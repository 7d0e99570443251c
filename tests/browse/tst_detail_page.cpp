#include "BrowseSites.h"
#include "TestHome.h"
#include "TestScreens.h"
#include "browse/detail/VZDetailActions.h"
#include "browse/detail/VZDetailChapterListViewC.h"
#include "browse/detail/VZDetailIntroViewC.h"
#include "browse/detail/VZHeaderView.h"
#include "browse/detail/VZNewDetailViewC.h"
#include "browse/search/VZChooseSearchVC.h"
#include "data/VZDataBase.h"
#include "screenbase/VZRouter.h"
#include "shell/VZAppRouter.h"
#include "ui/KSAlertController.h"
#include "ui/KSCollectionView.h"
#include "ui/KSDevice.h"
#include "ui/KSEmptyStateView.h"
#include "ui/KSNavigationController.h"
#include "ui/KSPagedContainer.h"
#include "ui/KSSegmentTitleBar.h"
#include "ui/KSTableView.h"
#include "ui/KSWindow.h"

#include <QPushButton>
#include <QTest>

namespace {

QStringList names(const QList<VZChapterModelPtr>& chapters)
{
    QStringList out;
    for (const auto& c : chapters)
        out << c->vzchapter_Name;
    return out;
}

// Drags a list as a finger would: `by` points upwards (negative: downwards), then lets go.
void dragList(KSScrollView* list, qreal by)
{
    list->beginTestDrag();
    for (int i = 0; i < 10; ++i)
        list->moveTestDrag(QPointF(0, -by / 10));
    list->endTestDrag();
    list->finishScrollAnimations();
}

} // namespace

class tst_detail_page : public QObject {
    Q_OBJECT
    // The application's routes: a tap opens the screen the running application opens.
    VZRouter m_router { VZAppRoutes() };
    TestHome m_home;
    fixture::Server m_server;

    VZListModelPtr routesTitle(const QString& lastRead = QString())
    {
        auto title = std::make_shared<VZListModel>();
        title->vzcomic_Name = QStringLiteral("双线漫画");
        title->vzcomic_Detail_Url = m_server.url("/shelf/routes/1.html");
        title->vzclassId = 9315;
        title->vzchapterSelectName = lastRead;
        return title;
    }

    VZNewDetailViewC* openRoutes(ShownScreen& s, const QString& lastRead = QString())
    {
        const VZListModelPtr title = routesTitle(lastRead);
        if (!lastRead.isEmpty())
            VZDataBase::VZ_Class_UpdateComicDbModel(*title);
        return VZNewDetailViewC::open(s.nav, title, VZCommon::VZ_Class_GetOneServer(9315));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.isListening());
        browsesite::addRoutes(m_server);
    }
    void init()
    {
        KSDevice::setKind(KSDevice::Kind::Phone);
        QFile::remove(VZDataBase::VZ_Class_DocumentDirPath());
        browsesite::uninstallAll();
        browsesite::install(m_server, { "routes" });
    }

    // A page with several routes shows the one last read in (else the first) and lets the user
    // switch above the chapter list; the reader gets the route shown.
    void routes_data()
    {
        QTest::addColumn<QString>("lastRead");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("count");
        QTest::newRow("never read") << QString() << "线路1" << 30;
        QTest::newRow("read in the second") << "番外篇"
                                            << "线路2" << 4;
    }
    void routes()
    {
        QFETCH(QString, lastRead);
        QFETCH(QString, shown);
        QFETCH(int, count);
        ShownScreen s = showInWindow(new VZChooseSearchVC);
        VZNewDetailViewC* page = openRoutes(s, lastRead);
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), 10000);
        VZDetailChapterListViewC* tab = page->chapterVc();
        QCOMPARE(tab->routes.size(), 2);
        QCOMPARE(tab->vzchapter_Arr.size(), count);
        page->pagerView->setCurrentIndex(1);
        tab->tableView()->layoutIfNeeded();
        auto* button = tab->tableView()->findChild<QPushButton*>(QStringLiteral("routeBtn"));
        QVERIFY(button && button->isVisible());
        QCOMPARE(button->text(), shown);

        // The sheet offers every route; the other one replaces the list, in the order shown.
        tab->sortComic();
        QTest::mouseClick(button, Qt::LeftButton);
        auto* sheet = qobject_cast<KSAlertController*>(page->presentedViewController());
        QVERIFY(sheet);
        QCOMPARE(sheet->actionTitles(), (QStringList { "线路1", "线路2", "取消" }));
        const QString other = shown == u"线路1" ? QStringLiteral("线路2") : QStringLiteral("线路1");
        QVERIFY(sheet->triggerAction(other));
        const int otherCount = count == 30 ? 4 : 30;
        QTRY_COMPARE(tab->vzchapter_Arr.size(), otherCount);
        QCOMPARE(tab->vzchapter_Arr.first(), tab->vzchapterNoSort_Arr.last());
        QCOMPARE(tab->countText(), QStringLiteral("共%1章").arg(otherCount));
        tab->tableView()->layoutIfNeeded();
        QCOMPARE(button->text(), other);

        VZRoutes::ReaderRequest handed;
        {
            VZRouter::Override reader(&VZRoutes::comicReader, [&](const VZRoutes::ReaderRequest& request) {
                handed = request;
                return nullptr;
            });
            page->readClick();
        }
        QCOMPARE(names(handed.chapters), names(tab->vzchapter_Arr));
    }

    // One route only: nothing to choose.
    void singleRouteOffersNoChoice()
    {
        browsesite::install(m_server, { "comic" });
        auto title = std::make_shared<VZListModel>();
        title->vzcomic_Name = QStringLiteral("星海旅人");
        title->vzcomic_Detail_Url = m_server.url("/shelf/book/1.html");
        ShownScreen s = showInWindow(new VZChooseSearchVC);
        auto* page = VZNewDetailViewC::open(s.nav, title, VZCommon::VZ_Class_GetOneServer(9311));
        QTRY_COMPARE_WITH_TIMEOUT(page->chapterVc()->vzchapter_Arr.size(), 12, 10000);
        // A page that loaded tells no failure.
        QVERIFY(page->introVc()->failureView()->isHidden());
        page->pagerView->setCurrentIndex(1);
        page->chapterVc()->tableView()->layoutIfNeeded();
        auto* button = page->chapterVc()->tableView()->findChild<QPushButton*>(QStringLiteral("routeBtn"));
        QVERIFY(button);
        QVERIFY(!button->isVisible());
    }

    // The header scrolls away above the pinned title bar, from either tab and from the header
    // itself, and comes back at the list's top.
    void headerScrollsAway()
    {
        ShownScreen s = showInWindow(new VZChooseSearchVC);
        VZNewDetailViewC* page = openRoutes(s);
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), 10000);
        KSPagedContainer* pager = page->pagerView;
        KSSegmentTitleBar* bar = pager->titleBar();
        const int top = page->navBarHeight();
        QCOMPARE(pager->headerOffset(), 0.0);
        QCOMPARE(page->headerView->mapTo(page, QPoint(0, 0)).y(), top);
        QCOMPARE(bar->mapTo(page, QPoint(0, 0)).y(), top + 190);

        pager->setCurrentIndex(1);
        KSTableView* chapters = page->chapterVc()->tableView();
        dragList(chapters, 400);
        QCOMPARE(pager->headerOffset(), 190.0);
        QCOMPARE(bar->mapTo(page, QPoint(0, 0)).y(), top);
        QVERIFY(page->headerView->mapTo(page, QPoint(0, 0)).y() + 190 <= top);
        // The count strip stays pinned right under the bar, the rows pass below it.
        KSCollectionReusableView* strip = chapters->headerForSection(0);
        QVERIFY(strip);
        QCOMPARE(strip->mapTo(page, QPoint(0, 0)).y(), top + 35);
        // The chapter rows now start right under the bar: the list has the page to itself.
        const QImage shot = grabScreen(s.window.get(), QStringLiteral("detail-header-gone"));
        const QRect barPlace(bar->mapTo(s.window.get(), QPoint(0, 0)), bar->size());
        QCOMPARE(QColor(shot.pixel(barPlace.left() + 2, barPlace.top() + 2)), QColor(Qt::white));

        // The short introduction tab stays with it.
        pager->setCurrentIndex(0);
        QCOMPARE(pager->headerOffset(), 190.0);
        KSCollectionView* intro = page->introVc()->collectionView();
        dragList(intro, -600);
        QCOMPARE(pager->headerOffset(), 0.0);
        QCOMPARE(bar->mapTo(page, QPoint(0, 0)).y(), top + 190);

        // A drag on the header moves the current list.
        const QPoint from(100, 150);
        QTest::mousePress(page->headerView, Qt::LeftButton, {}, from);
        for (int y = 140; y >= 60; y -= 10)
            QTest::mouseMove(page->headerView, QPoint(100, y));
        QTest::mouseRelease(page->headerView, Qt::LeftButton, {}, QPoint(100, 60));
        intro->finishScrollAnimations();
        QVERIFY(pager->headerOffset() > 50);
    }

    // While the user swipes between the tabs the titles change colour gradually and the one
    // coming in grows; after the swipe it is the selected one at full size.
    void titleBarFollowsSwipe()
    {
        ShownScreen s = showInWindow(new VZChooseSearchVC);
        VZNewDetailViewC* page = openRoutes(s);
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), 10000);
        KSSegmentTitleBar* bar = page->pagerView->titleBar();
        KSScrollView* strip = page->pagerView->pageScroller();
        QCOMPARE(bar->titleColor(0), QColor(105, 144, 239));
        QCOMPARE(bar->titleScale(0), 1.2);
        QCOMPARE(bar->titleScale(1), 1.0);

        strip->beginTestDrag();
        strip->moveTestDrag(QPointF(-strip->boundsSize().width() / 4, 0));
        QCOMPARE(bar->titleScale(0), 1.15);
        QCOMPARE(bar->titleScale(1), 1.05);
        const QColor between = bar->titleColor(1);
        QVERIFY(between != QColor(Qt::black) && between != QColor(105, 144, 239));
        strip->moveTestDrag(QPointF(-strip->boundsSize().width() / 2, 0));
        strip->endTestDrag();
        strip->finishScrollAnimations();
        QCOMPARE(bar->selectedIndex(), 1);
        QCOMPARE(bar->titleColor(1), QColor(105, 144, 239));
        QCOMPARE(bar->titleColor(0), QColor(Qt::black));
        QCOMPARE(bar->titleScale(1), 1.2);
    }

    // A title read from a ".zip" on the device has no address to fetch: no download button.
    void downloadButton_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<qint64>("kind"); // -1: no source
        QTest::addColumn<bool>("lookWay");
        QTest::addColumn<bool>("offered");
        QTest::newRow("comic") << "/shelf/gone.html" << qint64(0) << false << true;
        QTest::newRow("novel") << "/shelf/gone.html" << qint64(2) << false << false;
        QTest::newRow("site only") << "/shelf/gone.html" << qint64(0) << true << false;
        QTest::newRow("local archive") << "/home/u/Documents/Upload/漫画.zip" << qint64(-1) << false << false;
    }
    void downloadButton()
    {
        QFETCH(QString, address);
        QFETCH(qint64, kind);
        QFETCH(bool, lookWay);
        QFETCH(bool, offered);
        VZConfigPtr config;
        if (kind >= 0) {
            config = std::make_shared<VZConfig>(*VZCommon::VZ_Class_GetOneServer(9315));
            config->vzconfigType = kind;
            config->vzlookWay = lookWay;
        }
        auto title = std::make_shared<VZListModel>();
        title->vzcomic_Name = QStringLiteral("漫画");
        title->vzcomic_Detail_Url = address.endsWith(u".zip") ? address : m_server.url(address);
        ShownScreen s = showInWindow(new VZChooseSearchVC);
        auto* page = VZNewDetailViewC::open(s.nav, title, config);
        QVERIFY(page);
        QCOMPARE(page->vzdownload_Btn != nullptr && page->vzdownload_Btn->isVisible(), offered);
        QVERIFY(page->vzshare_Btn->isVisible());
    }
};

QTEST_MAIN(tst_detail_page)
#include "tst_detail_page.moc"
