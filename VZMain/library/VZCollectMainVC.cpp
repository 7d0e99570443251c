#include "library/VZCollectMainVC.h"

#include "ui/KSInterfaceFile.h"
#include "ui_VZCollectMainVC.h"

VZCollectMainVC::VZCollectMainVC(QWidget* parent)
    : KSViewController(parent)
    , ui(KSInterfaceFile::setUp<Ui::VZCollectMainVC>(this))
{
}
