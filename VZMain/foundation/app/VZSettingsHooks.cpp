/*
 * Registers a factory with VZUploadMainHomeVC that makes a new VZUploadVC each time it is called.
 */
#include "foundation/app/VZSettingsHooks.h"

#include "VZUpload/VZUploadVC.h"
#include "library/VZUploadMainHomeVC.h"

void VZInstallSettingsHooks()
{
    VZUploadMainHomeVC::setUploadScreenFactory([] { return new VZUploadVC; });
}
