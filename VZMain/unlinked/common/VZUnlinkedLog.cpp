/*
 * Defines the unlinked screens' log category; info and more severe messages are enabled by
 * default.
 */
#include "unlinked/common/VZUnlinkedLog.h"

Q_LOGGING_CATEGORY(lcVZUnlinked, "kestrelle.unlinked", QtInfoMsg)
