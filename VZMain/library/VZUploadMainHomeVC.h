#pragma once

#include "ui/KSViewController.h"

// Root screen of a tab: the import menu.
class VZUploadMainHomeVC : public KSViewController {
    Q_OBJECT
public:
    explicit VZUploadMainHomeVC(QWidget* parent = nullptr);
};
