/*
 * Drives the launch path into a KSWindow and checks the tab shell it installs as root: when the
 * launch hook runs, the four tabs with their root screens, titles and bar settings, and a grabbed
 * picture in which only the selected tab is drawn in blue. The helpers near, countNear and inkedIn
 * judge pixels of that picture. launchedWindow gives each visual test a shown window.
 */
#include "browse/VZClassListVC.h"
#include "data/VZCommon.h"
#include "library/VZCollectMainVC.h"
#include "library/VZSetVC.h"
#include "library/VZUploadMainHomeVC.h"
#include "screenbase/VZRouter.h"
#include "shell/VZJumpManager.h"
#include "shell/VZTabBarController.h"
#include "ui/KSDevice.h"
#include "ui/KSNavigationBar.h"
#include "ui/KSTabBar.h"
#include "ui/KSWindow.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// kBlue is the selected-tab and navigation-bar colour the pictures are checked against; kGrey is
// the colour required for unselected tab titles and icons.
const QRgb kBlue = qRgb(0x42, 0x9D, 0xD2);
const QRgb kGrey = qRgb(0x99, 0x99, 0x99);

// Compares each channel on its own and ignores alpha; with the default tolerance of 3,
// qRgb(0x42,0x9D,0xD2) and qRgb(0x45,0x9A,0xD5) match, but a 4-step difference in any channel does
// not.
bool near(QRgb a, QRgb b, int tolerance = 3)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
        && qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Counts the pixels of area that lie within near()'s default tolerance of colour; QRect's right()
// and bottom() are inclusive, so the loops cover exactly the rectangle's pixels.
int countNear(const QImage& image, const QRect& area, QRgb colour)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += near(image.pixel(x, y), colour) ? 1 : 0;
    return n;
}

// Anti-aliased text: every inked pixel is a blend of the background and the text colour.
// True when there is ink and nearly all of it is a blend towards colour.
bool inkedIn(const QImage& image, const QRect& area, QRgb colour)
{
    // The rectangle's top-left pixel is taken as the background, so area must start on a pixel
    // with no ink.
    const QRgb background = image.pixel(area.topLeft());
    const int deltas[3] = { qRed(colour) - qRed(background), qGreen(colour) - qGreen(background),
        qBlue(colour) - qBlue(background) };
    // Picks the channel where colour differs most from the background and uses it to estimate each
    // pixel's blend fraction. On white (255,255,255) towards kBlue the deltas are (-189,-98,-45),
    // so red is chosen.
    int strongest = 0;
    for (int c = 1; c < 3; ++c)
        if (qAbs(deltas[c]) > qAbs(deltas[strongest]))
            strongest = c;
    int ink = 0, matching = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            const int got[3] = { qRed(p) - qRed(background), qGreen(p) - qGreen(background),
                qBlue(p) - qBlue(background) };
            // A pixel within 39 of the background on every channel counts as background, not ink.
            if (qMax(qAbs(got[0]), qMax(qAbs(got[1]), qAbs(got[2]))) < 40)
                continue;
            ++ink;
            // This is the blend fraction along the strongest channel. In the white example a red
            // of 160 gives a = -95/-189 ≈ 0.50, so the pixel matches if its green is within 12 of
            // 206 and its blue within 12 of 232.
            const double a = double(got[strongest]) / deltas[strongest];
            // A negative fraction means the pixel moves away from colour, so it counts as ink that
            // does not match.
            bool ok = a > 0;
            for (int c = 0; c < 3; ++c)
                ok = ok && qAbs(got[c] - a * deltas[c]) <= 12;
            matching += ok ? 1 : 0;
        }
    // At least 5 inked pixels are needed, and at least 90% of them must match; 20 inked pixels
    // pass with 18 matches and fail with 17.
    return ink >= 5 && matching * 10 >= ink * 9;
}

// The window as launch leaves it: the shell as its root, shown.
std::unique_ptr<KSWindow> launchedWindow()
{
    // The window becomes key before the jump, and the tests then read the shell back from this
    // window's rootViewController().
    auto window = std::make_unique<KSWindow>();
    window->makeKeyWindow();
    VZJumpManager::VZ_Class_jumpWindow();
    window->show();
    return window;
}

}

class tst_tab_shell : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test, so each test starts with the phone device kind whatever an earlier
    // test set.
    void init() { KSDevice::setKind(KSDevice::Kind::Phone); }

    void launchWorkRunsWhenTheShellBecomesRoot()
    {
        // Clears the data string so the hook can tell whether launch put the bundled set in place
        // before the fetch.
        VZCommon::DefaultVZCommon()->setDataStr(QString());
        int fetches = 0;
        bool builtInSetHandedOver = false;
        int tabsWhenFetched = -1;
        VZRoutes routes;
        // At the moment of the local-config fetch this records how many fetches have run, whether
        // the bundled data string is already set, and how many tabs the root shell has (-2 if the
        // key window's root is not a shell).
        routes.loadLocalConfig = [&] {
            ++fetches;
            builtInSetHandedOver = VZCommon::DefaultVZCommon()->dataStr() == VZCommon::bundledDataStr();
            auto* shell = qobject_cast<VZTabBarController*>(KSWindow::keyWindow()->rootViewController());
            tabsWhenFetched = shell ? int(shell->vcArr.size()) : -2;
        };
        // The router holding these routes stays in scope across the jump, which is what calls
        // loadLocalConfig.
        VZRouter router(std::move(routes));
        KSWindow window;
        window.makeKeyWindow();
        VZJumpManager::VZ_Class_jumpWindow();
        // Not shown yet: the launch work has run all the same, in order, before the tabs were built.
        QVERIFY(!VZCommon::bundledDataStr().isEmpty());
        QCOMPARE(fetches, 1);
        QVERIFY(builtInSetHandedOver);
        // Zero tabs at fetch time means the shell was already root but had not yet built its
        // navigation controllers.
        QCOMPARE(tabsWhenFetched, 0);
    }

    void fourTabsAroundTheirRootScreens()
    {
        auto shown = launchedWindow();
        KSWindow& window = *shown;
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto* shell = qobject_cast<VZTabBarController*>(window.rootViewController());
        QVERIFY(shell);
        // vcArr and viewControllers() must both hold four entries, and the first tab is selected
        // at launch.
        QCOMPARE(shell->vcArr.size(), 4);
        QCOMPARE(shell->viewControllers().size(), 4);
        QCOMPARE(shell->selectedIndex(), 0);
        QVERIFY(!shell->tabBar()->isTranslucent());

        const QStringList titles { "推荐", "收藏", "分类", "设置" };
        for (int i = 0; i < 4; ++i) {
            VZNavController* nav = shell->vcArr.at(i);
            QCOMPARE(nav->tabBarItem()->title(), titles.at(i));
            KSViewController* root = nav->topViewController();
            QCOMPARE(root->navigationItem()->title(), titles.at(i));
            // The root screen of every tab hides the back button and has no left bar button.
            QVERIFY(root->navigationItem()->hidesBackButton());
            QVERIFY(!root->navigationItem()->leftBarButton());
            QVERIFY(!nav->tabBarItem()->image().isNull());
            QCOMPARE(nav->tabBarItem()->selectedImageRendering(), KSTabBarItem::Rendering::Original);
        }
        QVERIFY(qobject_cast<VZUploadMainHomeVC*>(shell->vcArr.at(0)->topViewController()));
        QVERIFY(qobject_cast<VZCollectMainVC*>(shell->vcArr.at(1)->topViewController()));
        QVERIFY(qobject_cast<VZClassListVC*>(shell->vcArr.at(2)->topViewController()));
        QVERIFY(qobject_cast<VZSetVC*>(shell->vcArr.at(3)->topViewController()));
        QCOMPARE(window.topViewController(), shell->vcArr.at(0)->topViewController());
        QCOMPARE(shell->vcArr.at(0)->navigationBar()->barColor().rgb(), kBlue);
        // The status bar follows the top screen (the import menu asks for light content), not the
        // navigation controller's own answer.
        QCOMPARE(window.statusBarStyle(), KSStatusBarStyle::LightContent);
    }

    void pictureShowsTheSelectedTabInBlue()
    {
        auto shown = launchedWindow();
        KSWindow& window = *shown;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* shell = qobject_cast<VZTabBarController*>(window.rootViewController());
        QVERIFY(shell);

        QTemporaryDir dir;
        const QString path = dir.filePath("shell.png");
        QVERIFY(window.grab().save(path));
        QImage picture(path);
        QVERIFY(!picture.isNull());
        // Scaling to the window's size makes picture coordinates match widget coordinates whatever
        // the device pixel ratio; RGB32 makes pixel() comparable with qRgb values.
        picture = picture.scaled(window.size()).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(picture.size(), QSize(390, 844));

        // Navigation bar in the application's colour, under the status bar too.
        QVERIFY(near(picture.pixel(5, 60), kBlue));
        // Checks the bar colour in the top strip at the right edge, while (5, 60) checks the bar
        // body.
        QVERIFY(near(picture.pixel(385, 5), kBlue));

        KSTabBar* bar = shell->tabBar();
        // Tab-bar rects are in the bar's own coordinates; translating them by the bar's origin in
        // the window places them on the picture.
        const QPoint origin = bar->mapTo(&window, QPoint(0, 0));
        for (int i = 0; i < 4; ++i) {
            const QRect title = bar->titleRect(i).translated(origin);
            const QRect icon = bar->imageRect(i).translated(origin);
            // Tab 0 is selected, so its title must blend only towards blue and its icon must have
            // over 20 blue pixels. Every other tab needs a grey title, a grey icon and not a
            // single blue icon pixel.
            if (i == 0) {
                QVERIFY2(inkedIn(picture, title, kBlue), "selected title is not drawn in 0x429DD2");
                QVERIFY(!inkedIn(picture, title, kGrey));
                QVERIFY(countNear(picture, icon, kBlue) > 20);
            } else {
                QVERIFY(!inkedIn(picture, title, kBlue));
                QVERIFY2(inkedIn(picture, title, kGrey), qPrintable(QString::number(i)));
                QCOMPARE(countNear(picture, icon, kBlue), 0);
                QVERIFY(countNear(picture, icon, kGrey) > 20);
            }
        }
    }
};

QTEST_MAIN(tst_tab_shell)
#include "tst_tab_shell.moc"
