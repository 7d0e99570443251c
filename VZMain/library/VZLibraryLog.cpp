/*
 * Defines the library's log category, showing info messages and above by default.
 */
#include "library/VZLibraryLog.h"

Q_LOGGING_CATEGORY(lcVZLibrary, "kestrelle.library", QtInfoMsg)
