/*
 * Plugs the library's import and source screens into the shared prompts: an import by address goes
 * to the shared import helper with its completion, and the source-management screen is built on
 * demand.
 */
#include "shell/VZSourceHooks.h"
#include "screenbase/VZPrompts.h"

#include "data/VZCommon.h"
#include "library/sources/VZImportYuan.h"
#include "library/sources/VZYuanVC.h"

void VZInstallSourceHooks()
{
    VZPrompts::setImportByAddress(
        [](const QString& url, bool isShow, std::function<void(bool success, const QString& text)> complete) {
            VZImportYuan::shared()->VZ_Class_GetImportYuanUrl(url, isShow, std::move(complete));
        });
    VZPrompts::setSourceManagementFactory([] { return new VZYuanVC; });
}
