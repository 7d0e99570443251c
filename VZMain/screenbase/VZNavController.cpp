/*
 * Applies the blue bar colour once the view has loaded, after the base controller's own setup.
 */
#include "screenbase/VZNavController.h"

#include <QColor>

VZNavController::VZNavController(KSViewController* rootViewController, QWidget* parent)
    : KSNavigationController(rootViewController, parent)
{
}

void VZNavController::viewDidLoad()
{
    KSNavigationController::viewDidLoad();
    setBackColor();
}

void VZNavController::setBackColor()
{
    setBarColor(QColor(0x42, 0x9D, 0xD2));
}
