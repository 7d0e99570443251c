#pragma once

class KSWindow;

// Puts the tab shell into the application's window.
class VZJumpManager {
public:
    // The application's window: the key window (the application delegate makes its window key).
    static KSWindow* window();
    // Makes a new tab shell the window's root screen; called once at launch.
    static void VZ_Class_jumpWindow();
};
