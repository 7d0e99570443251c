/*
 * Sets a screen's navigation title; without a back item it also clears the left button and hides
 * back.
 */
#include "screenbase/VZInterfaceKit.h"

#include "ui/KSViewController.h"

void showNavTitle(KSViewController* controller, const QString& title, bool backItem)
{
    if (!controller)
        return;
    KSNavigationItem* item = controller->navigationItem();
    item->setTitle(title);
    if (!backItem) {
        item->setLeftBarButton(nullptr);
        item->setHidesBackButton(true);
    }
}
