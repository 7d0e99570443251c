#pragma once

#include "ui/KSNavigationController.h"

// The navigation controller around each tab's root screen, with the application's blue bar.
class VZNavController : public KSNavigationController {
    Q_OBJECT
public:
    explicit VZNavController(KSViewController* rootViewController = nullptr, QWidget* parent = nullptr);

    // Opaque bar in 0x429DD2; title in the platform's default look.
    void setBackColor();
    // Only used while there is no top screen: the top screen answers otherwise.
    KSStatusBarStyle preferredStatusBarStyle() const override { return KSStatusBarStyle::LightContent; }

protected:
    void viewDidLoad() override;
};
