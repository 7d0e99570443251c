#pragma once

#include "VZNavController.h"
#include "ui/KSTabBarController.h"

#include <functional>

// The tab shell: four tabs, each a VZNavController around its root screen.
class VZTabBarController : public KSTabBarController {
    Q_OBJECT
public:
    explicit VZTabBarController(QWidget* parent = nullptr);

    // The four navigation controllers in tab order.
    QList<VZNavController*> vcArr;

    // Hands the built-in configuration text to the shared helper.
    void configDataStr();
    void VZ_Class_config_UI();
    void VZ_ClassVc(
        KSViewController* root, const QString& title, const QString& imgNormal, const QString& imgSelect);

    // Launch work the shell starts when its view loads, set by start-up before the shell is
    // made: handing the built-in source set to the shared helper, and starting the remote
    // configuration fetch. Unset means nothing to do.
    static void setConfigDataStrHandler(std::function<void()> handler);
    static void setLocalConfigHandler(std::function<void()> handler);

protected:
    void viewDidLoad() override;
};
