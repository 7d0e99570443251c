#pragma once

#include <QLoggingCategory>

// The shell's log (start-up, services, file import): "kestrelle.shell".
Q_DECLARE_LOGGING_CATEGORY(lcVZShell)
