/*
 * Defines the readers' log category; debug messages stay off unless the logging rules enable them.
 */
#include "readers/VZReadersLog.h"

Q_LOGGING_CATEGORY(lcReaders, "kestrelle.readers", QtInfoMsg)
