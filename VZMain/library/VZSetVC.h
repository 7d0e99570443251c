#pragma once

#include "ui/KSViewController.h"

// Root screen of a tab: the settings.
class VZSetVC : public KSViewController {
    Q_OBJECT
public:
    explicit VZSetVC(QWidget* parent = nullptr);
};
