#pragma once

#include "KSViewController.h"

class KSTabBar;

// Screens side by side, one shown at a time, chosen from a bar at the bottom. Each child's
// tabBarItem() is what the bar shows for it.
class KSTabBarController : public KSViewController {
    Q_OBJECT
public:
    explicit KSTabBarController(QWidget* parent = nullptr);
    ~KSTabBarController() override;

    void setViewControllers(const QList<KSViewController*>& controllers);
    QList<KSViewController*> viewControllers() const { return m_children; }
    // -1 when there is no child.
    int selectedIndex() const { return m_selected; }
    void setSelectedIndex(int index);
    KSViewController* selectedViewController() const;
    void setSelectedViewController(KSViewController* controller);
    KSTabBar* tabBar() const { return m_bar; }

    bool shouldAutorotate() const override;
    KSInterfaceOrientationMask supportedInterfaceOrientations() const override;
    KSInterfaceOrientation preferredInterfaceOrientationForPresentation() const override;
    KSViewController* childViewControllerForStatusBarStyle() const override
    {
        return selectedViewController();
    }

    // What a tap on the bar does: selects the tab; on the selected tab, goes back to its root.
    void tabTapped(int index);

signals:
    void selectedIndexChanged(int index);

protected:
    QList<KSViewController*> appearanceChildren() const override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The child answering rotation questions: the selected one, else the first.
    KSViewController* rotationChild() const;
    void layoutContent();

    QList<KSViewController*> m_children;
    int m_selected = -1;
    KSTabBar* m_bar;
};
