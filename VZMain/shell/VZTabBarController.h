#pragma once

#include "screenbase/VZNavController.h"
#include "ui/KSTabBarController.h"

#include <functional>

// The tab shell: four tabs, each a VZNavController around its root screen.
class VZTabBarController : public KSTabBarController {
    Q_OBJECT
public:
    explicit VZTabBarController(QWidget* parent = nullptr);

    // The four navigation controllers in tab order.
    QList<VZNavController*> vcArr;

    // Hands the built-in source set the application carries to the shared helper.
    void configDataStr();
    void VZ_Class_config_UI();
    void VZ_ClassVc(
        KSViewController* root, const QString& title, const QString& imgNormal, const QString& imgSelect);

protected:
    void viewDidLoad() override;
};
