/*
 * Tests screen handling: the order of life-cycle calls across navigation pushes and pops, tab
 * switches, presenting and dismissing; alert actions, Escape and layout; rotation answers; the
 * navigation and tab bars; the back swipe; window sizes per device; tab tints; and the status
 * overlay. A Probe writes each life-cycle call into a QStringList shared by the test, so most
 * tests build a KSWindow with a root controller, show it, wait for it to be exposed, clear the
 * log, act, and compare the whole log with the expected order. init sets the device kind back to
 * phone before every test.
 */
#include "TestHome.h"
#include "ui/KSAlertController.h"
#include "ui/KSDevice.h"
#include "ui/KSNavigationBar.h"
#include "ui/KSNavigationController.h"
#include "ui/KSStatusOverlay.h"
#include "ui/KSTabBar.h"
#include "ui/KSTabBarController.h"
#include "ui/KSTableView.h"
#include "ui/KSTableViewCell.h"
#include "ui/KSWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// A screen that writes its life-cycle calls into a shared log and answers rotation as told.
class Probe : public KSViewController {
public:
    // The log is not owned and must outlive every call to record; each test declares it before the
    // window, so it is destroyed after the window.
    Probe(const QString& name, QStringList* log)
        : m_name(name)
        , m_log(log)
    {
    }

    // Answers that a test sets before asking; by default a probe does not autorotate and allows
    // portrait only.
    bool autorotate = false;
    bool statusBarHidden = false;
    KSInterfaceOrientationMask orientations = KSInterfaceOrientation::Portrait;
    KSInterfaceOrientation preferred = KSInterfaceOrientation::Portrait;

    // Each override returns its field unchanged, so a test can tell which child a container took
    // its answer from.
    bool shouldAutorotate() const override { return autorotate; }
    bool prefersStatusBarHidden() const override { return statusBarHidden; }
    KSInterfaceOrientationMask supportedInterfaceOrientations() const override { return orientations; }
    KSInterfaceOrientation preferredInterfaceOrientationForPresentation() const override { return preferred; }

protected:
    // Written once per load; hiddenTabLoadsWhenFirstSelected counts these entries to check that a
    // screen loads only once.
    void viewDidLoad() override { record("load"); }
    void viewWillAppear(bool) override { record("willAppear"); }
    void viewDidAppear(bool) override { record("didAppear"); }
    void viewWillDisappear(bool) override
    {
        // Tells a screen leaving its parent (pop, dismiss) from one only covered: a pop logs
        // "B:willDisappear(leaving)", while a push logs "A:willDisappear" for the screen under it.
        record(isMovingFromParentViewController() ? "willDisappear(leaving)" : "willDisappear");
    }
    void viewDidDisappear(bool) override { record("didDisappear"); }

private:
    // Entries read "name:call", e.g. "A:load", so one log can hold the calls of several screens in
    // order.
    void record(const char* what) { m_log->append(m_name + QLatin1Char(':') + QLatin1String(what)); }

    QString m_name;
    QStringList* m_log;
};

// A window with screen A at the root of a navigation controller, and screen B to push onto it.
struct TwoScreens {
    // Members are built in declaration order (log, window, A, the navigation controller around A,
    // then B) before this body sets the root and shows the window.
    TwoScreens()
    {
        window.setRootViewController(nav);
        window.show();
    }
    QStringList log;
    KSWindow window;
    Probe* a = new Probe("A", &log);
    KSNavigationController* nav = new KSNavigationController(a);
    // B is not pushed here, so a test can give it children first and then push it.
    Probe* b = new Probe("B", &log); // owned by the stack once pushed
};

}

class tst_view_controllers : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function; tests that switch to tablet set phone again at their end,
    // but a failed check returns before that line, so this reset keeps a tablet from reaching the
    // next test.
    void init() { KSDevice::setKind(KSDevice::Kind::Phone); }

    // Each row names a scenario and the log expected once the entries from setting it up have been
    // cleared.
    void lifecycleOrder_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QStringList>("expected");
        // Only screen A logs anything: T sits in the second tab and is not loaded while hidden.
        QTest::newRow("first display") << "show" << QStringList { "A:load", "A:willAppear", "A:didAppear" };
        // The new screen loads first; the old one's willDisappear comes before the new one's
        // willAppear, and didDisappear before didAppear.
        QTest::newRow("push") << "push"
                              << QStringList { "B:load", "A:willDisappear", "B:willAppear", "A:didDisappear",
                                     "B:didAppear" };
        QTest::newRow("pop") << "pop"
                             << QStringList { "B:willDisappear(leaving)", "A:willAppear", "B:didDisappear",
                                    "A:didAppear" };
        // B was never on screen during the jump to the root, so only C and A log anything.
        QTest::newRow("pop to root from two deep")
            << "popToRoot"
            << QStringList { "C:willDisappear(leaving)", "A:willAppear", "C:didDisappear", "A:didAppear" };
        QTest::newRow("tab switch") << "tab"
                                    << QStringList { "T:load", "A:willDisappear", "T:willAppear",
                                           "A:didDisappear", "T:didAppear" };
        QTest::newRow("tab switch back")
            << "tabBack"
            << QStringList { "T:willDisappear", "A:willAppear", "T:didDisappear", "A:didAppear" };
        QTest::newRow("present") << "present"
                                 << QStringList { "P:load", "A:willDisappear", "P:willAppear",
                                        "A:didDisappear", "P:didAppear" };
        QTest::newRow("dismiss") << "dismiss"
                                 << QStringList { "P:willDisappear(leaving)", "A:willAppear",
                                        "P:didDisappear", "A:didAppear" };
        // An empty log: an alert over A is shown and taken away without any appearance call to A.
        QTest::newRow("alert leaves the screen under it alone") << "alert" << QStringList {};
        // Pushing onto a navigation controller in a hidden tab loads nothing.
        QTest::newRow("push while another tab is shown") << "pushHidden" << QStringList {};
    }

    void lifecycleOrder()
    {
        QFETCH(QString, scenario);
        QFETCH(QStringList, expected);

        // Shared setup: a tab bar controller whose first tab is a navigation controller rooted at
        // A and whose second tab is T, with A on screen.
        QStringList log;
        KSWindow window;
        auto* a = new Probe("A", &log);
        auto* nav = new KSNavigationController(a);
        auto* t = new Probe("T", &log);
        auto* tab = new KSTabBarController;
        tab->setViewControllers({ nav, t });
        window.setRootViewController(tab);
        window.show();
        // Waiting for exposure lets the first appearance finish before the log is cleared, so its
        // entries don't mix with the scenario's.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The "show" scenario checks the first appearance itself, so its entries are kept.
        if (scenario != "show")
            log.clear();

        if (scenario == "push") {
            nav->pushViewController(new Probe("B", &log), true);
        } else if (scenario == "pop") {
            // B is pushed animated, and the log is cleared afterwards so that only the pop's calls
            // are compared.
            nav->pushViewController(new Probe("B", &log), true);
            log.clear();
            QVERIFY(nav->popViewController(true));
        } else if (scenario == "popToRoot") {
            nav->pushViewController(new Probe("B", &log), false);
            nav->pushViewController(new Probe("C", &log), false);
            log.clear();
            // popToRootViewController returns the two controllers it took off, B and C.
            QCOMPARE(nav->popToRootViewController(true).size(), 2);
        } else if (scenario == "tab") {
            tab->setSelectedIndex(1);
        } else if (scenario == "tabBack") {
            tab->setSelectedIndex(1);
            log.clear();
            // The switch back goes through tabTapped, the path a tap on the tab bar takes, rather
            // than setSelectedIndex.
            tab->tabTapped(0);
        } else if (scenario == "present") {
            a->presentViewController(new Probe("P", &log));
        } else if (scenario == "dismiss") {
            auto* p = new Probe("P", &log);
            a->presentViewController(p);
            log.clear();
            p->dismissViewController();
        } else if (scenario == "alert") {
            auto* alert
                = KSAlertController::alertControllerWithTitle("t", "m", KSAlertController::Style::Alert);
            alert->addAction("OK", KSAlertController::ActionStyle::Default, {});
            a->presentViewController(alert);
            // triggerAction returns true when an action with that title ran; the alert is
            // presented and dismissed within this branch, and the empty expected log shows A was
            // not told of either.
            QVERIFY(alert->triggerAction("OK"));
        } else if (scenario == "pushHidden") {
            tab->setSelectedIndex(1);
            log.clear();
            nav->pushViewController(new Probe("H", &log), false); // not on screen: nothing loads yet
        }
        // QCOMPARE on the lists checks both the entries and their order.
        QCOMPARE(log, expected);
    }

    // Presentations made before the window shows wait for it: A loads but does not appear because
    // P covers it, P loads and appears, and the alert presented on top reaches the Appeared state.
    void screensPresentedBeforeTheWindowShowsAppearWithIt()
    {
        QStringList log;
        KSWindow window;
        auto* a = new Probe("A", &log);
        window.setRootViewController(a);
        a->presentViewController(new Probe("P", &log));
        auto* alert = KSAlertController::alertControllerWithTitle("t", "m", KSAlertController::Style::Alert);
        a->presentViewController(alert);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(log, QStringList({ "A:load", "P:load", "P:willAppear", "P:didAppear" }));
        QCOMPARE(alert->appearance(), KSViewController::Appearance::Appeared);
    }

    // The second tab's screen loads on its first selection only; selecting it again after
    // switching away adds no second load.
    void hiddenTabLoadsWhenFirstSelected()
    {
        QStringList log;
        KSWindow window;
        auto* tab = new KSTabBarController;
        tab->setViewControllers({ new KSNavigationController(new Probe("A", &log)),
            new KSNavigationController(new Probe("B", &log)) });
        window.setRootViewController(tab);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!log.contains("B:load"));
        tab->setSelectedIndex(1);
        QCOMPARE(log.count("B:load"), 1);
        tab->setSelectedIndex(0);
        tab->setSelectedIndex(1);
        QCOMPARE(log.count("B:load"), 1);
    }

    void alertRunsItsHandlerOnceAfterDismissal_data()
    {
        QTest::addColumn<int>("style");
        QTest::newRow("alert") << int(KSAlertController::Style::Alert);
        QTest::newRow("action sheet") << int(KSAlertController::Style::ActionSheet);
    }

    // Runs for both alert styles: an action's handler runs once, after the alert has left its
    // presenter, and later triggers do nothing.
    void alertRunsItsHandlerOnceAfterDismissal()
    {
        QFETCH(int, style);
        QStringList log;
        KSWindow window;
        auto* root = new KSNavigationController(new Probe("A", &log));
        window.setRootViewController(root);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // A QPointer becomes null when the alert is deleted, which the last check waits for.
        QPointer<KSAlertController> alert = KSAlertController::alertControllerWithTitle(
            "文件已存在是否替换?", QString(), KSAlertController::Style(style));
        int yes = 0, no = 0;
        bool goneWhenRun = false;
        alert->addAction("是", KSAlertController::ActionStyle::Destructive, [&] {
            ++yes;
            // Records whether root already had no presented controller when the handler ran, that
            // is, whether dismissal came before the handler.
            goneWhenRun = root->presentedViewController() == nullptr;
        });
        alert->addAction("否", KSAlertController::ActionStyle::Cancel, [&] { ++no; });
        // Titles are kept in the order they were added.
        QCOMPARE(alert->actionTitles(), QStringList({ "是", "否" }));
        root->presentViewController(alert);
        // The presented alert becomes the window's top controller.
        QCOMPARE(window.topViewController(), alert.data());

        // An unknown title is refused, the chosen one runs, and after that neither the same title
        // nor the cancel action runs, so yes stays 1 and no stays 0.
        QVERIFY(!alert->triggerAction("不存在"));
        QVERIFY(alert->triggerAction("是"));
        QVERIFY(!alert->triggerAction("是"));
        QVERIFY(!alert->triggerAction("否"));
        QCOMPARE(yes, 1);
        QCOMPARE(no, 0);
        QVERIFY(goneWhenRun);
        QVERIFY(!root->presentedViewController());
        // Polled, as the deletion may happen only once the event loop runs.
        QTRY_VERIFY(alert.isNull());
    }

    void alertButtonTapChoosesAction()
    {
        KSWindow window;
        auto* root = new KSViewController;
        window.setRootViewController(root);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* alert = KSAlertController::alertControllerWithTitle("t", "m", KSAlertController::Style::Alert);
        int ran = 0;
        alert->addAction("好", KSAlertController::ActionStyle::Default, [&] { ++ran; });
        root->presentViewController(alert);
        // Alert buttons carry the object name "alertAction", which is how these tests find them.
        const auto buttons = alert->findChildren<QAbstractButton*>("alertAction");
        QCOMPARE(buttons.size(), 1);
        QTest::mouseClick(buttons.first(), Qt::LeftButton);
        QCOMPARE(ran, 1);
        QVERIFY(!root->presentedViewController());
    }

    // Escape reaches the alert on top, from the focus inside it or from the window itself: the
    // cancel action runs when there is one, otherwise the alert only closes.
    void escapeClosesTheAlertOnTop_data()
    {
        QTest::addColumn<QStringList>("actions"); // "!" marks the cancel action
        QTest::addColumn<bool>("withField");
        QTest::addColumn<bool>("atWindow");
        QTest::addColumn<QStringList>("ran");
        // "是" is destructive and "!否" the cancel action, so Escape is expected to run "否" alone.
        const QStringList question { "是", "!否" };
        QTest::newRow("cancel runs, focus") << question << false << false << QStringList { "否" };
        QTest::newRow("cancel runs, window") << question << false << true << QStringList { "否" };
        QTest::newRow("from a text field") << question << true << false << QStringList { "否" };
        // Without a cancel action, Escape only closes the alert, and neither route runs.
        QTest::newRow("no cancel") << QStringList { "线路1", "线路2" } << false << false << QStringList();
        // An alert without actions still closes on Escape.
        QTest::newRow("no actions") << QStringList() << false << true << QStringList();
    }

    void escapeClosesTheAlertOnTop()
    {
        QFETCH(QStringList, actions);
        QFETCH(bool, withField);
        QFETCH(bool, atWindow);
        QFETCH(QStringList, ran);
        KSWindow window;
        auto* root = new KSViewController;
        window.setRootViewController(root);
        // Key clicks go to the focus widget, which needs an active window, so this waits for
        // activation rather than exposure.
        window.makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // A second alert under the tested one shows that Escape closes only the top alert.
        auto* under = KSAlertController::alertControllerWithTitle("下", {}, KSAlertController::Style::Alert);
        root->presentViewController(under);
        QPointer<KSAlertController> alert
            = KSAlertController::alertControllerWithTitle("上", {}, KSAlertController::Style::Alert);
        QStringList log;
        for (const QString& a : actions) {
            const bool cancel = a.startsWith('!');
            const QString title = cancel ? a.mid(1) : a;
            // Actions not marked with "!" get the destructive style, so the only cancel action is
            // the marked one.
            alert->addAction(title,
                cancel ? KSAlertController::ActionStyle::Cancel : KSAlertController::ActionStyle::Destructive,
                [&log, title] { log << title; });
        }
        QLineEdit* field = withField ? alert->addTextField() : nullptr;
        root->presentViewController(alert);
        // Focus goes to the text field when the alert has one, otherwise to the alert itself;
        // polled because focus may move after presentation.
        QTRY_COMPARE(QApplication::focusWidget(), field ? static_cast<QWidget*>(field) : alert.data());

        // Escape is sent either to the window or to whatever holds focus; both must reach the top
        // alert.
        QTest::keyClick(
            atWindow ? static_cast<QWidget*>(&window) : QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(log, ran);
        // The alert underneath is on top again right after the Escape.
        QCOMPARE(window.topViewController(), under);
        QTRY_VERIFY(alert.isNull());
        // The next Escape closes the one below.
        QTest::keyClick(&window, Qt::Key_Escape);
        // The lower alert has no actions, so this Escape only closes it and leaves root on top.
        QCOMPARE(window.topViewController(), root);
    }

    void longMessageKeepsTheButtonsOnScreen_data()
    {
        QTest::addColumn<int>("style");
        QTest::newRow("alert") << int(KSAlertController::Style::Alert);
        QTest::newRow("action sheet") << int(KSAlertController::Style::ActionSheet);
    }

    // Sixty lines of message must not push the buttons off screen: each stays visible, inside the
    // window and at least 44 px tall, for both styles.
    void longMessageKeepsTheButtonsOnScreen()
    {
        QFETCH(int, style);
        KSWindow window;
        auto* root = new KSViewController;
        window.setRootViewController(root);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QString message;
        for (int i = 0; i < 60; ++i)
            message += QStringLiteral(
                "您可以选择不使用本应用，但如果您使用本应用，您的使用行为将视为对本声明全部内容的认可。\n");
        auto* alert = KSAlertController::alertControllerWithTitle(
            "免责声明", message, KSAlertController::Style(style));
        alert->addAction("同意", KSAlertController::ActionStyle::Default, {});
        alert->addAction("不同意", KSAlertController::ActionStyle::Cancel, {});
        root->presentViewController(alert);
        const auto buttons = alert->findChildren<QAbstractButton*>("alertAction");
        QCOMPARE(buttons.size(), 2);
        for (QAbstractButton* button : buttons) {
            QVERIFY(button->isVisible());
            // The button's top-left corner mapped into window coordinates, with its size, gives
            // its rectangle on the window.
            const QRect onWindow(button->mapTo(&window, QPoint(0, 0)), button->size());
            QVERIFY2(window.rect().contains(onWindow), qPrintable(button->text()));
            QVERIFY(onWindow.height() >= 44);
        }
    }

    // Two one-character titles fit side by side; two long titles are expected to be stacked.
    void buttonTitlesAreNeverCut_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("sideBySide");
        QTest::newRow("short") << "是"
                               << "否" << true;
        QTest::newRow("long") << "我已仔细阅读并同意"
                              << "我不同意" << false;
    }

    void buttonTitlesAreNeverCut()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, sideBySide);
        KSWindow window;
        auto* root = new KSViewController;
        window.setRootViewController(root);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* alert = KSAlertController::alertControllerWithTitle("t", "m", KSAlertController::Style::Alert);
        alert->addAction(first, KSAlertController::ActionStyle::Destructive, {});
        alert->addAction(second, KSAlertController::ActionStyle::Cancel, {});
        root->presentViewController(alert);
        const auto buttons = alert->findChildren<QAbstractButton*>("alertAction");
        QCOMPARE(buttons.size(), 2);
        // horizontalAdvance gives the width the text needs in the button's font; a title wider
        // than its button would be cut.
        for (QAbstractButton* button : buttons)
            QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) <= button->width(),
                qPrintable(button->text()));
        // Buttons on the same row share a y coordinate, so equal y means side by side.
        QCOMPARE(buttons.at(0)->y() == buttons.at(1)->y(), sideBySide);
    }

    // A screen deep inside a navigation and a tab bar controller presents from the top of the
    // window: the tab bar controller becomes the presenter, while A still reports what it
    // presented.
    void presentingFromAChildUsesTheTopOfTheWindow()
    {
        QStringList log;
        KSWindow window;
        auto* a = new Probe("A", &log);
        auto* tab = new KSTabBarController;
        auto* nav = new KSNavigationController(a);
        tab->setViewControllers({ nav });
        window.setRootViewController(tab);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto* p = new Probe("P", &log);
        auto* pNav = new KSNavigationController(p);
        a->presentViewController(pNav);
        QCOMPARE(a->presentedViewController(), pNav);
        // P's presenter is the tab bar controller, not A, and P's navigation controller is the one
        // it was wrapped in.
        QCOMPARE(p->presentingViewController(), tab);
        QCOMPARE(p->navigationController(), pNav);
        QCOMPARE(window.topViewController(), p);
        auto* q = new Probe("Q", &log);
        a->presentViewController(q); // already presenting: goes on top of the presented one
        // Q's presenter is pNav, the controller already presented.
        QCOMPARE(q->presentingViewController(), pNav);
        QCOMPARE(window.topViewController(), q);

        // Dismissing from the bottom takes the whole chain away.
        a->dismissViewController(false);
        // Dismissing from A removes both P's navigation controller and Q, and A is on screen
        // again.
        QCOMPARE(window.topViewController(), a);
        QCOMPARE(a->appearance(), KSViewController::Appearance::Appeared);
    }

    // Each row gives the selected tab, whether the landscape reader R is pushed onto the first
    // tab, and what the tab bar controller must answer.
    void rotationAnswersComeFromTheVisibleChild_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("pushLandscape");
        QTest::addColumn<bool>("autorotate");
        QTest::addColumn<int>("mask");
        // With only A showing, the answer is A's default: no autorotation and portrait only.
        QTest::newRow("first tab, root only") << 0 << false << false << int(KSInterfaceOrientation::Portrait);
        QTest::newRow("first tab, landscape screen pushed")
            << 0 << true << true << int(KSInterfaceOrientationMaskAllButUpsideDown());
        // With the second tab selected, S's landscape answer is used even though R sits on the
        // first tab's stack.
        QTest::newRow("second tab selected")
            << 1 << true << true << int(KSInterfaceOrientationMaskLandscape());
    }

    void rotationAnswersComeFromTheVisibleChild()
    {
        QFETCH(int, selected);
        QFETCH(bool, pushLandscape);
        QFETCH(bool, autorotate);
        QFETCH(int, mask);
        QStringList log;
        auto* nav = new KSNavigationController(new Probe("A", &log));
        auto* second = new Probe("S", &log);
        second->autorotate = true;
        second->orientations = KSInterfaceOrientationMaskLandscape();
        // The tab bar controller lives on the stack without a window; these answers are checked
        // without showing anything.
        KSTabBarController tab;
        tab.setViewControllers({ nav, second });
        if (pushLandscape) {
            auto* reader = new Probe("R", &log);
            reader->autorotate = true;
            reader->orientations = KSInterfaceOrientationMaskAllButUpsideDown();
            nav->pushViewController(reader, false);
        }
        tab.setSelectedIndex(selected);
        QCOMPARE(tab.shouldAutorotate(), autorotate);
        QCOMPARE(int(tab.supportedInterfaceOrientations()), mask);
        // The navigation controller answers from its own top screen whichever tab is selected.
        QCOMPARE(int(nav->supportedInterfaceOrientations()),
            int(pushLandscape ? KSInterfaceOrientationMaskAllButUpsideDown()
                              : KSInterfaceOrientationMask(KSInterfaceOrientation::Portrait)));
    }

    void windowTurnsOnlyWhenTheTopScreenAllows()
    {
        QStringList log;
        KSWindow window;
        auto* nav = new KSNavigationController(new Probe("A", &log));
        auto* tab = new KSTabBarController;
        tab->setViewControllers({ nav });
        window.setRootViewController(tab);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // A pushed screen that answers nothing stays portrait.
        nav->pushViewController(new Probe("B", &log), false);
        // B keeps the probe defaults (no autorotation, portrait only), so turning the device
        // leaves the window at the phone's portrait size of 390 by 844.
        window.setDeviceOrientation(KSInterfaceOrientation::LandscapeLeft);
        QCOMPARE(window.interfaceOrientation(), KSInterfaceOrientation::Portrait);
        QCOMPARE(window.size(), QSize(390, 844));

        auto* reader = new Probe("R", &log);
        reader->autorotate = true;
        reader->orientations = KSInterfaceOrientationMaskAllButUpsideDown();
        nav->pushViewController(reader, false);
        // The window asks the top screen again; R allows landscape, so the window turns to
        // LandscapeLeft, its size swaps to 844 by 390, and the status bar is 0 px tall.
        window.attemptRotationToDeviceOrientation();
        QCOMPARE(window.interfaceOrientation(), KSInterfaceOrientation::LandscapeLeft);
        QCOMPARE(window.size(), QSize(844, 390));
        QCOMPARE(window.statusBarHeight(), 0);

        // Presenting a landscape-only screen from portrait turns the window; dismissing turns it back.
        nav->popViewController(false);
        window.setDeviceOrientation(KSInterfaceOrientation::Portrait);
        // After R is popped and the device is upright, updateInterfaceOrientation brings the
        // window back to portrait before the presentation.
        window.updateInterfaceOrientation();
        QCOMPARE(window.interfaceOrientation(), KSInterfaceOrientation::Portrait);
        auto* video = new Probe("V", &log);
        video->orientations = KSInterfaceOrientationMaskLandscape();
        // V does not autorotate but supports only landscape and prefers LandscapeRight; presenting
        // it turns the window to that side, and V takes the landscape size.
        video->preferred = KSInterfaceOrientation::LandscapeRight;
        tab->presentViewController(video);
        QCOMPARE(window.interfaceOrientation(), KSInterfaceOrientation::LandscapeRight);
        QCOMPARE(video->size(), QSize(844, 390));
        // Dismissing V brings back portrait and the 390 by 844 size.
        video->dismissViewController();
        QCOMPARE(window.interfaceOrientation(), KSInterfaceOrientation::Portrait);
        QCOMPARE(window.size(), QSize(390, 844));
    }

    void navigationBarFollowsTheTopScreen()
    {
        QStringList log;
        KSWindow window;
        auto* a = new Probe("A", &log);
        a->setTitle("推荐");
        auto* nav = new KSNavigationController(a);
        window.setRootViewController(nav);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        KSNavigationBar* bar = nav->navigationBar();
        QCOMPARE(bar->titleText(), QString("推荐"));
        QVERIFY(!bar->isBackButtonShown());
        // The root screen starts below the status bar plus the bar's content height.
        const int barBottom = KSDevice::statusBarHeight() + KSNavigationBar::contentHeight;
        QCOMPARE(a->geometry().top(), barBottom);

        auto* b = new Probe("B", &log);
        b->setTitle("详情");
        nav->pushViewController(b, false);
        QCOMPARE(bar->titleText(), QString("详情"));
        QVERIFY(bar->isBackButtonShown());
        // Hiding the back button through the navigation item takes effect at once, without another
        // push.
        b->navigationItem()->setHidesBackButton(true);
        QVERIFY(!bar->isBackButtonShown());
        b->navigationItem()->setHidesBackButton(false);

        // A screen that draws its own bar.
        auto* c = new Probe("C", &log);
        // A screen that prefers the bar hidden gets the bar hidden and starts at the top of the
        // window.
        c->setPrefersNavigationBarHidden(true);
        nav->pushViewController(c, false);
        QVERIFY(nav->isNavigationBarHidden());
        QCOMPARE(c->geometry().top(), 0);
        // Popping C shows the bar again for B.
        nav->popViewController(false);
        QVERIFY(!nav->isNavigationBarHidden());

        // B is on top again, so the back button returns to A and its title.
        QTest::mouseClick(bar->backButton(), Qt::LeftButton);
        QCOMPARE(nav->topViewController(), a);
        QCOMPARE(bar->titleText(), QString("推荐"));
    }

    // Each row gives whether the gesture is on, the drag from press to release, and whether B is
    // expected to pop.
    void backSwipe_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("dy");
        QTest::addColumn<bool>("pops");
        QTest::newRow("far to the right") << true << 200 << 10 << true;
        // A 40 px drag is too short to pop.
        QTest::newRow("too short") << true << 40 << 0 << false;
        // 200 px down against 120 px right is mostly vertical and does not pop.
        QTest::newRow("mostly down") << true << 120 << 200 << false;
        QTest::newRow("to the left") << true << -200 << 0 << false;
        QTest::newRow("switched off") << false << 200 << 0 << false;
    }

    void backSwipe()
    {
        QFETCH(bool, enabled);
        QFETCH(int, dx);
        QFETCH(int, dy);
        QFETCH(bool, pops);
        TwoScreens s;
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        auto* nav = s.nav;
        auto* a = s.a;
        auto* b = s.b;
        auto* content = new QWidget(b); // a press on a child of the screen counts too
        // 390 px is the phone's width, so the child covers the screen across.
        content->setGeometry(0, 0, 390, 600);
        nav->pushViewController(b, false);
        nav->setInteractivePopGestureEnabled(enabled);

        // Rightward drags start 20 px from the left edge; the leftward one starts at 300 so that
        // it stays on screen.
        const QPoint start(dx > 0 ? 20 : 300, 200);
        // Only a press and a release are sent, with no moves between them.
        QTest::mousePress(content, Qt::LeftButton, {}, start);
        QTest::mouseRelease(content, Qt::LeftButton, {}, start + QPoint(dx, dy));
        QCOMPARE(nav->topViewController(), pops ? static_cast<KSViewController*>(a) : b);
    }

    // A list scrolls by taking the press before any widget sees it: at the left edge the press is
    // held for the swipe, and given back when it turns out to be a tap or a scroll.
    void backSwipeAtTheEdgeOfAList_data()
    {
        QTest::addColumn<QPoint>("moved");
        QTest::addColumn<bool>("pops");
        QTest::addColumn<bool>("selects");
        QTest::newRow("swipe to the right") << QPoint(200, 10) << true << false;
        QTest::newRow("tap") << QPoint(0, 0) << false << true;
        QTest::newRow("drag up") << QPoint(0, -150) << false << false;
    }

    void backSwipeAtTheEdgeOfAList()
    {
        QFETCH(QPoint, moved);
        QFETCH(bool, pops);
        QFETCH(bool, selects);
        TwoScreens s;
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        // B holds a table of 40 rows in one section, built before B is pushed.
        auto* table = new KSTableView(s.b);
        table->setGeometry(0, 0, 390, 600);
        table->registerCell("row", [] { return new KSTableViewCell(KSTableViewCell::Style::Default); });
        table->tableDataSource().numberOfSections = [] { return 1; };
        table->tableDataSource().numberOfRows = [](int) { return 40; };
        table->tableDataSource().cellForRow
            = [](KSTableView* t, const KSIndexPath& ip) { return t->dequeueReusableCell("row", ip); };
        QList<KSIndexPath> selected;
        // Each selected row is recorded, so a tap can be counted.
        table->tableDelegate().didSelectRow = [&](const KSIndexPath& ip) { selected << ip; };
        s.nav->pushViewController(s.b, false);
        table->reloadData();

        // Events go to the window handle, so the table can take the press before any widget sees
        // it, as it does with real input.
        QWindow* handle = s.window.windowHandle();
        // Five pixels in from the table's left edge, 300 px down.
        const QPoint start = table->mapTo(&s.window, QPoint(5, 300));
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        // Ten moves 16 ms apart, each a tenth of the way; for (200, 10) the first move is start +
        // (20, 1) and the tenth reaches start + (200, 10).
        for (int i = 1; i <= 10; ++i) {
            QTest::qWait(16);
            QTest::mouseMove(handle, start + moved * i / 10);
        }
        QTest::mouseRelease(handle, Qt::LeftButton, {}, start + moved);
        QTRY_COMPARE(s.nav->topViewController(), pops ? static_cast<KSViewController*>(s.a) : s.b);
        // Dragging up must scroll the table by more than 50 px rather than being held for the
        // swipe.
        if (!pops && moved.y() < 0)
            QTRY_VERIFY(table->contentOffset().y() > 50);
        // Only the tap selects a row; the swipe and the drag select none.
        QTRY_COMPARE(selected.size(), selects ? 1 : 0);
    }

    void pushedScreenCanHideTheTabBar()
    {
        QStringList log;
        KSWindow window;
        auto* nav = new KSNavigationController(new Probe("A", &log));
        auto* tab = new KSTabBarController;
        tab->setViewControllers({ nav });
        // With an opaque tab bar, the navigation controller is expected to end above it.
        tab->tabBar()->setTranslucent(false);
        window.setRootViewController(tab);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The tab bar is its content height plus the home indicator.
        const int barHeight = KSTabBar::contentHeight + KSDevice::homeIndicatorHeight();
        QVERIFY(tab->tabBar()->isVisible());
        QCOMPARE(nav->height(), window.height() - barHeight);

        auto* search = new Probe("S", &log);
        search->setHidesBottomBarWhenPushed(true);
        nav->pushViewController(search, false);
        // The search screen asks to hide the bottom bar, so the bar goes and the navigation
        // controller takes the full window height.
        QVERIFY(!tab->tabBar()->isVisible());
        QCOMPARE(nav->height(), window.height());
        nav->pushViewController(new Probe("R", &log), false); // stays hidden above it
        QVERIFY(!tab->tabBar()->isVisible());
        // Back at the root, the bar and the shorter height return.
        nav->popToRootViewController(false);
        QVERIFY(tab->tabBar()->isVisible());
        QCOMPARE(nav->height(), window.height() - barHeight);
    }

    void navigationBarKeepsClearOfTheNotch_data()
    {
        QTest::addColumn<bool>("tablet");
        QTest::addColumn<bool>("statusBarHidden");
        QTest::addColumn<int>("barHeight");
        // On a phone the bar is 47 px for the notch plus 44, hidden status bar or not.
        QTest::newRow("phone") << false << false << 47 + 44;
        QTest::newRow("phone, status bar hidden: the notch stays") << false << true << 47 + 44;
        QTest::newRow("tablet") << true << false << 24 + 44;
        // On a tablet the 24 px go with the status bar, leaving the 44 px of content.
        QTest::newRow("tablet, status bar hidden") << true << true << 44;
    }

    void navigationBarKeepsClearOfTheNotch()
    {
        QFETCH(bool, tablet);
        QFETCH(bool, statusBarHidden);
        QFETCH(int, barHeight);
        KSDevice::setKind(tablet ? KSDevice::Kind::Tablet : KSDevice::Kind::Phone);
        QStringList log;
        KSWindow window;
        auto* a = new Probe("A", &log);
        auto* nav = new KSNavigationController(a);
        window.setRootViewController(nav);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        a->statusBarHidden = statusBarHidden;
        // The changed answer is read only after setNeedsStatusBarAppearanceUpdate.
        a->setNeedsStatusBarAppearanceUpdate();
        QCOMPARE(window.isStatusBarHidden(), statusBarHidden);
        QCOMPARE(nav->navigationBar()->height(), barHeight);
        QCOMPARE(a->geometry().top(), barHeight);
        // Sets phone again for the tests that follow.
        KSDevice::setKind(KSDevice::Kind::Phone);
    }

    void windowIsTheDeviceScreen_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QSize>("size");
        // The first argument is the program name; with no "--device" the window is the phone's 390
        // by 844.
        QTest::newRow("phone by default") << QStringList { "kestrelle" } << QSize(390, 844);
        QTest::newRow("tablet") << QStringList { "kestrelle", "--device", "tablet" } << QSize(820, 1180);
    }

    void windowIsTheDeviceScreen()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QSize, size);
        TestHome home; // no device setting of the user's
        // The arguments choose the device before the window is built, since the window takes the
        // device's size.
        KSDevice::configureFromArguments(arguments);
        KSWindow window;
        window.show();
        QCOMPARE(window.size(), size);
        // Showing a window gives the application a key window.
        QCOMPARE(KSWindow::keyWindow() != nullptr, true);
        KSDevice::setKind(KSDevice::Kind::Phone);
    }

    // Template images take the bar's tint when selected and the grey otherwise; images rendered as
    // Original keep their own red in both states.
    void tabBarTintsTemplateImagesOnly_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("original");
        QTest::addColumn<QColor>("expected");
        const QColor red(Qt::red), tint(0x42, 0x9D, 0xD2), grey(0x99, 0x99, 0x99);
        QTest::newRow("selected, template") << true << false << tint;
        QTest::newRow("selected, own colours") << true << true << red;
        QTest::newRow("normal, template") << false << false << grey;
        QTest::newRow("normal, own colours") << false << true << red;
    }

    void tabBarTintsTemplateImagesOnly()
    {
        QFETCH(bool, selected);
        QFETCH(bool, original);
        QFETCH(QColor, expected);
        QPixmap square(25, 25);
        square.fill(Qt::red);
        const auto rendering
            = original ? KSTabBarItem::Rendering::Original : KSTabBarItem::Rendering::Template;
        // The second item exists so that selecting index 1 leaves the tested item unselected.
        KSTabBarItem item, other;
        item.setImage(QIcon(square), rendering);
        item.setSelectedImage(QIcon(square), rendering);
        KSTabBar bar;
        bar.resize(390, 83);
        bar.setTintColor(QColor(0x42, 0x9D, 0xD2));
        bar.setUnselectedItemTintColor(QColor(0x99, 0x99, 0x99));
        bar.setItems({ &item, &other });
        bar.setSelectedIndex(selected ? 0 : 1);
        const QImage picture = bar.grab().toImage();
        // The pixel at the middle of the first item's image shows whether it was tinted.
        QCOMPARE(QColor(picture.pixel(bar.imageRect(0).center())), expected);
    }

    // The overlay is used through static calls and keeps one text at a time.
    void statusOverlay()
    {
        KSWindow window;
        window.makeKeyAndVisible();
        KSStatusOverlay::showStatus("正在获取数据...");
        QCOMPARE(KSStatusOverlay::kind(), KSStatusOverlay::Kind::Status);
        QVERIFY(KSStatusOverlay::isVisible());
        QCOMPARE(KSStatusOverlay::currentText(), QString("正在获取数据..."));

        // A delayed dismissal of one text does not cut the next one short.
        KSStatusOverlay::showSuccess("导入成功！");
        // A dismissal due in 0.05 s, followed at once by an error text.
        KSStatusOverlay::dismissWithDelay(0.05);
        KSStatusOverlay::showError("导入失败，网络地址错误！");
        bool pastDelay = false;
        // The timer fires at 120 ms, well past the 50 ms at which the first dismissal was due.
        QTimer::singleShot(120, [&] { pastDelay = true; });
        QTRY_VERIFY(pastDelay); // the first dismissal was due by now
        // The error text is still shown, so the earlier dismissal did not remove it.
        QVERIFY(KSStatusOverlay::isVisible());
        QCOMPARE(KSStatusOverlay::kind(), KSStatusOverlay::Kind::Error);
        KSStatusOverlay::dismissWithDelay(0.05);
        // The second delayed dismissal hides the overlay, and the error remains its last text.
        QTRY_VERIFY(!KSStatusOverlay::isVisible());
        QCOMPARE(KSStatusOverlay::currentText(), QString("导入失败，网络地址错误！"));
    }
};

// QTEST_MAIN creates the application and runs every private slot of tst_view_controllers, with
// init before each one.
QTEST_MAIN(tst_view_controllers)
#include "tst_view_controllers.moc"
