#pragma once

#include "ui/KSViewController.h"

namespace Ui {
class VZClassListVC;
}

// Root screen of a tab: the categories of the chosen source. Its look comes from its interface file.
class VZClassListVC : public KSViewController {
    Q_OBJECT
public:
    explicit VZClassListVC(QWidget* parent = nullptr);

private:
    Ui::VZClassListVC* ui;
};
