/*
 * Defines the shell's log category; info and more severe messages are enabled by default.
 */
#include "shell/VZShellLog.h"

Q_LOGGING_CATEGORY(lcVZShell, "kestrelle.shell", QtInfoMsg)
