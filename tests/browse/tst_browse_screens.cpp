/*
 * Drives the browse screens end to end against a local fixture server. Sources are installed, or
 * imported from a file, before screens are shown in a test window. The tests then tap, drag and
 * wait on what those screens load. init puts every test on a phone with an empty library, so
 * sources, the database file, cached images and the shared Referer header do not carry over from
 * one test to the next. Screens open through the application's routes in m_router, so each push
 * lands on the navigation stack that top<T>() reads. Several tests also save screenshots of the
 * window under a named tag.
 */
#include "BrowseSites.h"
#include "SourceFixtures.h"
#include "TestHome.h"
#include "TestScreens.h"
#include "browse/VZClassListVC.h"
#include "browse/category/VZChooseListVC.h"
#include "browse/category/VZClassListCollectionCell.h"
#include "browse/category/VZDetailHeaderView.h"
#include "browse/category/VZImgListCollectionCell.h"
#include "browse/detail/VZChapterListCache.h"
#include "browse/detail/VZDetailChapterListViewC.h"
#include "browse/detail/VZDetailIntroViewC.h"
#include "browse/detail/VZHeaderView.h"
#include "browse/detail/VZNewDetailViewC.h"
#include "browse/replace/VZReplaceSourceVC.h"
#include "browse/search/VZChooseSearchVC.h"
#include "browse/search/VZSearchScope.h"
#include "browse/search/VZSearchVC.h"
#include "data/VZDataBase.h"
#include "data/VZDefaults.h"
#include "engine/VZNetWork.h"
#include "net/KSImageLoader.h"
#include "net/KSImageView.h"
#include "screenbase/VZRouter.h"
#include "screenbase/VZSearchPageVC.h"
#include "shell/VZAppRouter.h"
#include "shell/VZOpenFileImport.h"
#include "store/KSFolders.h"
#include "store/KSUserDefaults.h"
#include "ui/KSCollectionView.h"
#include "ui/KSDevice.h"
#include "ui/KSEmptyStateView.h"
#include "ui/KSLoadMoreFooter.h"
#include "ui/KSNavigationController.h"
#include "ui/KSPagedContainer.h"
#include "ui/KSRefreshHeader.h"
#include "ui/KSTableView.h"
#include "ui/KSWindow.h"

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The file import's questions are answered by the test.
class SilentImportUI : public VZOpenFileImportUI {
public:
    // Replacing an existing source is accepted at once, so an import never waits on a question.
    void askReplace(const QString&, std::function<void(bool)> answer) override { answer(true); }
    // Success, error and refusal texts are only recorded and never shown, so no dialog can block
    // the test.
    void showSuccess(const QString& text, double) override { messages << text; }
    void showError(const QString& text, double) override { messages << text; }
    void showRefusal(const QString& title, const QString& reason) override { messages << title + reason; }
    QStringList messages;
};

// Returns the top screen of the navigation stack cast to T. The result is null when the top is a
// screen of another type, so one check proves both that something was pushed and what it was.
template <class T> T* top(const ShownScreen& s)
{
    return qobject_cast<T*>(s.nav->topViewController());
}

// Counts the visible cells that are title cells whose cover has reached Loaded. Other cell types
// and covers still loading add nothing. The result is true once at least atLeast covers are in,
// for example 9 in newUserPath, so it can be polled with QTRY_VERIFY.
bool coversLoaded(KSCollectionView* grid, int atLeast)
{
    int loaded = 0;
    for (KSCollectionViewCell* cell : grid->visibleCells()) {
        auto* title = qobject_cast<VZImgListCollectionCell*>(cell);
        // The bool adds 0 or 1; a failed cast short-circuits before coverImg is touched.
        loaded += title && title->coverImg->state() == KSImageView::State::Loaded;
    }
    return loaded >= atLeast;
}

} // namespace

class tst_browse_screens : public QObject {
    Q_OBJECT
    // The application's routes: a tap opens the screen the running application opens.
    VZRouter m_router { VZAppRoutes() };
    TestHome m_home;
    // The local server that installed sources point at; initTestCase adds its routes once for the
    // whole run.
    fixture::Server m_server;

    // Removes the database file, uninstalls every source and empties the image loader's memory
    // cache. It also drops the shared Referer header, so a Referer set during one test is not sent
    // with another test's image requests.
    void resetLibrary()
    {
        QFile::remove(VZDataBase::VZ_Class_DocumentDirPath());
        browsesite::uninstallAll();
        KSImageLoader::shared().clearMemory();
        KSImageLoader::shared().removeSharedHeader("Referer");
    }

    // The shelf site's comic source, opened from elsewhere as "open with" hands it over.
    bool openShelfSourceFile()
    {
        // The temporary directory and its file are removed when this function returns, so the
        // import has to finish within openURL.
        QTemporaryDir outside;
        // The file holds the comic source's JSON, bound to m_server's address.
        const QString file = fixture::writeSourceFile(
            outside.path(), QStringLiteral("shelf.json"), browsesite::sourceJson(m_server, "comic"));
        SilentImportUI ui;
        // Returns true only when the outcome is Imported; a refused or failed import returns
        // false, and callers wrap the call in QVERIFY.
        return VZOpenFileImport::openURL(QUrl::fromLocalFile(file), ui)
            == VZOpenFileImport::Outcome::Imported;
    }

    // Builds a category tab bound to one source by its config id rather than the saved choice.
    // VZ_Class_GetOneServer must find the source installed, so each caller installs it with
    // browsesite::install first. The caller shows the returned screen.
    VZClassListVC* categoriesOf(const QString& source)
    {
        auto* page = new VZClassListVC;
        page->isYuanJoin = true;
        page->setVzSconfig(VZCommon::VZ_Class_GetOneServer(browsesite::source(m_server, source)->vzconfigId));
        return page;
    }

private slots:
    void initTestCase()
    {
        // If the fixture server did not start, the whole run stops here.
        QVERIFY(m_server.isListening());
        browsesite::addRoutes(m_server);
    }
    void init()
    {
        // Every test starts as a phone; data-driven tests switch the device kind after this.
        KSDevice::setKind(KSDevice::Kind::Phone);
        resetLibrary();
    }

    // The tab was opened before anything was installed: once a source is imported and the tab
    // comes back on screen, its button names that source and its titles load.
    void tabTakesTheFirstImportedSource()
    {
        // The tab is created while nothing is installed, so its source button starts empty and its
        // first refresh must end on its own.
        auto* tab = new VZClassListVC;
        ShownScreen s = showInWindow(tab);
        QVERIFY(tab->navLeftBtn->text().isEmpty());
        QTRY_VERIFY(!tab->refreshHeader()->isRefreshing());

        QVERIFY(openShelfSourceFile());
        // Pushing and then popping another screen brings the tab back on screen, which is when it
        // picks up the newly imported source.
        s.nav->pushViewController(new KSViewController, false);
        s.nav->popViewController(false);
        // The installed sources are read off the GUI thread first.
        QTRY_COMPARE(tab->navLeftBtn->text(), QStringLiteral("书架漫画"));
        // 12 titles is the comic fixture's first category page, the same count newUserPath and
        // tst_category_paging's "paged with @" row expect.
        QTRY_COMPARE_WITH_TIMEOUT(tab->vzcomic_Arr().size(), 12, 10000);
    }

    // A source of thousands of categories: the tab lays out only the names on screen, whichever
    // part of the bar the grid shows, and a name far down is still there to tap.
    void barOfThousandsOfCategoriesLaysOutOnlyWhatIsShown()
    {
        // Builds a source with 5000 categories by copying the first category of the comic source's
        // class column. Each copy gets a distinct name, c0 to c4999.
        QJsonObject json = browsesite::sourceJson(m_server, "comic");
        QJsonObject column = json.value("vzclass_Column").toObject();
        const QJsonObject first = column.value("vzurl_Arr").toArray().first().toObject();
        QJsonArray categories;
        for (int i = 0; i < 5000; ++i) {
            QJsonObject category = first;
            category["vzname_Str"] = QStringLiteral("c%1").arg(i);
            categories.append(category);
        }
        column["vzurl_Arr"] = categories;
        json["vzclass_Column"] = column;
        // The file goes into DownJson under documents. The VZDefault_GetVzConfigArr setting is
        // reset to 0, as chooserDrawsLongNamesAndTheAddMark also does before its tab is built.
        fixture::writeSourceFile(KSFolders::documentsPath() + "/DownJson", "many.json", json);
        KSUserDefaults::standard().setInteger(VZDefault_GetVzConfigArr, 0);

        auto* tab = new VZClassListVC;
        ShownScreen s = showInWindow(tab);
        // The bar of the source, once the installed sources are read.
        QTRY_VERIFY(tab->headview() && tab->headview()->collectionVIew->numberOfItems(0) == 5000);
        KSCollectionView* bar = tab->headview()->collectionVIew;
        // A screen holds about twenty rows of seven.
        QTRY_VERIFY(!bar->visibleCells().isEmpty());
        // Fewer than 300 cells out of 5000 shows that only the visible part of the bar is laid
        // out. On failure the message prints the actual count.
        QVERIFY2(bar->visibleCells().size() < 300, QByteArray::number(bar->visibleCells().size()));
        QVERIFY(bar->cellForItem({ 0, 0 }));

        // Far down the bar: other names, as few.
        const QRectF far = bar->frameForItem({ 0, 3500 });
        // The offset is set on the tab's collection view, not on the bar. It puts the tab 100
        // points above the frame of item 3500, after which that item has to get a cell.
        tab->collectionView->setContentOffset(QPointF(0, far.top() - 100));
        QTRY_VERIFY(bar->cellForItem({ 0, 3500 }));
        // Item 0 is now off screen, so its cell must have been dropped.
        QVERIFY(!bar->cellForItem({ 0, 0 }));
        QVERIFY2(bar->visibleCells().size() < 300, QByteArray::number(bar->visibleCells().size()));
        // A tap on an item far down still selects it: selectIndex becomes 3500.
        tab->headview()->tapItem(3500);
        QCOMPARE(tab->headview()->selectIndex, 3500);
    }

    // The chooser draws a long source name whole, never cut on either side, and
    // its add cell shows a plus (no installed font has the sign "➕").
    void chooserDrawsLongNamesAndTheAddMark_data()
    {
        // The device kind is stored as an int and cast back to KSDevice::Kind in the test.
        QTest::addColumn<int>("device");
        QTest::newRow("phone") << int(KSDevice::Kind::Phone);
        QTest::newRow("tablet") << int(KSDevice::Kind::Tablet);
    }
    void chooserDrawsLongNamesAndTheAddMark()
    {
        QFETCH(int, device);
        KSDevice::setKind(KSDevice::Kind(device));
        QJsonObject json = browsesite::sourceJson(m_server, "comic");
        // Sets a long vzconfigName, which the chooser then has to fit into its name cell.
        json.insert("vzconfigName", QStringLiteral("河岸漫画·手机"));
        fixture::writeSourceFile(
            KSFolders::documentsPath() + QLatin1Char('/') + VZUserImportJsonFolder, "long.json", json);
        KSUserDefaults::standard().setInteger(VZDefault_GetVzConfigArr, 0);
        VZCommon::getDownJsonArr();

        auto* tab = new VZClassListVC;
        ShownScreen s = showInWindow(tab);
        // The left button pushes the chooser; if anything else is on top, top<VZChooseListVC>
        // returns null.
        tab->navLeftBtnClick();
        auto* chooser = top<VZChooseListVC>(s);
        QVERIFY(chooser);
        // Item 1 is the add cell, so once it has a cell, both cells of the section exist.
        QTRY_VERIFY(chooser->collectionView->cellForItem({ 0, 1 }));
        grabScreen(s.window.get(), QStringLiteral("source-chooser-%1").arg(QTest::currentDataTag()));

        auto* named
            = qobject_cast<VZClassListCollectionCell*>(chooser->collectionView->cellForItem({ 0, 0 }));
        QVERIFY(named);
        QCOMPARE(named->nameLab->text(), QStringLiteral("河岸漫画·手机"));
        // Crops the cell's grab to the name label's rectangle, mapped into the cell's coordinates.
        const QImage label = named->grab().toImage().copy(
            QRect(named->nameLab->mapTo(named, QPoint(0, 0)), named->nameLab->size()));
        // left starts past the last column and right at -1, so right > left holds only if some ink
        // pixel was found.
        int left = label.width(), right = -1;
        // A pixel counts as ink when it is not fully transparent and its gray value is below 160,
        // so pale pixels are left out.
        for (int x = 0; x < label.width(); ++x)
            for (int y = 0; y < label.height(); ++y)
                if (qAlpha(label.pixel(x, y)) > 0 && qGray(label.pixel(x, y)) < 160) {
                    left = qMin(left, x);
                    right = qMax(right, x);
                }
        QVERIFY2(right > left, "the name is drawn");
        // Ink in column 0 or in the last column means the glyphs reach the label's edge, which is
        // taken to mean the name was cut.
        QVERIFY2(left > 0 && right < label.width() - 1, "the name is not cut at either side");
        // The whole name, on two lines when one does not hold it: its end tells two sources apart.
        const VZClassListCollectionCell::Fitted fitted = VZClassListCollectionCell::fitText(
            named->nameLab->text(), named->nameLab->font(), named->nameLab->contentsRect().size());
        // fitText, given the label's font and content size, must return the full name and not a
        // shortened one.
        QCOMPARE(fitted.text, QStringLiteral("河岸漫画·手机"));

        auto* add = qobject_cast<VZClassListCollectionCell*>(chooser->collectionView->cellForItem({ 0, 1 }));
        QVERIFY(add);
        const QImage mark = add->grab().toImage();
        // The centre pixel of the add cell must be within 40 of 0x42, 0x9D and 0xD2 in each
        // channel. The failure message prints the colour that was found.
        const QColor centre = mark.pixelColor(mark.width() / 2, mark.height() / 2);
        QVERIFY2(qAbs(centre.red() - 0x42) < 40 && qAbs(centre.green() - 0x9D) < 40
                && qAbs(centre.blue() - 0xD2) < 40,
            qPrintable(centre.name()));
    }

    // A new user opens a source file from elsewhere, picks it in the chooser and browses it.
    void newUserPath()
    {
        // The import runs before any tab exists, as it would for a user on first launch.
        QVERIFY(openShelfSourceFile());

        // As the tab shell makes it: the saved choice is not installed, so the imported source
        // becomes the tab's.
        auto* tab = new VZClassListVC;
        ShownScreen s = showInWindow(tab);
        QTRY_COMPARE(tab->navLeftBtn->text(), QStringLiteral("书架漫画"));
        // VZDefault_ComicListShow holds the tab's chosen source id. 9311 is also the id detailPage
        // uses to look up the comic source.
        QCOMPARE(KSUserDefaults::standard().integerForKey(VZDefault_ComicListShow), qint64(9311));
        QTRY_COMPARE_WITH_TIMEOUT(tab->vzcomic_Arr().size(), 12, 10000);

        tab->navLeftBtnClick();
        auto* chooser = top<VZChooseListVC>(s);
        QVERIFY(chooser);
        // Section 0 holds two items and section 1 holds none.
        QCOMPARE(chooser->itemCount(0), 2); // the source and the add cell
        QCOMPARE(chooser->sourceAt(0, 0)->vzconfigName, QStringLiteral("书架漫画"));
        QCOMPARE(chooser->itemCount(1), 0);
        // Tapping the source that is already chosen pops back to the tab and keeps both the button
        // text and the stored id.
        chooser->tapItem(0, 0);
        QCOMPARE(s.nav->topViewController(), tab);
        QCOMPARE(tab->navLeftBtn->text(), QStringLiteral("书架漫画"));
        QCOMPARE(KSUserDefaults::standard().integerForKey(VZDefault_ComicListShow), qint64(9311));

        QTRY_COMPARE_WITH_TIMEOUT(tab->vzcomic_Arr().size(), 12, 10000);
        // The comic source's bar has two categories.
        QCOMPARE(tab->headview()->collectionVIew->numberOfItems(0), 2);
        // Covers arrive, the Referer-guarded one too (the source names the site as its Referer).
        QTRY_VERIFY_WITH_TIMEOUT(coversLoaded(tab->collectionView, 9), 10000);
        auto* guarded = qobject_cast<VZImgListCollectionCell*>(tab->collectionView->cellForItem({ 0, 2 }));
        QVERIFY(guarded);
        QTRY_COMPARE_WITH_TIMEOUT(guarded->coverImg->state(), KSImageView::State::Loaded, 10000);

        // Pull up past the end: the next page.
        KSCollectionView* grid = tab->collectionView;
        // The drag starts at the bottom and makes 10 moves of 12 points, 120 in all, past the end.
        // That loads the next page: 12 + 9 = 21 titles.
        grid->setContentOffset(grid->maximumContentOffset());
        grid->beginTestDrag();
        for (int i = 0; i < 10; ++i)
            grid->moveTestDrag(QPointF(0, -12));
        grid->endTestDrag();
        QTRY_COMPARE_WITH_TIMEOUT(tab->vzcomic_Arr().size(), 21, 10000);

        // Another category from the bar: the one without "@" is a single page.
        tab->headview()->tapItem(1);
        QTRY_COMPARE_WITH_TIMEOUT(tab->vzcomic_Arr().size(), 5, 10000);
        QCOMPARE(tab->loadMoreFooter()->state(), KSPullState::NoMoreData);

        // A tap opens the title's page.
        tab->didSelectItem(0);
        auto* detail = top<VZNewDetailViewC>(s);
        QVERIFY(detail);
        QVERIFY(detail->hidesBottomBarWhenPushed());
        QTRY_COMPARE_WITH_TIMEOUT(detail->chapterVc()->vzchapter_Arr.size(), 12, 10000);
        QCOMPARE(detail->vzlist_Model()->vzcomic_Name, QStringLiteral("长安十二时辰"));
    }

    void postCategoryFillsItself()
    {
        browsesite::install(m_server, { "post" });
        ShownScreen s = showInWindow(categoriesOf("post"));
        auto* tab = top<VZClassListVC>(s);
        // The POST category keeps asking until it holds 24 titles. The footer stays Idle because
        // the last page was not empty.
        QTRY_COMPARE_WITH_TIMEOUT(tab->vzcomic_Arr().size(), 24, 10000);
        QCOMPARE(tab->loadMoreFooter()->state(), KSPullState::Idle);
    }

    // The detail page of a title read before: the chapter last read marked, favourite on and off.
    void detailPage()
    {
        browsesite::install(m_server, { "comic" });
        // Looks up the comic source's config by id 9311; it is passed to open below.
        const VZConfigPtr config = VZCommon::VZ_Class_GetOneServer(9311);
        auto title = std::make_shared<VZListModel>();
        title->vzcomic_Name = QStringLiteral("星海旅人");
        title->vzcomic_Detail_Url = m_server.url("/shelf/book/1.html");
        title->vzcomic_Img = m_server.url("/shelf/cover/1.webp");
        title->vzclassId = 9311;
        title->vzchapterSelectName = QStringLiteral("第3话");
        // The history record, with its last-read chapter name, is stored before the page opens so
        // the page can find it.
        VZDataBase::VZ_Class_UpdateComicDbModel(*title);

        auto* root = categoriesOf("comic");
        ShownScreen s = showInWindow(root);
        // open pushes the detail page onto s.nav and returns it.
        auto* page = VZNewDetailViewC::open(s.nav, title, config);
        QVERIFY(page);
        QTRY_COMPARE_WITH_TIMEOUT(page->chapterVc()->vzchapter_Arr.size(), 12, 10000);
        QCOMPARE(page->readBtn->text(), QStringLiteral("继续阅读"));
        QCOMPARE(page->collectBtn->text(), QStringLiteral("收藏"));
        QCOMPARE(page->headerView->vzcomic_AuthorLab->text(), QStringLiteral("画师1"));
        QCOMPARE(page->headerView->updateTimeLab->text(), QStringLiteral("2026-12-02"));
        QCOMPARE(page->introVc()->recommendArr().size(), 3);
        QVERIFY(page->introVc()->introLab()->text().startsWith(QStringLiteral("《星海旅人》")));
        // Row 2 is the last-read chapter, the third in fetched order.
        QCOMPARE(page->chapterVc()->tableView()->indexPathForSelectedRow().row(), 2);
        // sortComic reverses the shown list, so chapter 12 comes first, while vzchapterNoSort_Arr
        // keeps the fetched order.
        page->chapterVc()->sortComic();
        QCOMPARE(page->chapterVc()->vzchapter_Arr.first()->vzchapter_Name, QStringLiteral("第12话"));
        QCOMPARE(page->chapterVc()->countText(), QStringLiteral("共12章"));
        QCOMPARE(page->chapterVc()->vzchapterNoSort_Arr.first()->vzchapter_Name, QStringLiteral("第1话"));

        // The reader gets the list as shown, at the chapter last read.
        VZRoutes::ReaderRequest handed;
        {
            // The override replaces the reader route only until the end of this block. It captures
            // the request and returns no screen.
            VZRouter::Override reader(&VZRoutes::comicReader, [&](const VZRoutes::ReaderRequest& request) {
                handed = request;
                return nullptr;
            });
            page->readClick();
        }
        QCOMPARE(handed.chapters.first()->vzchapter_Name, QStringLiteral("第12话"));
        // In the reversed list of 12, the chapter that was at row 2 sits at index 12 - 1 - 2 = 9.
        QCOMPARE(handed.index, qint64(9));

        // Collecting sets the record's collect flag to 1. It also writes chapter.txt under
        // Download/9311/<title>, holding the chapters in fetched order rather than the shown
        // order.
        page->collectClick();
        QCOMPARE(page->collectBtn->text(), QStringLiteral("取消收藏"));
        QCOMPARE(VZDataBase::VZ_Class_SelectComicDbCollectModel(*title), qint64(1));
        QFile cache(KSFolders::documentsPath() + QStringLiteral("/Download/9311/星海旅人/chapter.txt"));
        QVERIFY(cache.open(QIODevice::ReadOnly));
        const auto cached = VZChapterListCache::decode(cache.readAll());
        QCOMPARE(cached.size(), 12);
        QCOMPARE(cached.first()->vzchapter_Name, QStringLiteral("第1话")); // fetched order
        // A second tap sets collect back to 0, but the history record stays in the database.
        page->collectClick();
        QCOMPARE(page->collectBtn->text(), QStringLiteral("收藏"));
        QCOMPARE(VZDataBase::VZ_Class_SelectComicDbCollectModel(*title), qint64(0));
        QVERIFY(!VZDataBase::VZ_Class_SelectComicDbModel(*title).isNull()); // still in the history

        // A recommended title opens a page of its own.
        page->introVc()->didSelectItem(0);
        auto* next = top<VZNewDetailViewC>(s);
        QVERIFY(next && next != page);
        QCOMPARE(next->vzlist_Model()->vzcomic_Name, QStringLiteral("风之谷"));
    }

    // A favourite whose source stopped answering lists its chapters from the cache.
    void favouriteFallsBackOnItsCache()
    {
        // The title points at a page the existing comment says no longer answers. A collected
        // record and a one-chapter cache are stored before the page opens.
        auto title = std::make_shared<VZListModel>();
        title->vzcomic_Name = QStringLiteral("旧书");
        title->vzcomic_Detail_Url = m_server.url("/shelf/gone.html");
        title->vzclassId = 9311;
        title->collect = 1;
        VZDataBase::VZ_Class_UpdateComicDbModel(*title);
        auto chapter = std::make_shared<VZChapterModel>();
        chapter->vzchapter_Name = QStringLiteral("第1话");
        chapter->vzchapter_Url = QStringLiteral("u1");
        VZChapterListCache::write(*title, { chapter });

        // VZChooseSearchVC is only the root screen of the stack here; no source is installed.
        ShownScreen s = showInWindow(new VZChooseSearchVC);
        auto* page = VZNewDetailViewC::open(s.nav, title, browsesite::source(m_server, "comic"));
        // Once loading ends, the chapter list is the one cached chapter and the button shows the
        // collected state.
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), 10000);
        QCOMPARE(page->chapterVc()->vzchapter_Arr.size(), 1);
        QCOMPARE(page->collectBtn->text(), QStringLiteral("取消收藏"));
    }

    // Search every installed source at once, then narrow the scope with the chooser.
    void searchAcrossSources()
    {
        browsesite::install(m_server, { "comic", "video", "novel" });
        auto* tab = categoriesOf("comic");
        ShownScreen s = showInWindow(tab);
        // The right button pushes the search entry with the all-sources scope.
        tab->navRightBtnClick();
        auto* entry = top<VZSearchPageVC>(s);
        QVERIFY(entry);
        // The cancel button's text names the current scope; it changes after the chooser picks
        // another scope.
        QCOMPARE(entry->cancelTitle(), QStringLiteral("搜全部"));
        // With no remote words set, the entry's hot searches are the built-in list.
        QCOMPARE(entry->hotSearches(), VZBaseViewController::builtInHotWords());
        entry->search(QStringLiteral("海"));
        auto* results = top<VZSearchVC>(s);
        QVERIFY(results);
        // Progress reaches 100.00% once every source has answered; the three sources give 9
        // results together.
        QTRY_COMPARE_WITH_TIMEOUT(results->progressNumLab->text(), QStringLiteral("总进度：100.00%"), 10000);
        QCOMPARE(results->loadStateLab->text(), QStringLiteral("共9个结果"));
        QCOMPARE(results->vzsearch_Arr.size(), 9);
        // The keyword just searched becomes the first entry in the search history.
        QCOMPARE(VZSearchPageVC::searchHistories().first(), QStringLiteral("海"));

        // Pops the results; cancelling on the entry then opens the scope chooser.
        s.nav->popViewController(false);
        entry->clickCancel();
        auto* chooser = top<VZChooseSearchVC>(s);
        QVERIFY(chooser);
        // The current scope is marked at item 0 of section 0; section 3 holds a single entry.
        QVERIFY(chooser->isMarked(0, 0));
        QCOMPARE(chooser->section(3).size(), 1);
        // Picking it pops back to the entry and stores search type 3 on the tab's chooseConfig.
        // The next search then asks only that scope: 2 results, all with class id 9314.
        chooser->tapItem(0, 3);
        QCOMPARE(s.nav->topViewController(), entry);
        QCOMPARE(entry->cancelTitle(), QStringLiteral("搜小说源"));
        // The short wait lets pending layout run before the screenshot.
        QTest::qWait(50);
        grabScreen(s.window.get(), QStringLiteral("browse-search-entry-phone"));
        QCOMPARE(tab->chooseConfig->vzsearchType, qint64(3));
        entry->search(QStringLiteral("海"));
        auto* narrowed = top<VZSearchVC>(s);
        QTRY_COMPARE_WITH_TIMEOUT(narrowed->progressNumLab->text(), QStringLiteral("总进度：100.00%"), 10000);
        QCOMPARE(narrowed->vzsearch_Arr.size(), 2);
        for (const auto& t : narrowed->vzsearch_Arr)
            QCOMPARE(t->vzclassId, qint64(9314));
    }

    // Every search ends: sources that cannot search count as answered, and a search with
    // nobody to ask ends at once with its empty state.
    void searchEnds_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("scope"); // a scope kind ("0".."3") or a source file name
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("empty"); // the empty state's text, or none
        // Scope 1 with one source that has no search address: that source counts as answered, the
        // search still finds titles and shows no empty text.
        QTest::newRow("a comic source without search address") << QStringList { "comic", "post" } << "1"
                                                               << "海" << true << QString();
        // Scope 2 with no source of that kind installed ends at once with the no-searchable-source
        // text.
        QTest::newRow("no video source") << QStringList { "comic", "novel" } << "2"
                                         << "海" << false << "当前范围内没有可搜索的源";
        QTest::newRow("no source at all") << QStringList {} << "0"
                                          << "海" << false << "当前范围内没有可搜索的源";
        // A scope given by file name: the only source cannot search, so it shows its own text.
        QTest::newRow("the one source cannot search") << QStringList { "comic", "post" } << "post"
                                                      << "海" << false << "该源不支持搜索";
        // A keyword that matches nothing ends with the no-result text.
        QTest::newRow("nothing found") << QStringList { "comic" } << "0"
                                       << "无此书" << false << "没有找到相关结果";
    }
    void searchEnds()
    {
        QFETCH(QStringList, installed);
        QFETCH(QString, scope);
        QFETCH(QString, keyword);
        QFETCH(bool, found);
        QFETCH(QString, empty);
        browsesite::install(m_server, installed);
        VZConfigPtr chosen;
        // A one-character scope is an index into scopeRecords; anything longer is a source file
        // name resolved to its installed config.
        if (scope.size() == 1) {
            chosen = VZSearchScope::scopeRecords().at(scope.toInt());
        } else {
            chosen = VZCommon::VZ_Class_GetOneServer(browsesite::source(m_server, scope)->vzconfigId);
            QVERIFY(chosen);
        }
        ShownScreen s = showInWindow(new VZChooseSearchVC);
        // The results screen is built through the application's searchResults route rather than
        // from the chooser.
        auto* results = qobject_cast<VZSearchVC*>(m_router.routes().searchResults(keyword, chosen));
        s.nav->pushViewController(results, false);
        // Both the refresh and the progress must end, even when there is nobody to ask.
        QTRY_VERIFY_WITH_TIMEOUT(!results->refreshHeader()->isRefreshing(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(results->progressNumLab->text(), QStringLiteral("总进度：100.00%"), 10000);
        QCOMPARE(results->vzsearch_Arr.isEmpty(), !found);
        QCOMPARE(
            results->loadStateLab->text(), QStringLiteral("共%1个结果").arg(results->vzsearch_Arr.size()));
        // The empty view is visible only when the row gives a text; a null QString means none.
        QCOMPARE(results->emptyView()->isVisible(), !empty.isNull());
        if (!empty.isNull()) {
            QCOMPARE(results->emptyView()->titleLabel()->text(), empty);
            // Drawn where the list would be: the text's place is not blank.
            QLabel* text = results->emptyView()->titleLabel();
            const QImage shot = grabScreen(s.window.get(), QStringLiteral("search-ended-empty"));
            const QRect place(text->mapTo(s.window.get(), QPoint(0, 0)), text->size());
            // The empty text must sit below the progress label.
            QVERIFY(place.top() > results->progressNumLab->mapTo(s.window.get(), QPoint(0, 0)).y());
            // Counts pixels with gray below 200 inside the label's rectangle; more than 20 shows
            // the text was drawn there.
            int inked = 0;
            for (int y = place.top(); y <= place.bottom(); ++y)
                for (int x = place.left(); x <= place.right(); ++x)
                    inked += qGray(shot.pixel(x, y)) < 200;
            QVERIFY(inked > 20);
        }
        // The footer can be absent. When present, it is Idle after a find and NoMoreData
        // otherwise.
        if (results->loadMoreFooter())
            QCOMPARE(results->loadMoreFooter()->state(), found ? KSPullState::Idle : KSPullState::NoMoreData);
    }

    // A search page below a later one takes the answers back when it shows again: search,
    // a result's page, its change of source, back twice, pull down.
    void searchPageTakesAnswersBack()
    {
        browsesite::install(m_server, { "comic", "novel" });
        ShownScreen s = showInWindow(categoriesOf("comic"));
        auto* results = qobject_cast<VZSearchVC*>(
            m_router.routes().searchResults(QStringLiteral("海"), VZSearchScope::allScope()));
        s.nav->pushViewController(results, false);
        QTRY_COMPARE_WITH_TIMEOUT(results->progressNumLab->text(), QStringLiteral("总进度：100.00%"), 10000);
        // Keeps the first count so it can be compared after the refresh.
        const qsizetype found = results->vzsearch_Arr.size();
        QVERIFY(found > 0);

        results->didSelectRow(0);
        auto* detail = top<VZNewDetailViewC>(s);
        QVERIFY(detail);
        // The replace screen runs its own search. The test waits for it to end, then pops twice
        // back to the results.
        detail->replaceSource();
        auto* replace = top<VZReplaceSourceVC>(s);
        QVERIFY(replace);
        QTRY_VERIFY_WITH_TIMEOUT(!replace->refreshHeader()->isRefreshing(), 10000);
        s.nav->popViewController(false);
        s.nav->popViewController(false);
        QCOMPARE(s.nav->topViewController(), results);

        // A pull-down reruns the search. searchFinishedCount reaching 2 means both installed
        // sources answered, and the page must then show the same count and full progress as
        // before.
        results->refreshHeader()->beginRefreshing();
        QTRY_COMPARE_WITH_TIMEOUT(results->progress().searchFinishedCount, qint64(2), 10000);
        QTRY_VERIFY(!results->refreshHeader()->isRefreshing());
        QCOMPARE(results->vzsearch_Arr.size(), found);
        QCOMPARE(results->progressNumLab->text(), QStringLiteral("总进度：100.00%"));
    }

    void hotWordsFromRemoteConfiguration()
    {
        VZNetWork* engine = VZNetWork::VZ_Class_DefaultNetWork();
        // With searchArr empty, hotWords gives 18 built-in words.
        QCOMPARE(VZBaseViewController::hotWords().size(), 18);
        QCOMPARE(VZBaseViewController::hotWords().first(), QStringLiteral("进击的"));
        QCOMPARE(VZBaseViewController::hotWords().last(), QStringLiteral("惊奇手札"));
        // Once the network engine's searchArr is set, that list replaces the built-in words.
        engine->searchArr = QStringList { QStringLiteral("星海") };
        QCOMPARE(VZBaseViewController::hotWords(), QStringList { QStringLiteral("星海") });
        // Cleared so that later tests see the built-in words again.
        engine->searchArr.clear();
    }

    void baseScreenBar_data()
    {
        QTest::addColumn<bool>("tablet");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("top");
        // Phone: a bar 88 high with the back button at y 44. Tablet: 64 high with the button at y
        // 20. The button is always 44 by 44 at x 5.
        QTest::newRow("phone") << false << 88 << 44;
        QTest::newRow("tablet") << true << 64 << 20;
    }
    void baseScreenBar()
    {
        QFETCH(bool, tablet);
        QFETCH(int, height);
        QFETCH(int, top);
        KSDevice::setKind(tablet ? KSDevice::Kind::Tablet : KSDevice::Kind::Phone);
        auto* screen = new VZChooseSearchVC;
        ShownScreen s = showInWindow(screen);
        QCOMPARE(screen->navCustomView()->height(), height);
        QCOMPARE(screen->backBtn()->geometry(), QRect(5, top, 44, 44));
        QCOMPARE(screen->titleLab()->geometry().top(), top);
        // backClick on the root screen leaves exactly one screen on the stack.
        screen->backClick(); // the root stays
        QCOMPARE(s.nav->viewControllers().size(), 1);
    }

    // The road's screens on both devices, for docs/screens.
    void screens_data()
    {
        QTest::addColumn<bool>("tablet");
        QTest::newRow("phone") << false;
        QTest::newRow("tablet") << true;
    }
    void screens()
    {
        QFETCH(bool, tablet);
        KSDevice::setKind(tablet ? KSDevice::Kind::Tablet : KSDevice::Kind::Phone);
        const QString device = tablet ? QStringLiteral("tablet") : QStringLiteral("phone");
        browsesite::install(m_server, { "comic", "video", "novel" });
        auto* tab = categoriesOf("comic");
        ShownScreen s = showInWindow(tab);
        // The screenshots are taken in order: categories, detail, chapters, search. Each is taken
        // only after its list, or its header image, has loaded.
        QTRY_COMPARE_WITH_TIMEOUT(tab->vzcomic_Arr().size(), 12, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(shownCoversLoaded(tab->collectionView), 20000);
        QTest::qWait(400); // the pull header springs back
        grabScreen(s.window.get(), QStringLiteral("browse-categories-") + device);

        tab->didSelectItem(0);
        auto* page = top<VZNewDetailViewC>(s);
        QTRY_COMPARE_WITH_TIMEOUT(page->chapterVc()->vzchapter_Arr.size(), 12, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(page->headerView->backImgView->state(), KSImageView::State::Loaded, 10000);
        QTest::qWait(300);
        grabScreen(s.window.get(), QStringLiteral("browse-detail-") + device);
        // Page index 1 of the detail's pager is the one saved as the chapters screenshot.
        page->pagerView->setCurrentIndex(1);
        QTest::qWait(400);
        grabScreen(s.window.get(), QStringLiteral("browse-chapters-") + device);

        // A VZSearchVC with only its search text set, pushed directly rather than through a route.
        auto* results = new VZSearchVC;
        results->setSearchText(QStringLiteral("海"));
        s.nav->pushViewController(results, false);
        QTRY_COMPARE_WITH_TIMEOUT(results->progressNumLab->text(), QStringLiteral("总进度：100.00%"), 10000);
        QTest::qWait(300);
        grabScreen(s.window.get(), QStringLiteral("browse-search-") + device);
    }
};

// QTEST_MAIN provides main, which runs each private slot with init before it.
QTEST_MAIN(tst_browse_screens)
#include "tst_browse_screens.moc"
