/*
 * Gives the upload home screen a factory that builds the upload screen.
 */
#include "shell/VZSettingsHooks.h"

#include "library/VZUploadMainHomeVC.h"
#include "upload/VZUploadVC.h"

void VZInstallSettingsHooks()
{
    VZUploadMainHomeVC::setUploadScreenFactory([] { return new VZUploadVC; });
}
