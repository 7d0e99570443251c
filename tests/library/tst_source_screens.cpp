/*
 * Drives the library tab's source screens inside a real window. Each test builds a fresh Shell,
 * which resets the standard defaults and lets the jump manager fill the tab bar. The test then
 * selects or pushes screens and checks the navigation stack, the store behind VZCommon, the files
 * under the documents folders and, in places, pixels grabbed from the window. Source files are
 * written into the DownJson, UserCreateJson and UserImportJson folders before the management
 * screen opens, and VZDefault_GetVzConfigArr is set to 0 after each batch. The import tests point
 * the repository origin at a fixture server; one of them holds the archive response to keep an
 * import running.
 */
#include "FixtureServer.h"
#include "HeldRoute.h"
#include "SourceCollection.h"
#include "SourceFixtures.h"
#include "TestHome.h"
#include "TestScreens.h"
#include "screenbase/VZPrompts.h"

#include "browse/VZClassListVC.h"
#include "data/VZCommon.h"
#include "data/VZDefaults.h"
#include "data/VZSourceFile.h"
#include "library/VZSetTableCell.h"
#include "library/VZUploadMainHomeVC.h"
#include "library/sources/VZImportYViewController.h"
#include "library/sources/VZImportYuan.h"
#include "library/sources/VZSetYuanVC.h"
#include "library/sources/VZYClassVC.h"
#include "library/sources/VZYContentVC.h"
#include "library/sources/VZYuanEditor.h"
#include "library/sources/VZYuanTableCell.h"
#include "library/sources/VZYuanVC.h"
#include "shell/VZAppRouter.h"
#include "shell/VZJumpManager.h"
#include "store/KSFolders.h"
#include "store/KSUserDefaults.h"
#include "ui/KSAlertController.h"
#include "ui/KSNavigationController.h"
#include "ui/KSShareSheet.h"
#include "ui/KSStatusOverlay.h"
#include "ui/KSTabBarController.h"
#include "ui/KSTableView.h"
#include "ui/KSTruncatingLabel.h"
#include "ui/KSWindow.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

namespace {

// The application's window as launch leaves it, with the hooks the application fills.
struct Shell {
    // Declared first, so it is constructed before the router and window and destroyed after them.
    TestHome home;
    VZRouter router { VZAppRoutes() };
    std::unique_ptr<KSWindow> window;

    // The order is kept throughout: defaults are reset before the window exists, and the window is
    // made key before VZ_Class_jumpWindow runs. Events are processed once after show so the first
    // screen is in place before a test reads it.
    Shell()
    {
        KSUserDefaults::resetStandard();
        window = std::make_unique<KSWindow>();
        window->makeKeyWindow();
        VZJumpManager::VZ_Class_jumpWindow();
        window->show();
        QCoreApplication::processEvents();
    }
    // The window is destroyed before the reset, so anything its screens write while closing is
    // cleared as well, and the next test starts from reset defaults.
    ~Shell()
    {
        window.reset();
        KSUserDefaults::resetStandard();
    }

    KSTabBarController* tabs() const
    {
        // Takes the root to be the tab bar that the jump manager installs; nav() reads the
        // selected tab's stack through it.
        return qobject_cast<KSTabBarController*>(window->rootViewController());
    }
    KSNavigationController* nav() const
    {
        return qobject_cast<KSNavigationController*>(tabs()->selectedViewController());
    }
    // This may be a presented alert or sheet, whereas topAs only looks at the navigation stack;
    // tests use it to find alerts.
    KSViewController* top() const { return VZPrompts::currentTopViewController(); }
    // Flushes pending events first so a push or pop just requested is reflected. It yields null
    // when the top controller is not a T, and tests use that null as a check.
    template <class T> T* topAs() const
    {
        QCoreApplication::processEvents();
        return qobject_cast<T*>(nav()->topViewController());
    }
    // Five waits of 60 ms, about 300 ms in all, with events processed throughout, so layout and
    // animations finish before pixels are read or a screenshot is taken.
    void settle() const
    {
        for (int i = 0; i < 5; ++i)
            QTest::qWait(60);
    }
};

// Writes four sources: two downloaded, one made in the editor and one imported. The imported one
// reuses id 1, so the management screen lists four rows, two of them sharing an id.
void installSources()
{
    const QString documents = KSFolders::documentsPath();
    fixture::writeSourceFile(
        documents + "/DownJson/sources", "漫画一.json", VZConfigToJson(*fixture::sampleSource(1, "漫画一")));
    fixture::writeSourceFile(
        documents + "/DownJson/sources", "漫画二.json", VZConfigToJson(*fixture::sampleSource(2, "漫画二")));
    fixture::writeSourceFile(
        documents + "/UserCreateJson", "我的源.json", VZConfigToJson(*fixture::sampleSource(3, "我的源")));
    // Another source with the id of the first.
    fixture::writeSourceFile(
        documents + "/UserImportJson", "同号源.json", VZConfigToJson(*fixture::sampleSource(1, "同号源")));
    // Set after all four files exist, as every test does after writing sources.
    KSUserDefaults::standard().setInteger(VZDefault_GetVzConfigArr, 0);
}

// Linear search by vzconfigName over the screen's model. It returns the first match, or -1 once no
// row has that name, for example after a delete.
int rowNamed(const VZYuanVC* management, const QString& name)
{
    for (int i = 0; i < management->titleArr.size(); ++i)
        if (management->titleArr.at(i)->vzconfigName == name)
            return i;
    return -1;
}

// Sorted so comparisons do not depend on the store's order. Sorting is by UTF-16 code unit, so 我的源
// (U+6211) comes before 漫画一 and 漫画二 (U+6F2B).
QStringList installedNames()
{
    QStringList names;
    for (const VZConfigPtr& config : VZCommon::getDownJsonArr())
        names << config->vzconfigName;
    names.sort();
    return names;
}

// The rows whose delete button is shown, by the pixels of the window: the button's red.
QList<int> rowsShowingDelete(KSWindow* window, KSTableView* table, int rows)
{
    // One grab, so every row is sampled from the same frame.
    const QImage shot = window->grab().toImage();
    QList<int> shown;
    for (int row = 0; row < rows; ++row) {
        KSTableViewCell* cell = table->cellForRow(KSIndexPath::forRow(row, 0));
        // Rows scrolled out of view have no cell and are skipped, so the result covers visible
        // rows only.
        if (!cell)
            continue;
        // Probes 8 px in from the cell's right edge and 6 px down, mapped into window coordinates.
        const QPoint probe = cell->mapTo(window, QPoint(cell->width() - 8, 6));
        // The grab is in device pixels, so the logical point is scaled: at a ratio of 2, the point
        // (300, 40) reads pixel (600, 80). The colour must match exactly.
        if (shot.pixelColor(probe * shot.devicePixelRatio()) == QColor(0xFF, 0x3B, 0x30))
            shown << row;
    }
    return shown;
}

// Scans row by row and returns at the first exact match; an empty grab gives false.
bool drawsColour(QWidget* widget, const QColor& colour)
{
    const QImage image = widget->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour)
                return true;
    return false;
}

// A finger's leftward swipe across the cell, through the window.
void swipeLeft(QWidget* cell)
{
    // Events go to the QWindow rather than straight to the cell, so they pass through the window's
    // normal dispatch. The press is 40 px in from the cell's right edge, at mid height.
    QWindow* window = cell->window()->windowHandle();
    const QPoint from = cell->mapTo(cell->window(), QPoint(cell->width() - 40, cell->height() / 2));
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    // Eight moves, 16 ms apart and 20 px each, carry the pointer 160 px left; the release lands at
    // that same end point.
    for (int step = 1; step <= 8; ++step) {
        QTest::qWait(16);
        QTest::mouseMove(window, from - QPoint(step * 20, 0));
    }
    QTest::mouseRelease(window, Qt::LeftButton, {}, from - QPoint(160, 0));
}

} // namespace

// Each slot is a separate scenario with its own Shell, whose constructor and destructor both reset
// the standard defaults; QTest runs the slots in declaration order.
class SourceScreensTest : public QObject {
    Q_OBJECT

private slots:
    void importMenuLeadsToTheImportAndTheEditor()
    {
        Shell shell;
        auto* menu = shell.topAs<VZUploadMainHomeVC>();
        QVERIFY(menu);
        QCOMPARE(menu->uploadArr, QStringList({ "wifi上传", "制作自定义源", "导入自定义源" }));
        shell.settle();
        grabScreen(shell.window.get(), QStringLiteral("import_menu"));

        // Row 2 of the upload menu opens the import page, which is pushed with the bottom bar
        // hidden.
        menu->didSelectRow(2);
        QVERIFY(shell.topAs<VZImportYViewController>());
        QVERIFY(shell.nav()->topViewController()->hidesBottomBarWhenPushed());
        // Popped without animation, so the menu is on top again when row 1 is selected.
        shell.nav()->popViewController(false);
        menu->didSelectRow(1);
        QVERIFY(shell.topAs<VZSetYuanVC>());
        // Reached from the menu, the editor has no tmpConfig.
        QVERIFY(!shell.topAs<VZSetYuanVC>()->tmpConfig);
    }

    void importPageInstallsFromTheFixtureRepository()
    {
        Shell shell;
        fixture::Server server;
        // The import takes its repository origin from this default, so requests go to the fixture
        // server.
        KSUserDefaults::standard().setString(VZImportYuan::RepositoryOriginKey, server.baseUrl());
        fixture::Response zip;
        zip.contentType = "application/zip";
        // An archive holding three sample sources, the count the store holds once the import ends.
        zip.body = fixture::zipBytes(
            fixture::collectionEntries("sources", fixture::sampleSources(3, 1, server.baseUrl())));
        server.addRoute("/repo/kestrelle/sources/raw/master/sources/collection.zip", zip);

        shell.topAs<VZUploadMainHomeVC>()->VZ_Class_UploadBook();
        auto* page = shell.topAs<VZImportYViewController>();
        QVERIFY(page);
        // The field starts with the placeholder text. configFiled(true) clears it when editing
        // begins, and configFiled(false) ends editing.
        QCOMPARE(page->filed()->toPlainText(), VZImportYViewController::kPlaceholder);
        page->configFiled(true);
        QCOMPARE(page->filed()->toPlainText(), QString());
        // Only the archive route is registered, so the import has to reach collection.zip from
        // this tree page address.
        const QString address = server.url("/repo/kestrelle/sources/tree/master/sources.html");
        // The address is padded with spaces, yet the stored import URL is later compared with the
        // bare address, so the padding is expected to be trimmed.
        page->filed()->setPlainText(QStringLiteral(" ") + address + QStringLiteral(" "));
        page->configFiled(false);

        page->importBtnClick();
        // The import URL default is written when the import completes, so this waits up to 20 s
        // for it to become non-empty.
        QVERIFY(QTest::qWaitFor(
            [] { return !KSUserDefaults::standard().stringForKey(VZDefault_DownImportUrl).isEmpty(); },
            20000));
        QCOMPARE(KSUserDefaults::standard().stringForKey(VZDefault_DownImportUrl), address);
        QCOMPARE(VZCommon::getDownJsonArr().size(), 3);
        // yuanList is filled after the default is written, so it gets its own wait.
        QVERIFY(QTest::qWaitFor([&] { return page->yuanList.size() == 1; }, 5000));
        QCOMPARE(page->yuanList, QStringList { address });
        shell.settle();
        grabScreen(shell.window.get(), QStringLiteral("import_page"));
        page->configFiledText(QStringLiteral("x"));
        QCOMPARE(page->filed()->toPlainText(), QStringLiteral("x"));
    }

    // While any import runs (here the silent one at start-up), "导入" is greyed and a tap says so.
    void importPageShowsARunningImport()
    {
        Shell shell;
        fixture::Server server;
        KSUserDefaults::standard().setString(VZImportYuan::RepositoryOriginKey, server.baseUrl());
        fixture::Response zip;
        zip.contentType = "application/zip";
        zip.body = fixture::zipBytes(
            fixture::collectionEntries("sources", fixture::sampleSources(1, 1, server.baseUrl())));
        // Unlike addRoute, this holds the response until release(), which keeps the import in
        // flight while the page is checked.
        fixture::HeldRoute archive(server, "/repo/kestrelle/sources/raw/master/sources/collection.zip", zip);
        bool done = false;
        // Started straight on the shared importer with the false flag, as the silent import at
        // start-up would be; the callback only records completion.
        VZImportYuan::shared()->VZ_Class_GetImportYuanUrl(
            server.url("/repo/kestrelle/sources/tree/master/sources.html"), false,
            [&done](bool, const QString&) { done = true; });
        // Waits until the archive request reaches the server, so the import is surely running
        // before the page opens.
        QVERIFY(QTest::qWaitFor([&] { return archive.arrived(); }, 20000));

        shell.topAs<VZUploadMainHomeVC>()->VZ_Class_UploadBook();
        auto* page = shell.topAs<VZImportYViewController>();
        QVERIFY(page);
        shell.settle();
        // A grey pixel and no white one is how the greyed button is told apart from the live one
        // drawn after the import.
        QVERIFY(drawsColour(page->importBtn(), QColor(0x9A, 0x9A, 0x9A)));
        QVERIFY(!drawsColour(page->importBtn(), Qt::white));
        // The click still goes through and only raises the overlay text; no second import is
        // started.
        QTest::mouseClick(page->importBtn(), Qt::LeftButton);
        QCOMPARE(KSStatusOverlay::currentText(), VZImportYuan::kAlreadyRunning);
        grabScreen(shell.window.get(), QStringLiteral("import_page_running"));

        // Releasing the held response lets the import end. After the callback, the button draws
        // white again.
        archive.release();
        QVERIFY(QTest::qWaitFor([&] { return done; }, 20000));
        shell.settle();
        QVERIFY(drawsColour(page->importBtn(), Qt::white));
    }

    void sourceManagementListsSharesEditsAndDeletes()
    {
        Shell shell;
        installSources();
        // Pushed directly, without going through the menu, so the list reflects exactly the four
        // installed files.
        auto* management = new VZYuanVC;
        shell.nav()->pushViewController(management, false);
        // The folders are read on a worker, not while the screen opens: a large collection
        // takes seconds.
        QVERIFY(management->titleArr.isEmpty());
        QTRY_VERIFY(management->sourcesShown());
        QCOMPARE(management->titleArr.size(), 4);
        // With sources present, no alert is presented; the no-sources test below expects one.
        QVERIFY(!qobject_cast<KSAlertController*>(shell.top()));
        shell.settle();

        // Only the source made in the editor can be shared and edited; sharing offers its file
        // to copy, or to save as a copy where the user picks.
        const int made = rowNamed(management, QStringLiteral("我的源"));
        QCOMPARE(management->titleArr.at(made)->vzconfigUserCreate, 11);
        QTemporaryDir elsewhere;
        // The chooser returns a path in a temporary directory, so "保存副本" writes outside the
        // documents folders. It is cleared afterwards so later shares use the default.
        KSShareSheet::setSaveLocationChooser([&](const QString& name) { return elsewhere.filePath(name); });
        management->shareRow(made);
        QCOMPARE(management->lastSharedPath(), KSFolders::documentsPath() + "/UserCreateJson/我的源.json");
        auto* sheet = qobject_cast<KSAlertController*>(shell.top());
        QVERIFY(sheet);
        QCOMPARE(sheet->actionTitles(), QStringList({ "复制文字", "复制链接", "保存副本", "取消" }));
        QVERIFY(sheet->triggerAction(QStringLiteral("保存副本")));
        QCoreApplication::processEvents();
        KSShareSheet::setSaveLocationChooser({});
        // Reading the copy back and finding id 3 shows that the editor-made source's file was
        // written out.
        QCOMPARE(VZSourceFile::read(elsewhere.filePath("我的源.json"))->vzconfigId, 3);

        management->editRow(made);
        auto* editor = shell.topAs<VZSetYuanVC>();
        QVERIFY(editor);
        // Compared by value: the editor's record equals the listed config.
        QVERIFY(*editor->record() == *management->titleArr.at(made));
        shell.nav()->popViewController(false);

        // A tap opens the source's categories in place of the tab's saved source.
        management->openRow(0);
        auto* categories = shell.topAs<VZClassListVC>();
        QVERIFY(categories);
        QVERIFY(categories->isYuanJoin);
        QCOMPARE(categories->vzSconfig(), management->titleArr.first());
        shell.nav()->popViewController(false);
    }

    // Two sources share an id: a swipe reveals the delete of the swiped row only, and deleting
    // it removes that source's file and no other; the button goes with the row.
    void swipeDeletesTheSwipedSourceOnly()
    {
        Shell shell;
        installSources();
        auto* management = new VZYuanVC;
        shell.nav()->pushViewController(management, false);
        QTRY_VERIFY(management->sourcesShown());
        shell.settle();
        KSTableView* table = management->tableView();
        const int twin = rowNamed(management, QStringLiteral("同号源"));
        QVERIFY(twin >= 0);
        // Before any swipe, no row in the four shows the delete button's red.
        QVERIFY(rowsShowingDelete(shell.window.get(), table, 4).isEmpty());

        // The swipe targets the imported twin, which shares id 1 with 漫画一, so a delete keyed on id
        // alone would show up in the checks below.
        swipeLeft(table->cellForRow(KSIndexPath::forRow(twin, 0)));
        shell.settle();
        QCOMPARE(rowsShowingDelete(shell.window.get(), table, 4), QList<int> { twin });
        grabScreen(shell.window.get(), QStringLiteral("source_management_swipe"));
        // A tap on a row only hides the button.
        QTest::mouseClick(table->cellForRow(KSIndexPath::forRow(0, 0)), Qt::LeftButton);
        shell.settle();
        QVERIFY(rowsShowingDelete(shell.window.get(), table, 4).isEmpty());
        QCOMPARE(shell.nav()->topViewController(), management);

        swipeLeft(table->cellForRow(KSIndexPath::forRow(twin, 0)));
        shell.settle();
        // The button belongs to the swiped cell, so it is reached through that cell after a second
        // swipe.
        QTest::mouseClick(table->cellForRow(KSIndexPath::forRow(twin, 0))->deleteButton(), Qt::LeftButton);
        shell.settle();
        QCOMPARE(management->titleArr.size(), 3);
        QCOMPARE(rowNamed(management, QStringLiteral("同号源")), -1);
        // Three rows are checked now; none keeps a button after the row it belonged to is removed.
        QVERIFY(rowsShowingDelete(shell.window.get(), table, 3).isEmpty());
        QCOMPARE(installedNames(), QStringList({ "我的源", "漫画一", "漫画二" }));
        // Id 1 still resolves to 漫画一, so deleting the twin left the other source with that id
        // alone.
        QCOMPARE(VZCommon::VZ_Class_GetOneServer(1)->vzconfigName, QStringLiteral("漫画一"));
    }

    // Deleting the last loaded source leaves the not-loaded one listed: the screen is not empty.
    void deletingTheLastLoadedSourceKeepsTheNotLoadedListed()
    {
        Shell shell;
        const QString documents = KSFolders::documentsPath();
        fixture::writeSourceFile(
            documents + "/DownJson", "漫画一.json", VZConfigToJson(*fixture::sampleSource(1, "漫画一")));
        // The second file is written through writeSourceJson with a bulky body containing a 17 ×
        // 1024 × 1024 = 17,825,792 figure; the screen is expected to list it in leftOutArr, not
        // titleArr.
        QVERIFY(!fixture::writeSourceJson(documents + "/DownJson", "huge.json",
            fixture::bulkySourceJson(2, QStringLiteral("过大的源"), { 0, 17 * 1024 * 1024, 0, 1, 0 }))
                     .isEmpty());
        KSUserDefaults::standard().setInteger(VZDefault_GetVzConfigArr, 0);
        auto* management = new VZYuanVC;
        shell.nav()->pushViewController(management, false);
        QTRY_VERIFY(management->sourcesShown());
        QCOMPARE(management->titleArr.size(), 1);
        QCOMPARE(management->leftOutArr.size(), 1);
        // The empty text stays hidden while either list holds a row.
        QVERIFY(!management->emptyTextShown());

        management->deleteRow(0);
        QVERIFY(management->titleArr.isEmpty());
        // titleArr is empty but leftOutArr still has its row, so the empty text remains hidden.
        QVERIFY(!management->emptyTextShown());
        // Only once the left-out row is gone does the empty text appear.
        management->deleteLeftOutRow(0);
        QVERIFY(management->emptyTextShown());
    }

    // The editor works on a copy: leaving without "保存" changes nothing in use; "保存" writes the
    // source and the store hands out the saved one.
    void editorChangesNothingUntilSaved()
    {
        Shell shell;
        installSources();
        auto* management = new VZYuanVC;
        shell.nav()->pushViewController(management, false);
        QTRY_VERIFY(management->sourcesShown());
        const VZConfigPtr installed = management->titleArr.at(rowNamed(management, QStringLiteral("我的源")));
        // A value copy taken before editing, to compare with after the editor is left.
        const VZConfig before = *installed;

        management->editRow(rowNamed(management, QStringLiteral("我的源")));
        auto* editor = shell.topAs<VZSetYuanVC>();
        // Edits the name, adds a header and changes a rule on the categories page, then pops both
        // screens without saving.
        editor->endEditTextFiled(VZYuanEditor::kNameTag, QStringLiteral("改过的名字"));
        editor->addHeader(QStringLiteral("Referer"), QStringLiteral("https://changed.example/"));
        editor->didSelectRow(0, 2);
        auto* rules = shell.topAs<VZYClassVC>();
        QVERIFY(rules);
        rules->endEditTextFiled(25, QStringLiteral("//changed"));
        shell.nav()->popViewController(false);
        shell.nav()->popViewController(false);
        QCoreApplication::processEvents();
        // Both the listed object and the store's copy for id 3 equal the snapshot, so the edits
        // never reached either.
        QVERIFY(*installed == before);
        QVERIFY(*VZCommon::VZ_Class_GetOneServer(3) == before);

        management->editRow(rowNamed(management, QStringLiteral("我的源")));
        editor = shell.topAs<VZSetYuanVC>();
        // The second pass only adds the header, then saves.
        editor->addHeader(QStringLiteral("Referer"), QStringLiteral("https://changed.example/"));
        editor->VZ_Class_SaveBook();
        QCOMPARE(KSStatusOverlay::currentText(), VZYuanEditor::kSaved);
        QCOMPARE(VZCommon::VZ_Class_GetOneServer(3)->vzreqHeader.value("Referer"),
            QStringLiteral("https://changed.example/"));
        // Saving rewrote 我的源.json; no second file was added to the folder.
        QCOMPARE(QDir(KSFolders::documentsPath() + "/UserCreateJson").entryList(QDir::Files),
            QStringList { "我的源.json" });
        shell.nav()->popViewController(false);
        // After the pop the list is read again, so the test waits for it before checking that the
        // row shows the saved header.
        QTRY_VERIFY(management->sourcesShown());
        QCOMPARE(management->titleArr.at(rowNamed(management, QStringLiteral("我的源")))
                     ->vzreqHeader.value("Referer"),
            QStringLiteral("https://changed.example/"));
    }

    // A direction override in a name would turn the row around: names are shown without them.
    void namesAreListedWithoutDirectionControls()
    {
        Shell shell;
        // The name is wrapped in U+202E (right-to-left override) and U+202C (pop directional
        // formatting).
        fixture::writeSourceFile(KSFolders::documentsPath() + "/UserImportJson", "rtl.json",
            VZConfigToJson(*fixture::sampleSource(7, QStringLiteral("\u202E甲源\u202C"))));
        KSUserDefaults::standard().setInteger(VZDefault_GetVzConfigArr, 0);
        auto* management = new VZYuanVC;
        shell.nav()->pushViewController(management, false);
        QTRY_VERIFY(management->sourcesShown());
        shell.settle();
        auto* cell
            = qobject_cast<VZYuanTableCell*>(management->tableView()->cellForRow(KSIndexPath::forRow(0, 0)));
        QVERIFY(cell);
        // The cell shows only the two characters between the controls.
        QCOMPARE(cell->titleLab()->text(), QStringLiteral("甲源"));
    }

    // Long names, every third of a source made in the editor, scrolled down and back: each row's
    // name ends before its share button and, too long for its room, ends whole in "…", whichever
    // row its reused cell showed before.
    void longNamesKeepClearOfTheButtons()
    {
        Shell shell;
        // Thirty sources with ids 100 to 129. Files with i % 3 == 0 go to UserCreateJson, which
        // gives ten editor-made sources at i = 0, 3, …, 27; the rest are downloaded.
        for (int i = 0; i < 30; ++i)
            fixture::writeSourceFile(KSFolders::documentsPath() + (i % 3 ? "/DownJson" : "/UserCreateJson"),
                QStringLiteral("%1.json").arg(i),
                VZConfigToJson(*fixture::sampleSource(
                    100 + i, QStringLiteral("第%1个源，名字长得一行放不下，还要再长一些，再长一些").arg(i))));
        KSUserDefaults::standard().setInteger(VZDefault_GetVzConfigArr, 0);
        auto* management = new VZYuanVC;
        shell.nav()->pushViewController(management, false);
        QTRY_VERIFY(management->sourcesShown());
        shell.settle();
        KSTableView* table = management->tableView();
        int made = 0;
        // Scrolls to the bottom, the middle and the top, so cells are reused for other rows
        // between checks.
        for (const int row : { 29, 15, 0 }) {
            table->scrollToRow(
                KSIndexPath::forRow(row, 0), KSCollectionView::ScrollPosition::CenteredVertically, false);
            shell.settle();
            int checked = 0;
            for (KSCollectionViewCell* shown : table->visibleCells()) {
                auto* cell = qobject_cast<VZYuanTableCell*>(shown);
                QVERIFY(cell);
                const QLabel* name = cell->titleLab();
                const auto* truncating = qobject_cast<const KSTruncatingLabel*>(name);
                // A truncating label reports the text it actually draws; a plain QLabel is checked
                // by its text.
                const QString drawn = truncating ? truncating->shownText() : name->text();
                // importBtn, the share button, is visible only on editor-made rows. Where it
                // shows, the name's right edge must lie left of it.
                QVERIFY2(!cell->importBtn()->isVisible() || name->geometry().right() < cell->importBtn()->x(),
                    qPrintable(name->text()));
                // The drawn text must end in "…" and fit the label's contents width.
                QVERIFY2(drawn.endsWith(QStringLiteral("…"))
                        && name->fontMetrics().horizontalAdvance(drawn) <= name->contentsRect().width(),
                    qPrintable(drawn));
                ++checked;
                made += cell->importBtn()->isVisible();
            }
            // More than ten visible rows per position, so each pass sees a real screenful.
            QVERIFY(checked > 10);
        }
        // Summed over all three positions, so reused cells are seen on editor-made rows as well as
        // others.
        QVERIFY(made > 2);
        grabScreen(shell.window.get(), QStringLiteral("source_management_long_names"));
    }

    void withoutSourcesTheManageAlertOpensEachTime()
    {
        Shell shell;
        auto* management = new VZYuanVC;
        shell.nav()->pushViewController(management, false);
        // No files are written, so the list loads empty and the alert is presented.
        QTRY_VERIFY(management->sourcesShown());
        auto* alert = qobject_cast<KSAlertController*>(shell.top());
        QVERIFY(alert);
        QCOMPARE(alert->title(), QStringLiteral("重要提示"));
        QCOMPARE(
            alert->actionTitles(), QStringList({ "关闭", "创建新源", "gitee搜索", "github搜索", "去导入" }));
        QVERIFY(alert->triggerAction(QStringLiteral("去导入")));
        QVERIFY(shell.topAs<VZImportYViewController>());
        shell.nav()->popViewController(false);
        // After returning from the import page, the alert is presented again.
        QTRY_VERIFY(qobject_cast<KSAlertController*>(shell.top()));
    }

    void reminderOpensSourceManagement()
    {
        Shell shell;
        // Two plain controllers are pushed above the menu, so the stack holds at least three
        // before the reminder.
        shell.nav()->pushViewController(new KSViewController, false);
        shell.nav()->pushViewController(new KSViewController, false);
        VZPrompts::configRemind();
        KSAlertController* alert = nullptr;
        QTRY_VERIFY((alert = qobject_cast<KSAlertController*>(shell.top())));
        QVERIFY(alert->triggerAction(QStringLiteral("去查看")));
        QCoreApplication::processEvents();
        // Three controllers, with the management screen last, so "去查看" does not simply push onto
        // the existing stack.
        QCOMPARE(shell.nav()->viewControllers().size(), 3);
        QVERIFY(qobject_cast<VZYuanVC*>(shell.nav()->viewControllers().last()));
    }

    void editorMakesASourceRuleByRule()
    {
        Shell shell;
        shell.topAs<VZUploadMainHomeVC>()->didSelectRow(1);
        auto* editor = shell.topAs<VZSetYuanVC>();
        QVERIFY(editor);
        // The id field is given "77abc" and configWriteArr keeps only the digits, "77", which is
        // the id the saved source is later fetched by.
        editor->endEditTextFiled(10, QStringLiteral("手工源"));
        editor->endEditTextFiled(11, QStringLiteral("77abc"));
        editor->addHeader(QStringLiteral("Referer"), QStringLiteral("https://site.example/"));
        editor->getData();
        QCOMPARE(editor->configWriteArr, QStringList({ "手工源", "77" }));
        shell.settle();

        editor->didSelectRow(0, 2);
        auto* categories = shell.topAs<VZYClassVC>();
        QVERIFY(categories);
        categories->endEditTextFiled(25, QStringLiteral("//ul[@class='hot']/li"));
        categories->endEditTextFiled(24, QStringLiteral(".//a/@href"));
        categories->endEditTextFiled(20, QStringLiteral(".//a"));
        // Tag 50 is given on the categories page; the chapter list rule checked below stays empty.
        categories->endEditTextFiled(50, QStringLiteral("ignored here"));
        categories->choose(7, true);
        categories->addCategory(QStringLiteral("热门"), QStringLiteral("https://site.example/list/@.html"));
        categories->getData();
        shell.settle();
        grabScreen(shell.window.get(), QStringLiteral("source_editor_categories"));
        QVERIFY(editor->record()->vzdetailChapter_Colum->vzparser->vzlist_Str.isEmpty());
        shell.nav()->popViewController(false);

        // The first save fails with the incomplete-form text, because the chapter and content
        // pages are still empty.
        editor->VZ_Class_SaveBook();
        QCoreApplication::processEvents();
        QCOMPARE(KSStatusOverlay::currentText(), QStringLiteral("请将信息填写完整！"));

        // Row 5 opens the chapter rules and row 6 the content rules; both are filled before the
        // second save.
        editor->didSelectRow(0, 5);
        auto* chapters = shell.topAs<VZYRuleVC>();
        QVERIFY(chapters);
        chapters->endEditTextFiled(50, QStringLiteral("//ul[@class='chapters']/li"));
        chapters->endEditTextFiled(51, QStringLiteral("a"));
        chapters->endEditTextFiled(52, QStringLiteral("a/@href"));
        shell.nav()->popViewController(false);
        editor->didSelectRow(0, 6);
        auto* content = shell.topAs<VZYContentVC>();
        QVERIFY(content);
        content->endEditTextFiled(60, QStringLiteral("//img"));
        content->endEditTextFiled(61, QStringLiteral("@src"));
        shell.nav()->popViewController(false);

        editor->VZ_Class_SaveBook();
        QCoreApplication::processEvents();
        QCOMPARE(KSStatusOverlay::currentText(), QStringLiteral("保存成功，请到分类列表查看！"));
        // Id 77 resolves, so the digits kept from "77abc" became the source's id.
        const VZConfigPtr saved = VZCommon::VZ_Class_GetOneServer(77);
        QVERIFY(saved);
        QCOMPARE(saved->vzconfigName, QStringLiteral("手工源"));
        QCOMPARE(saved->vzreqHeader.value("Referer"), QStringLiteral("https://site.example/"));
        // The one category added on the categories page is the single URL.
        QCOMPARE(saved->vzclass_Column->vzurl_Arr.size(), 1);
        QVERIFY(saved->vzclass_Column->vzresponHtml_Yes);
    }
};

// Creates the application object and runs every private slot in order.
QTEST_MAIN(SourceScreensTest)
#include "tst_source_screens.moc"
