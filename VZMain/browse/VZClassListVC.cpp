#include "browse/VZClassListVC.h"

#include "ui/KSInterfaceFile.h"
#include "ui_VZClassListVC.h"

VZClassListVC::VZClassListVC(QWidget* parent)
    : KSViewController(parent)
    , ui(KSInterfaceFile::setUp<Ui::VZClassListVC>(this))
{
}
