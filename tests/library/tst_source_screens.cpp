#include "FixtureServer.h"
#include "SourceCollection.h"
#include "SourceFixtures.h"
#include "TestHome.h"
#include "TestScreens.h"

#include "browse/VZClassListVC.h"
#include "foundation/app/VZJumpManager.h"
#include "foundation/app/VZSourceHooks.h"
#include "foundation/data/VZCommon.h"
#include "foundation/data/VZDefaults.h"
#include "foundation/data/VZSourceFile.h"
#include "library/VZSetTableCell.h"
#include "library/VZUploadMainHomeVC.h"
#include "library/sources/VZImportYViewController.h"
#include "library/sources/VZImportYuan.h"
#include "library/sources/VZSetYuanVC.h"
#include "library/sources/VZYClassVC.h"
#include "library/sources/VZYContentVC.h"
#include "library/sources/VZYuanEditor.h"
#include "library/sources/VZYuanVC.h"
#include "store/KSFolders.h"
#include "store/KSUserDefaults.h"
#include "ui/KSAlertController.h"
#include "ui/KSNavigationController.h"
#include "ui/KSStatusOverlay.h"
#include "ui/KSTabBarController.h"
#include "ui/KSTableView.h"
#include "ui/KSWindow.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

namespace {

// The application's window as launch leaves it, with the hooks the application fills.
struct Shell {
    TestHome home;
    std::unique_ptr<KSWindow> window;

    Shell()
    {
        KSUserDefaults::resetStandard();
        VZInstallSourceHooks();
        window = std::make_unique<KSWindow>();
        window->makeKeyWindow();
        VZJumpManager::VZ_Class_jumpWindow();
        window->show();
        QCoreApplication::processEvents();
    }
    ~Shell()
    {
        window.reset();
        VZCommon::setImportByAddress({});
        VZCommon::setSourceManagementFactory({});
        KSUserDefaults::resetStandard();
    }

    KSTabBarController* tabs() const
    {
        return qobject_cast<KSTabBarController*>(window->rootViewController());
    }
    KSNavigationController* nav() const
    {
        return qobject_cast<KSNavigationController*>(tabs()->selectedViewController());
    }
    KSViewController* top() const { return VZCommon::currentTopViewController(); }
    template <class T> T* topAs() const
    {
        QCoreApplication::processEvents();
        return qobject_cast<T*>(nav()->topViewController());
    }
    void settle() const
    {
        for (int i = 0; i < 5; ++i)
            QTest::qWait(60);
    }
};

void installSources()
{
    const QString documents = KSFolders::documentsPath();
    fixture::writeSourceFile(
        documents + "/DownJson/sources", "漫画一.json", VZConfigToJson(*fixture::sampleSource(1, "漫画一")));
    fixture::writeSourceFile(
        documents + "/DownJson/sources", "漫画二.json", VZConfigToJson(*fixture::sampleSource(2, "漫画二")));
    fixture::writeSourceFile(
        documents + "/UserCreateJson", "我的源.json", VZConfigToJson(*fixture::sampleSource(3, "我的源")));
    KSUserDefaults::standard().setInteger(VZDefault_GetVzConfigArr, 0);
}

} // namespace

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

        menu->didSelectRow(2);
        QVERIFY(shell.topAs<VZImportYViewController>());
        QVERIFY(shell.nav()->topViewController()->hidesBottomBarWhenPushed());
        shell.nav()->popViewController(false);
        menu->didSelectRow(1);
        QVERIFY(shell.topAs<VZSetYuanVC>());
        QVERIFY(!shell.topAs<VZSetYuanVC>()->tmpConfig);
    }

    void importPageInstallsFromTheFixtureRepository()
    {
        Shell shell;
        fixture::Server server;
        KSUserDefaults::standard().setString(VZImportYuan::RepositoryOriginKey, server.baseUrl());
        fixture::Response zip;
        zip.contentType = "application/zip";
        zip.body = fixture::zipBytes(
            fixture::collectionEntries("sources", fixture::sampleSources(3, 1, server.baseUrl())));
        server.addRoute("/repo/kestrelle/sources/raw/master/sources/collection.zip", zip);

        shell.topAs<VZUploadMainHomeVC>()->VZ_Class_UploadBook();
        auto* page = shell.topAs<VZImportYViewController>();
        QVERIFY(page);
        QCOMPARE(page->filed()->toPlainText(), VZImportYViewController::kPlaceholder);
        page->configFiled(true);
        QCOMPARE(page->filed()->toPlainText(), QString());
        const QString address = server.url("/repo/kestrelle/sources/tree/master/sources.html");
        page->filed()->setPlainText(QStringLiteral(" ") + address + QStringLiteral(" "));
        page->configFiled(false);

        page->importBtnClick();
        QVERIFY(QTest::qWaitFor(
            [] { return !KSUserDefaults::standard().stringForKey(VZDefault_DownImportUrl).isEmpty(); },
            20000));
        QCOMPARE(KSUserDefaults::standard().stringForKey(VZDefault_DownImportUrl), address);
        QCOMPARE(VZCommon::getDownJsonArr().size(), 3);
        QVERIFY(QTest::qWaitFor([&] { return page->yuanList.size() == 1; }, 5000));
        QCOMPARE(page->yuanList, QStringList { address });
        shell.settle();
        grabScreen(shell.window.get(), QStringLiteral("import_page"));
        page->configFiledText(QStringLiteral("x"));
        QCOMPARE(page->filed()->toPlainText(), QStringLiteral("x"));
    }

    void sourceManagementListsSharesEditsAndDeletes()
    {
        Shell shell;
        installSources();
        auto* management = new VZYuanVC;
        shell.nav()->pushViewController(management, false);
        QCoreApplication::processEvents();
        QCOMPARE(management->titleArr.size(), 3);
        QVERIFY(!qobject_cast<KSAlertController*>(shell.top()));
        shell.settle();
        grabScreen(shell.window.get(), QStringLiteral("source_management"));

        // Only the source made in the editor can be shared and edited.
        int made = -1;
        for (int i = 0; i < management->titleArr.size(); ++i)
            if (management->titleArr.at(i)->vzconfigUserCreate == 11)
                made = i;
        QVERIFY(made >= 0);
        management->openDocumentInResourceFolder(management->titleArr.at(made)->vzconfigName);
        QCOMPARE(management->lastSharedPath(), KSFolders::documentsPath() + "/UserCreateJson/我的源.json");
        auto* sheet = qobject_cast<KSAlertController*>(shell.top());
        QVERIFY(sheet);
        sheet->triggerAction(QStringLiteral("取消"));
        QCoreApplication::processEvents();
        management->editRow(made);
        auto* editor = shell.topAs<VZSetYuanVC>();
        QVERIFY(editor);
        QCOMPARE(editor->record(), management->titleArr.at(made));
        shell.nav()->popViewController(false);

        // A tap opens the source's categories in place of the tab's saved source.
        management->openRow(0);
        auto* categories = shell.topAs<VZClassListVC>();
        QVERIFY(categories);
        QVERIFY(categories->isYuanJoin);
        QCOMPARE(categories->vzSconfig(), management->titleArr.first());
        shell.nav()->popViewController(false);

        // Deleting removes the file and the row.
        const qint64 id = management->titleArr.first()->vzconfigId;
        management->deleteRow(0);
        QCOMPARE(management->titleArr.size(), 2);
        QVERIFY(!VZCommon::VZ_Class_GetOneServer(id));
    }

    void withoutSourcesTheManageAlertOpensEachTime()
    {
        Shell shell;
        auto* management = new VZYuanVC;
        shell.nav()->pushViewController(management, false);
        QCoreApplication::processEvents();
        auto* alert = qobject_cast<KSAlertController*>(shell.top());
        QVERIFY(alert);
        QCOMPARE(alert->title(), QStringLiteral("重要提示"));
        QCOMPARE(
            alert->actionTitles(), QStringList({ "关闭", "创建新源", "gitee搜索", "github搜索", "去导入" }));
        QVERIFY(alert->triggerAction(QStringLiteral("去导入")));
        QVERIFY(shell.topAs<VZImportYViewController>());
        shell.nav()->popViewController(false);
        QCoreApplication::processEvents();
        QVERIFY(qobject_cast<KSAlertController*>(shell.top()));
    }

    void reminderOpensSourceManagement()
    {
        Shell shell;
        shell.nav()->pushViewController(new KSViewController, false);
        shell.nav()->pushViewController(new KSViewController, false);
        VZCommon::configRemind();
        auto* alert = qobject_cast<KSAlertController*>(shell.top());
        QVERIFY(alert);
        QVERIFY(alert->triggerAction(QStringLiteral("去查看")));
        QCoreApplication::processEvents();
        QCOMPARE(shell.nav()->viewControllers().size(), 3);
        QVERIFY(qobject_cast<VZYuanVC*>(shell.nav()->viewControllers().last()));
    }

    void editorMakesASourceRuleByRule()
    {
        Shell shell;
        shell.topAs<VZUploadMainHomeVC>()->didSelectRow(1);
        auto* editor = shell.topAs<VZSetYuanVC>();
        QVERIFY(editor);
        editor->endEditTextFiled(10, QStringLiteral("手工源"));
        editor->endEditTextFiled(11, QStringLiteral("77abc"));
        editor->addHeader(QStringLiteral("Referer"), QStringLiteral("https://site.example/"));
        editor->getData();
        QCOMPARE(editor->configWriteArr, QStringList({ "手工源", "77" }));
        shell.settle();
        grabScreen(shell.window.get(), QStringLiteral("source_editor_main"));

        editor->didSelectRow(0, 2);
        auto* categories = shell.topAs<VZYClassVC>();
        QVERIFY(categories);
        categories->endEditTextFiled(25, QStringLiteral("//ul[@class='hot']/li"));
        categories->endEditTextFiled(24, QStringLiteral(".//a/@href"));
        categories->endEditTextFiled(20, QStringLiteral(".//a"));
        categories->endEditTextFiled(50, QStringLiteral("ignored here"));
        categories->choose(7, true);
        categories->addCategory(QStringLiteral("热门"), QStringLiteral("https://site.example/list/@.html"));
        categories->getData();
        shell.settle();
        grabScreen(shell.window.get(), QStringLiteral("source_editor_categories"));
        QVERIFY(editor->record()->vzdetailChapter_Colum->vzparser->vzlist_Str.isEmpty());
        shell.nav()->popViewController(false);

        editor->VZ_Class_SaveBook();
        QCoreApplication::processEvents();
        QCOMPARE(KSStatusOverlay::currentText(), QStringLiteral("请将信息填写完整！"));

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
        const VZConfigPtr saved = VZCommon::VZ_Class_GetOneServer(77);
        QVERIFY(saved);
        QCOMPARE(saved->vzconfigName, QStringLiteral("手工源"));
        QCOMPARE(saved->vzreqHeader.value("Referer"), QStringLiteral("https://site.example/"));
        QCOMPARE(saved->vzclass_Column->vzurl_Arr.size(), 1);
        QVERIFY(saved->vzclass_Column->vzresponHtml_Yes);
    }
};

QTEST_MAIN(SourceScreensTest)
#include "tst_source_screens.moc"
