/*
 * Runs the favourites tab against a local fixture server whose book page lists m_chapters
 * chapters, and against an imported source whose parser reads those list entries. initTestCase
 * registers the page and loads that source. gainedChapterIsMarked then stores a favourite with 3
 * chapters, shows the tab and runs check twice, raising m_chapters to 4 in between. After each
 * check it reads the stored row back and inspects the first grid cell. The first check records
 * nothing new, while the second stores 4 chapters with 1 new one and shows the mark on the cell.
 */
#include "FixtureServer.h"
#include "SourceFixtures.h"
#include "TestHome.h"
#include "app/KSNotificationCenter.h"
#include "browse/category/VZImgListCollectionCell.h"
#include "data/VZCommon.h"
#include "data/VZDataBase.h"
#include "data/VZDefaults.h"
#include "library/VZCollectMainVC.h"
#include "library/favourites/VZCollectClindVC.h"
#include "library/favourites/VZCollectPageVC.h"
#include "shell/VZAppRouter.h"
#include "store/KSFolders.h"
#include "store/KSUserDefaults.h"
#include "ui/KSCollectionView.h"
#include "ui/KSDevice.h"
#include "ui/KSNavigationController.h"
#include "ui/KSStatusOverlay.h"
#include "ui/KSWindow.h"

#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <atomic>

// A favourite's site gains a chapter between two checks: the first check marks nothing, the
// second marks the title with the one new chapter, through the real engine and the tab's button.
class tst_favourites_new_chapters : public QObject {
    Q_OBJECT
    // The application's routes: the check asks the engine for the chapter counts.
    VZRouter m_router { VZAppRoutes() };
    TestHome m_home;
    fixture::Server m_server;
    // The route handler reads this on every request, so raising it changes the next page served
    // without registering the route again.
    std::atomic<int> m_chapters { 3 };

    QString bookUrl() const { return m_server.url(QStringLiteral("/book/grow/")); }

    // Only requests for the book page are counted, so each check's single fetch shows up as
    // exactly one more.
    int bookRequests() const
    {
        int n = 0;
        for (const fixture::Request& r : m_server.requests())
            n += r.path == "/book/grow/" ? 1 : 0;
        return n;
    }

    // Reads the favourite back from the database by its detail URL, so the assertions see what the
    // check stored and not the test's own model.
    VZListModelPtr stored() const
    {
        VZListModel key;
        key.vzcomic_Detail_Url = bookUrl();
        return VZDataBase::VZ_Class_GetComicSQOneModel(key);
    }

    // Presses the refresh button and waits for both pages to end their checks (the first to end
    // enables the button again, so the button alone does not tell).
    bool check(VZCollectMainVC* main)
    {
        QObject observer;
        // Counts the NotiRefreshBtnEnableYes posts made during this one call only.
        int ended = 0;
        KSNotificationCenter::defaultCenter().addObserver(
            &observer, NotiRefreshBtnEnableYes, [&ended](const KSNotification&) { ++ended; });
        main->refreshBtn->click();
        // If the button is still enabled right after the click, no check started and the wait
        // below could only time out.
        if (main->refreshBtn->isEnabled())
            return false;
        // The button comes back once, when both pages have finished.
        return QTest::qWaitFor(
            [&ended] { return ended == 1 && VZCollectPageVC::checksRunning() == 0; }, 15000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.isListening());
        // With m_chapters at 3, the page lists entries 1 to 3, each linking to /read/<n>.html; at
        // 4 it gains a fourth entry.
        m_server.addRoute("/book/grow/", [this](const fixture::Request&) {
            QByteArray body = "<html><body><ul class='chapters'>";
            for (int i = 1; i <= m_chapters; ++i)
                body += QStringLiteral("<li><a href='/read/%1.html'>第%1话</a></li>").arg(i).toUtf8();
            body += "</ul></body></html>";
            return fixture::Response { 200, "text/html; charset=utf-8", body, {}, 0 };
        });
        // The parser's list path selects each li under the chapters list, and the chapter name and
        // URL are taken from its anchor and href.
        const QJsonObject source { { "vzconfigId", 9401 }, { "vzconfigName", "更新源" },
            { "vzconfigType", 0 },
            { "vzdetailChapter_Colum",
                QJsonObject { { "vzresponHtml_Yes", true },
                    { "vzparser",
                        QJsonObject { { "vzlist_Str", "//ul[@class='chapters']/li" },
                            { "vzchapter_Name", "a" }, { "vzchapter_Url", "a/@href" } } } } } };
        QVERIFY(!fixture::writeSourceFile(KSFolders::documentsPath() + "/UserImportJson", "grow.json", source)
                     .isEmpty());
        KSUserDefaults::standard().setInteger(VZDefault_GetVzConfigArr, 0);
        // The stored title names class 9401, so the check can parse the page only once this source
        // loads.
        QVERIFY(VZCommon::VZ_Class_GetOneServer(9401));
        KSUserDefaults::standard().setBool(VZ_Commonts_Alert, true);
        KSUserDefaults::standard().setInteger(VZDefault_Sort_Collect_Refresh, 0);
        KSDevice::setKind(KSDevice::Kind::Phone);
    }

    void gainedChapterIsMarked()
    {
        // The stored count of 3 equals the page's initial chapters, so the first check must find
        // nothing new.
        auto title = std::make_shared<VZListModel>();
        title->vzcomic_Name = QStringLiteral("生长");
        title->vzcomic_Detail_Url = bookUrl();
        title->vzclassId = 9401;
        title->vzconfigName = QStringLiteral("更新源");
        title->collect = 1;
        title->vzchapter_Count = 3;
        QVERIFY(VZDataBase::VZ_Class_UpdateComicDbModel(*title));

        auto* main = new VZCollectMainVC;
        KSWindow window;
        window.setRootViewController(new KSNavigationController(main));
        window.makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        VZCollectClindVC* comics = main->clindVC;
        // Lays the grid out again before each lookup, so the cell reflects the data the last check
        // stored.
        auto cell = [comics] {
            comics->collectionView->layoutIfNeeded();
            return qobject_cast<VZImgListCollectionCell*>(comics->collectionView->cellForItem({ 0, 0 }));
        };

        // Nothing new yet.
        QVERIFY(check(main));
        QCOMPARE(bookRequests(), 1);
        QCOMPARE(stored()->vzchapterUpdateCount, 0);
        QCOMPARE(stored()->vzchapter_Count, 3);
        QVERIFY(cell());
        QVERIFY(!cell()->updateLab->isVisible());

        // The site adds a chapter.
        m_chapters = 4;
        QVERIFY(check(main));
        QCOMPARE(bookRequests(), 2);
        QCOMPARE(stored()->vzchapterUpdateCount, 1);
        QCOMPARE(stored()->vzchapter_Count, 4);
        QVERIFY(cell());
        QVERIFY(cell()->updateLab->isVisible());
        QCOMPARE(cell()->updateLab->text(), QStringLiteral(" 已更新1章 "));
        // Clears the overlay the checks left, so it is not carried into later state.
        KSStatusOverlay::dismiss();
    }
};

QTEST_MAIN(tst_favourites_new_chapters)
#include "tst_favourites_new_chapters.moc"
