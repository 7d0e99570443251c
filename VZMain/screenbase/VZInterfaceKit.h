#pragma once

#include "ui/KSInterfaceFile.h"

#include <QString>

class KSViewController;

// Sets the screen's navigation title. Without a back item the screen's left bar button is
// removed and its back button hidden (the tabs' root screens).
void showNavTitle(KSViewController* controller, const QString& title, bool backItem);
