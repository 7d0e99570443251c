/*
 * Checks the settings tab page by building it in a real window with show(), then reading its table
 * cells, tapping rows, and inspecting the user defaults, the caches folder, the status overlay and
 * the addresses recorded in m_opened. Before each test, init() makes a fresh TestHome, forces the
 * phone device kind, writes the first-run defaults, fixes the application version and replaces the
 * open-address route with a lambda that only records the URL. As a result, no address actually
 * leaves the test. cleanup() undoes these steps in reverse order. Each _data table row drives one
 * run of the matching test slot.
 */
#include "TestHome.h"
#include "TestScreens.h"
#include "data/VZCommon.h"
#include "data/VZDataBase.h"
#include "data/VZDefaults.h"
#include "library/VZSetTableCell.h"
#include "library/VZSetVC.h"
#include "library/VZiCloudHandle.h"
#include "screenbase/VZPrompts.h"
#include "screenbase/VZRouter.h"
#include "screenbase/VZYinSiWebVC.h"
#include "store/KSFolders.h"
#include "store/KSUserDefaults.h"
#include "ui/KSDevice.h"
#include "ui/KSNavigationController.h"
#include "ui/KSStatusOverlay.h"
#include "ui/KSTableView.h"
#include "ui/KSWindow.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace {

// Holds what show() builds. The window is owned here. The page is held through a QPointer, so it
// reads as null once the page object is destroyed, instead of dangling.
struct Shown {
    std::unique_ptr<KSWindow> window;
    KSNavigationController* nav = nullptr;
    QPointer<VZSetVC> page;

    // Returns null when no cell exists yet for that position, or when the cell is not a
    // VZSetTableCell, since qobject_cast gives null. This method takes the section first, while
    // KSIndexPath::forRow takes the row first.
    VZSetTableCell* cell(int section, int row) const
    {
        return qobject_cast<VZSetTableCell*>(page->tableView->cellForRow(KSIndexPath::forRow(row, section)));
    }
};

// Makes the navigation controller the window's root, with the settings page as its only screen.
// The window is not yet exposed when this returns, so every test waits for exposure before reading
// cells.
Shown show()
{
    Shown s;
    s.window = std::make_unique<KSWindow>();
    s.page = new VZSetVC;
    s.nav = new KSNavigationController(s.page);
    s.window->setRootViewController(s.nav);
    s.window->makeKeyAndVisible();
    return s;
}

// Creates the parent folders and then sizes the file with resize(), so the file has exactly the
// requested byte count without writing any data. It returns false if the open or the resize fails.
// The result of mkpath is not checked separately.
bool writeFile(const QString& path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

} // namespace

class tst_settings_page : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> m_home;
    // Every URL the overridden open-address route received during the current test, in the order
    // received. It is emptied in init().
    QList<QUrl> m_opened;
    std::unique_ptr<VZRouter> m_router;
    // Optional, so the override can be built in init() and released in cleanup(). The override
    // lives exactly as long as one test.
    std::optional<VZRouter::Override<std::function<void(const QUrl&)>>> m_opening;

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        KSDevice::setKind(KSDevice::Kind::Phone);
        // The switches test relies on these first-run values: both switch keys read 1 before any
        // tap.
        VZWriteFirstRunDefaults();
        // The "version" row of rows_data expects exactly this text at its right.
        QCoreApplication::setApplicationVersion(QStringLiteral("2.3.1"));
        m_opened.clear();
        m_router = std::make_unique<VZRouter>();
        // From here on, any call to VZRoutes::openAddress only appends to m_opened. Tests can
        // therefore assert on outside addresses without opening anything.
        m_opening.emplace(&VZRoutes::openAddress, [this](const QUrl& url) { m_opened << url; });
    }
    void cleanup()
    {
        // Dismissing the overlay keeps one test's "清理完成！" text from satisfying a later test's
        // QTRY_COMPARE too early. The override is released before the router.
        KSStatusOverlay::dismiss();
        m_opening.reset();
        m_router.reset();
        m_home.reset();
    }

    // Twelve rows, one per cell, matching the 3, 3, 2 and 4 rows per section that rows() checks.
    // An empty "right" means the right label must be hidden. The cache row expects "0.00M" because
    // rows() writes nothing into the caches folder.
    void rows_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("right");
        QTest::addColumn<bool>("isSwitch");
        QTest::addColumn<bool>("indicator");
        QTest::newRow("preload") << 0 << 0 << "预加载下一章"
                                 << "" << true << false;
        QTest::newRow("fast loading") << 0 << 1 << "优化加载速度"
                                      << "" << true << false;
        QTest::newRow("repair") << 0 << 2 << "阅读数据丢失"
                                << "请点击修复" << false << false;
        QTest::newRow("downloads") << 1 << 0 << "下载列表"
                                   << "" << false << true;
        QTest::newRow("history") << 1 << 1 << "观看历史"
                                 << "" << false << true;
        QTest::newRow("sources") << 1 << 2 << "源管理"
                                 << "" << false << true;
        QTest::newRow("group") << 2 << 0 << "QQ交流群"
                               << "进群反馈问题" << false << false;
        QTest::newRow("rating") << 2 << 1 << "应用评分"
                                << "" << false << false;
        QTest::newRow("cache") << 3 << 0 << "清理缓存"
                               << "0.00M" << false << false;
        QTest::newRow("privacy") << 3 << 1 << "隐私政策"
                                 << "" << false << true;
        QTest::newRow("disclaimer") << 3 << 2 << "免责声明"
                                    << "" << false << true;
        QTest::newRow("version") << 3 << 3 << "版本信息"
                                 << "2.3.1" << false << false;
    }
    // Every row in its place with what it shows at its right.
    void rows()
    {
        QFETCH(int, section);
        QFETCH(int, row);
        QFETCH(QString, title);
        QFETCH(QString, right);
        QFETCH(bool, isSwitch);
        QFETCH(bool, indicator);
        // The table's shape is checked in every data row, not only the row's own cell.
        Shown s = show();
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        QCOMPARE(s.page->tableView->numberOfSections(), 4);
        const QList<int> rowsPerSection { 3, 3, 2, 4 };
        for (int i = 0; i < 4; ++i)
            QCOMPARE(s.page->tableView->numberOfRows(i), rowsPerSection.at(i));
        // The row is scrolled to the middle without animation, then polled, because cell() may
        // return null until a cell exists for that position.
        s.page->tableView->scrollToRow(
            KSIndexPath::forRow(row, section), KSCollectionView::ScrollPosition::CenteredVertically, false);
        VZSetTableCell* cell = nullptr;
        QTRY_VERIFY((cell = s.cell(section, row)));
        QCOMPARE(cell->lblTitle()->text(), title);
        // isVisibleTo(cell) judges the label relative to its cell, so the result does not depend
        // on the window's own visibility.
        QCOMPARE(cell->lblRight()->isVisibleTo(cell), !right.isEmpty());
        if (!right.isEmpty())
            QTRY_COMPARE(cell->lblRight()->text(), right);
        QCOMPARE(cell->swtch()->isVisibleTo(cell), isSwitch);
        QCOMPARE(cell->accessoryType() == KSTableViewCell::Accessory::DisclosureIndicator, indicator);
    }

    // Each row pairs a switch's key with the other switch's key, so the test can prove a tap
    // writes only its own key.
    void switches_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("other");
        QTest::newRow("preload") << 0 << VZDefault_loadAfterChapter << VZDefault_fastLoadComicNew;
        QTest::newRow("fast loading") << 1 << VZDefault_fastLoadComicNew << VZDefault_loadAfterChapter;
    }
    // A switch starts on, writes 0 and then 1 under its own key only, and shows the stored value
    // when the tab comes back.
    void switches()
    {
        QFETCH(int, row);
        QFETCH(QString, key);
        QFETCH(QString, other);
        Shown s = show();
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        // Section 0 is at the top, so its cells are read without scrolling or waiting.
        VZSetTableCell* cell = s.cell(0, row);
        QVERIFY(cell);
        QVERIFY(cell->swtch()->isChecked());
        // The switch starts on, so one click turns it off and must store 0 under its key, while
        // the other key keeps 1.
        cell->swtch()->click();
        QCOMPARE(KSUserDefaults::standard().integerForKey(key), 0);
        QCOMPARE(KSUserDefaults::standard().integerForKey(other), 1);

        // Another screen over the tab and back: the switch still shows off.
        s.page->didSelectRow(1, 1);
        QTRY_VERIFY(s.nav->topViewController() != s.page.data());
        s.nav->popViewController(false);
        QTRY_COMPARE(s.nav->topViewController(), s.page.data());
        // The cell is fetched again, because the table may have rebuilt its cells while the page
        // was covered.
        cell = s.cell(0, row);
        QVERIFY(cell && !cell->swtch()->isChecked());

        // Stored elsewhere meanwhile: the next showing follows the store.
        KSUserDefaults::standard().setInteger(key, 1);
        s.page->tableView->reloadData();
        cell = s.cell(0, row);
        QVERIFY(cell && cell->swtch()->isChecked());
        QCOMPARE(KSUserDefaults::standard().integerForKey(key), 1);
    }

    // Size and clearing cover the caches folder only: a link out of it is counted as a link,
    // unlinked by the clearing, and what it points at survives.
    void cacheSizeAndClearing()
    {
        // The numbers make 2 MiB plus (1 MiB − 4096 bytes), which is 3141632 bytes, or 2.996 MiB.
        // "%.2f" prints that as "3.00". Had either link been followed, at least 5 more MiB would
        // have been counted, and the text would differ.
        const QDir caches(KSFolders::cachesPath());
        QVERIFY(writeFile(caches.filePath("images/a.bin"), 2 * 1048576));
        QVERIFY(writeFile(caches.filePath("b.bin"), 1048576 - 4096));
        QTemporaryDir outside;
        QVERIFY(writeFile(QDir(outside.path()).filePath("keep.bin"), 5 * 1048576));
        QVERIFY(writeFile(QDir(outside.path()).filePath("one.bin"), 7 * 1048576));
        QVERIFY(QFile::link(outside.path(), caches.filePath("folder-link")));
        QVERIFY(QFile::link(QDir(outside.path()).filePath("one.bin"), caches.filePath("images/file-link")));

        const double size = VZSetVC::VZ_Class_FiledCache();
        QCOMPARE(QString::asprintf("%.2fM", size), QStringLiteral("3.00M"));
        // A path that does not exist yields 0 rather than an error.
        QCOMPARE(VZSetVC::VZ_Class_FileSizeAtPath(caches.filePath("nothing")), 0);
        // For a regular file, the exact byte count is returned, not megabytes.
        QCOMPARE(VZSetVC::VZ_Class_FileSizeAtPath(caches.filePath("b.bin")), 1048576 - 4096);

        Shown s = show();
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        // Polled, because the size label is computed after the page is shown.
        QTRY_COMPARE(s.page->rightText(3, 0), QStringLiteral("3.00M"));
        QTRY_COMPARE(s.cell(3, 0)->lblRight()->text(), QStringLiteral("3.00M"));

        // Row (3, 0) is the clearing row. Completion is reported through the status overlay as a
        // success.
        s.page->didSelectRow(3, 0);
        QTRY_COMPARE(KSStatusOverlay::currentText(), QStringLiteral("清理完成！"));
        QCOMPARE(KSStatusOverlay::kind(), KSStatusOverlay::Kind::Success);
        QCOMPARE(s.page->rightText(3, 0), QStringLiteral("0.00M"));
        QCOMPARE(s.cell(3, 0)->lblRight()->text(), QStringLiteral("0.00M"));
        // The caches folder itself remains, but nothing is left in it, including hidden and system
        // entries and both links.
        QVERIFY(caches.exists());
        QVERIFY(caches.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                    .isEmpty());
        // The targets outside keep their full sizes, so the clearing removed the links without
        // descending into or through them.
        QCOMPARE(QFileInfo(QDir(outside.path()).filePath("keep.bin")).size(), 5 * 1048576);
        QCOMPARE(QFileInfo(QDir(outside.path()).filePath("one.bin")).size(), 7 * 1048576);
    }

    // With the caches folder removed entirely, the size reads 0.0, and clearing still reports
    // completion and shows "0.00M".
    void cacheWithoutFolder()
    {
        QDir(KSFolders::cachesPath()).removeRecursively();
        QCOMPARE(VZSetVC::VZ_Class_FiledCache(), 0.0);
        Shown s = show();
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        s.page->didSelectRow(3, 0);
        QTRY_COMPARE(KSStatusOverlay::currentText(), QStringLiteral("清理完成！"));
        QCOMPARE(s.page->rightText(3, 0), QStringLiteral("0.00M"));
    }

    // An empty screen means the tap must push nothing. The version and preload rows are the
    // negative cases. The address is given only for rows that open a VZYinSiWebVC.
    void entries_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("row");
        QTest::addColumn<QByteArray>("screen");
        QTest::addColumn<QString>("address"); // of an information page
        QTest::newRow("downloads") << 1 << 0 << QByteArray("VZDownloadVC") << QString();
        QTest::newRow("history") << 1 << 1 << QByteArray("VZHistoryVC") << QString();
        QTest::newRow("sources") << 1 << 2 << QByteArray("VZYuanVC") << QString();
        QTest::newRow("privacy") << 3 << 1 << QByteArray("VZYinSiWebVC") << "qrc:/web/privacy.html";
        QTest::newRow("disclaimer") << 3 << 2 << QByteArray("VZYinSiWebVC") << "qrc:/web/disclaimer.html";
        QTest::newRow("version") << 3 << 3 << QByteArray() << QString();
        QTest::newRow("preload") << 0 << 0 << QByteArray() << QString();
    }
    // Each entry pushes its screen over the tab with the tab bar hidden; the others push nothing.
    void entries()
    {
        QFETCH(int, section);
        QFETCH(int, row);
        QFETCH(QByteArray, screen);
        QFETCH(QString, address);
        Shown s = show();
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        s.page->tableView->scrollToRow(
            KSIndexPath::forRow(row, section), KSCollectionView::ScrollPosition::CenteredVertically, false);
        QTRY_VERIFY(s.cell(section, row));
        // Tapped as a person would.
        VZSetTableCell* cell = s.cell(section, row);
        // A real mouse click 40 pixels in from the left, at mid-height, goes through the table's
        // own tap handling rather than calling didSelectRow().
        QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(40, cell->height() / 2));
        if (screen.isEmpty()) {
            // Only the settings page stays on the stack, and no outside address was opened either.
            QCOMPARE(s.nav->viewControllers().size(), 1);
            QVERIFY(m_opened.isEmpty());
            return;
        }
        QTRY_COMPARE(s.nav->viewControllers().size(), 2);
        KSViewController* top = s.nav->viewControllers().last();
        // The pushed screen is identified by its meta-object class name, compared against the
        // row's expected name.
        QCOMPARE(QByteArray(top->metaObject()->className()), screen);
        QVERIFY(top->hidesBottomBarWhenPushed());
        if (auto* web = qobject_cast<VZYinSiWebVC*>(top))
            QCOMPARE(web->urlStr, address);
    }

    // The information pages follow their settings when set.
    void informationPagesFromSettings()
    {
        // With no setting stored, the bundled resource page is used. Once the keys are set, their
        // strings are returned unchanged.
        QCOMPARE(VZSetVC::privacyPolicyUrl(), QStringLiteral("qrc:/web/privacy.html"));
        KSUserDefaults::standard().setString(
            VZSetVC::kPrivacyUrlKey, QStringLiteral("http://127.0.0.1:9/p.html"));
        KSUserDefaults::standard().setString(
            VZSetVC::kDisclaimerUrlKey, QStringLiteral("http://127.0.0.1:9/d.html"));
        QCOMPARE(VZSetVC::privacyPolicyUrl(), QStringLiteral("http://127.0.0.1:9/p.html"));
        QCOMPARE(VZSetVC::disclaimerUrl(), QStringLiteral("http://127.0.0.1:9/d.html"));
        // Our own pages ship with the application.
        for (const QString& page :
            { QStringLiteral(":/web/privacy.html"), QStringLiteral(":/web/disclaimer.html") }) {
            // The resources are read with the ":" file prefix, while the page addresses use the
            // "qrc:" scheme for the same files.
            QFile file(page);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(page));
            QVERIFY(file.readAll().contains("Kestrelle"));
        }
    }

    // "unset" and "number only" open nothing, so the address needs both values. The last row puts
    // "&", "=" and "#" into the fields and expects them as %26, %3D and %23. This way they cannot
    // add a query field or cut one short.
    void outsideAddresses_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("opened"); // empty: nothing opens
        QTest::newRow("unset") << QString() << QString() << QString();
        QTest::newRow("number only") << "123456789" << QString() << QString();
        QTest::newRow("both") << "123456789" << QString(64, QLatin1Char('a'))
                              << "mqqapi://card/show_pslcard?src_type=internal&version=1&uin=123456789&key="
                + QString(64, QLatin1Char('a')) + "&card_type=group&source=external";
        QTest::newRow("query characters stay inside their field")
            << "1&uin=2"
            << "k#x"
            << "mqqapi://card/"
               "show_pslcard?src_type=internal&version=1&uin=1%26uin%3D2&key=k%23x&card_type=group"
               "&source=external";
    }
    // The group card comes from the settings and opens through the open-address service.
    void outsideAddresses()
    {
        QFETCH(QString, number);
        QFETCH(QString, key);
        QFETCH(QString, opened);
        // Keys are written only when non-empty, so "unset" leaves both settings absent rather than
        // empty.
        if (!number.isEmpty())
            KSUserDefaults::standard().setString(VZSetVC::kGroupNumberKey, number);
        if (!key.isEmpty())
            KSUserDefaults::standard().setString(VZSetVC::kGroupKeyKey, key);
        Shown s = show();
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        s.page->didSelectRow(2, 0);
        if (opened.isEmpty()) {
            QVERIFY(m_opened.isEmpty());
        } else {
            QCOMPARE(m_opened.size(), 1);
            // FullyEncoded compares the percent-encoded form that was actually handed to the
            // route.
            QCOMPARE(m_opened.first().toString(QUrl::FullyEncoded), opened);
        }
        // The group row never pushes a screen, whatever it opens.
        QCOMPARE(s.nav->viewControllers().size(), 1);
    }

    // The rating opens the store's review address from the settings.
    void rating()
    {
        // The first tap happens before either key exists and must open nothing. After that, %1 in
        // the stored template is replaced by the stored id, giving ".../review/42".
        Shown s = show();
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        s.page->didSelectRow(2, 1);
        QVERIFY(m_opened.isEmpty());
        KSUserDefaults::standard().setString(
            QStringLiteral("KestrelleStoreReviewUrl"), QStringLiteral("https://store.invalid/review/%1"));
        KSUserDefaults::standard().setString(QStringLiteral("KestrelleStoreId"), QStringLiteral("42"));
        s.page->didSelectRow(2, 1);
        QCOMPARE(m_opened, QList<QUrl> { QUrl(QStringLiteral("https://store.invalid/review/42")) });
    }

    // "阅读数据丢失" brings back titles from the cloud copy.
    void repairRestoresFromTheCloudCopy()
    {
        // The cloud folder key points at a temporary folder. A document holding one collected
        // record is written there while the database is empty. Tapping the repair row (0, 2) must
        // then bring that record into the database.
        QTemporaryDir cloud;
        KSUserDefaults::standard().setString(VZiCloudHandle::CloudFolderKey, cloud.path());
        auto lost = std::make_shared<VZListModel>();
        lost->vzcomic_Name = QStringLiteral("lost");
        lost->vzcomic_Detail_Url = QStringLiteral("http://127.0.0.1:9/lost");
        lost->collect = 1;
        VZiCloudHandle::createDocumentWithFileName(
            QStringLiteral("ldata.txt"), { lost }, QStringLiteral("saveData"));
        QVERIFY(VZDataBase::VZ_Class_GetComicSQAllArr().isEmpty());

        Shown s = show();
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        s.page->didSelectRow(0, 2);
        // Polled, because the restore may finish after didSelectRow returns.
        QTRY_COMPARE(VZDataBase::VZ_Class_GetComicSQAllArr().size(), 1);
        QCOMPARE(VZDataBase::VZ_Class_GetComicSQAllArr().first()->vzcomic_Name, QStringLiteral("lost"));
        // The key is removed, because the temporary folder it names is deleted when this test
        // returns.
        KSUserDefaults::standard().removeObjectForKey(VZiCloudHandle::CloudFolderKey);
    }

    // The same page is pictured once with the phone device kind and once with the tablet kind.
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
        QVERIFY(writeFile(QDir(KSFolders::cachesPath()).filePath("images/a.bin"), 3 * 1048576 + 400000));
        // One switch of each look.
        KSUserDefaults::standard().setInteger(VZDefault_fastLoadComicNew, 0);
        Shown s = show();
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        // The cache size must be on screen before the picture is taken.
        QTRY_COMPARE(s.page->rightText(3, 0), QStringLiteral("3.39M"));
        QTRY_COMPARE(s.cell(3, 0)->lblRight()->text(), QStringLiteral("3.39M"));
        // The phone's picture comes from the walk through the running application.
        const QImage picture = tablet ? grabScreen(s.window.get(), QStringLiteral("settings_tablet"))
                                      : s.window->grab().toImage();
        // Only a non-null picture is required from either path.
        QVERIFY(!picture.isNull());
    }
};

QTEST_MAIN(tst_settings_page)
#include "tst_settings_page.moc"
