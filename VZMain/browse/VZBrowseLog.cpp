/*
 * Defines the browse log category, with debug messages off by default.
 */
#include "browse/VZBrowseLog.h"

Q_LOGGING_CATEGORY(lcVZBrowse, "kestrelle.browse", QtInfoMsg)
