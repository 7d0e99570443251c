/*
 * Defines the screen base's logging category, showing info messages and above.
 */
#include "screenbase/VZScreenLog.h"

Q_LOGGING_CATEGORY(lcVZBaseScreen, "kestrelle.screenbase", QtInfoMsg)
