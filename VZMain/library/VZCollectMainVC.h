#pragma once

#include "ui/KSViewController.h"

namespace Ui {
class VZCollectMainVC;
}

// Root screen of a tab: favourites and history. Its look comes from its interface file.
class VZCollectMainVC : public KSViewController {
    Q_OBJECT
public:
    explicit VZCollectMainVC(QWidget* parent = nullptr);

private:
    Ui::VZCollectMainVC* ui;
};
