#include "library/VZUploadMainHomeVC.h"

VZUploadMainHomeVC::VZUploadMainHomeVC(QWidget* parent)
    : KSViewController(parent)
{
}
