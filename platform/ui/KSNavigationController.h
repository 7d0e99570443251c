#pragma once

#include "KSViewController.h"

class KSNavigationBar;

// A stack of screens with a bar on top; only the top screen is shown. Screens leaving the stack
// are deleted later (keep QPointers to them).
class KSNavigationController : public KSViewController {
    Q_OBJECT
public:
    explicit KSNavigationController(
        KSViewController* rootViewController = nullptr, QWidget* parent = nullptr);
    ~KSNavigationController() override;

    void pushViewController(KSViewController* controller, bool animated = true);
    // The popped screen, or nullptr when only the root is left.
    KSViewController* popViewController(bool animated = true);
    QList<KSViewController*> popToRootViewController(bool animated = true);
    QList<KSViewController*> popToViewController(KSViewController* controller, bool animated = true);
    void setViewControllers(const QList<KSViewController*>& controllers, bool animated = false);
    QList<KSViewController*> viewControllers() const { return m_stack; }
    KSViewController* topViewController() const { return m_stack.isEmpty() ? nullptr : m_stack.last(); }
    // What this controller shows: a screen presented over it, else the top screen.
    KSViewController* visibleViewController() const;

    KSNavigationBar* navigationBar() const { return m_bar; }
    bool isNavigationBarHidden() const { return m_barHidden; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    void setBarColor(const QColor& colour);
    // Lays the bar and the top screen out again (the window's safe area changed).
    void updateBarLayout() { layoutContent(); }
    // The full-screen back swipe (on by default).
    bool isInteractivePopGestureEnabled() const { return m_swipeEnabled; }
    void setInteractivePopGestureEnabled(bool enabled) { m_swipeEnabled = enabled; }
    // True while a screen of the stack asks the tab bar to stay hidden.
    bool hidesBottomBar() const;

    bool shouldAutorotate() const override;
    KSInterfaceOrientationMask supportedInterfaceOrientations() const override;
    KSInterfaceOrientation preferredInterfaceOrientationForPresentation() const override;
    KSViewController* childViewControllerForStatusBarStyle() const override { return topViewController(); }

signals:
    void viewControllersChanged();

protected:
    QList<KSViewController*> appearanceChildren() const override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setStack(const QList<KSViewController*>& stack, bool animated);
    void layoutContent();
    void refreshBar();
    int barHeight() const;

    QList<KSViewController*> m_stack;
    KSNavigationBar* m_bar;
    bool m_barHidden = false;
    bool m_swipeEnabled = true;
};
