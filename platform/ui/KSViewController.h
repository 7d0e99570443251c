#pragma once

#include "KSInterfaceOrientation.h"
#include "KSNavigationItem.h"
#include "KSTabBarItem.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class KSNavigationController;
class KSTabBarController;
class QAbstractButton;
class KSWindow;

// A screen. The widget is its view; viewDidLoad runs once before it is first used or shown.
// Containers (navigation, tab bar, presentation, window) send the appearance calls:
// on every change the leaving screen gets viewWillDisappear, the coming one viewWillAppear,
// then the leaving one viewDidDisappear and the coming one viewDidAppear.
class KSViewController : public QWidget {
    Q_OBJECT
public:
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    // FullScreen covers the presenting screen, which disappears; OverFullScreen leaves it on screen
    // under a see-through presented one (alerts).
    enum class ModalPresentationStyle { FullScreen, OverFullScreen };

    explicit KSViewController(QWidget* parent = nullptr);
    ~KSViewController() override;

    // The view, loaded first if needed.
    QWidget* view();
    void loadViewIfNeeded();
    bool isViewLoaded() const { return m_viewLoaded; }

    QString title() const { return m_title; }
    // Also the navigation item's title.
    void setTitle(const QString& title);
    KSNavigationItem* navigationItem() const { return m_navigationItem; }
    KSTabBarItem* tabBarItem() const { return m_tabBarItem; }

    KSViewController* parentViewController() const { return m_parentViewController; }
    // A screen shown inside this one's view (a page of a paged container): it finds this screen's
    // navigation and tab bar controllers and, while it takes part, appears and disappears with it.
    // Its widget stays where it is.
    void addChildViewController(KSViewController* child);
    void removeChildViewController(KSViewController* child);
    QList<KSViewController*> childViewControllers() const;
    // Whether an added child appears with this screen (a paged container keeps only its current
    // page taking part).
    void setChildTakesPartInAppearance(KSViewController* child, bool takesPart);
    // The nearest navigation / tab bar controller above this screen.
    KSNavigationController* navigationController() const;
    KSTabBarController* tabBarController() const;

    // The screen this one (or its container) presents / was presented by.
    KSViewController* presentingViewController() const;
    KSViewController* presentedViewController() const;
    ModalPresentationStyle modalPresentationStyle() const { return m_modalStyle; }
    void setModalPresentationStyle(ModalPresentationStyle style) { m_modalStyle = style; }
    // Shown over the whole window, above what is on screen (presented from the top-most presented
    // screen when one is shown already). Animation is instant; completion runs before returning.
    void presentViewController(
        KSViewController* controller, bool animated = true, std::function<void()> completion = {});
    // Dismisses what this screen presents or, when it presents nothing, this screen itself
    // (with everything above it). Dismissed screens are deleted later: keep QPointers.
    void dismissViewController(bool animated = true, std::function<void()> completion = {});

    // Rotation questions, asked of the screen that decides for the window.
    virtual bool shouldAutorotate() const { return false; }
    virtual KSInterfaceOrientationMask supportedInterfaceOrientations() const
    {
        return KSInterfaceOrientation::Portrait;
    }
    virtual KSInterfaceOrientation preferredInterfaceOrientationForPresentation() const
    {
        return KSInterfaceOrientation::Portrait;
    }
    virtual KSStatusBarStyle preferredStatusBarStyle() const { return KSStatusBarStyle::Default; }
    virtual bool prefersStatusBarHidden() const { return false; }
    // A container that lets a child answer for the status bar returns it.
    virtual KSViewController* childViewControllerForStatusBarStyle() const { return nullptr; }
    // Asks the window to look at the status bar questions again.
    void setNeedsStatusBarAppearanceUpdate();

    // Per-screen navigation bar preference: the navigation controller hides its bar while this
    // screen is on top.
    bool prefersNavigationBarHidden() const { return m_prefersNavigationBarHidden; }
    void setPrefersNavigationBarHidden(bool hidden);
    // The tab bar stays hidden while this screen is in a navigation stack.
    bool hidesBottomBarWhenPushed() const { return m_hidesBottomBarWhenPushed; }
    void setHidesBottomBarWhenPushed(bool hides) { m_hidesBottomBarWhenPushed = hides; }

    Appearance appearance() const { return m_appearance; }
    // True from viewWillDisappear to viewDidDisappear when the screen leaves its container for good
    // (popped, dismissed).
    bool isMovingFromParentViewController() const { return m_movingFromParent; }
    bool isBeingDismissed() const { return m_beingDismissed; }

    // Container plumbing: start and end an appearance change of this screen and of the children
    // it shows.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    // One screen gives way to another (either may be null): leaving will, coming will,
    // leaving did, coming did.
    static void transitionAppearance(KSViewController* leaving, KSViewController* coming, bool animated);

    // The window this screen is shown in, if any.
    KSWindow* hostWindow() const;

    // Escape closes what a tap outside it would close: a row's revealed "删除", and a screen
    // presented over another one closes itself. Screens with menus or sheets of their own close
    // them too. True when something closed.
    virtual bool dismissWithEscape();
    // The back button a screen draws on its own bar; Alt+Left and the mouse's back button press it
    // while it is shown.
    void setBackButton(QAbstractButton* button);
    QAbstractButton* backButton() const;

protected:
    virtual void viewDidLoad() { }
    virtual void viewWillAppear(bool animated) { }
    virtual void viewDidAppear(bool animated) { }
    virtual void viewWillDisappear(bool animated) { }
    virtual void viewDidDisappear(bool animated) { }

    // The children that appear and disappear with this screen (a container's visible child).
    // By default the added children that take part.
    virtual QList<KSViewController*> appearanceChildren() const;
    // Containers call these when taking in or letting go a child.
    void adoptChild(KSViewController* child);
    void releaseChild(KSViewController* child);
    void setMovingFromParent(bool moving) { m_movingFromParent = moving; }

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    KSViewController* presentationRoot() const;
    void layoutPresented();

    bool m_viewLoaded = false;
    QPointer<QAbstractButton> m_backButton;
    QString m_title;
    KSNavigationItem* m_navigationItem;
    KSTabBarItem* m_tabBarItem;
    QPointer<KSViewController> m_parentViewController;
    QList<QPointer<KSViewController>> m_embedded;
    bool m_takesPart = true;
    QPointer<KSViewController> m_presented;
    QPointer<KSViewController> m_presenting;
    ModalPresentationStyle m_modalStyle = ModalPresentationStyle::FullScreen;
    bool m_prefersNavigationBarHidden = false;
    bool m_hidesBottomBarWhenPushed = false;
    Appearance m_appearance = Appearance::Disappeared;
    bool m_transitionAnimated = false;
    bool m_movingFromParent = false;
    bool m_beingDismissed = false;

    friend class KSWindow;
    friend class KSNavigationController;
    friend class KSTabBarController;
};
