#include "library/VZSetVC.h"

VZSetVC::VZSetVC(QWidget* parent)
    : KSViewController(parent)
{
}
