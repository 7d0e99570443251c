#include "shell/VZJumpManager.h"

#include "shell/VZTabBarController.h"
#include "ui/KSWindow.h"

KSWindow* VZJumpManager::window()
{
    return KSWindow::keyWindow();
}

void VZJumpManager::VZ_Class_jumpWindow()
{
    KSWindow* win = window();
    if (!win) {
        // Launched without a window: make the application's own (it lives as long as the process).
        win = new KSWindow;
        win->makeKeyWindow();
    }
    win->setRootViewController(new VZTabBarController);
}
