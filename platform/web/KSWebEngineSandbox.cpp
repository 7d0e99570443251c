/*
 * Turns off the web engine's sandbox, with one warning, only when running as root and neither
 * environment variable already turns it off.
 */
#include "KSWebEngineSandbox.h"

#include "app/KSLog.h"

#include <unistd.h>

void KSWebEngineSandboxForUser()
{
    if (geteuid() != 0 || !qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        return;
    if (qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QLatin1String("--no-sandbox")))
        return;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qCWarning(lcKSWeb) << "running as root: web pages run without the web engine's sandbox";
}
